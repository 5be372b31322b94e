#include "platform/gui/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char Request[] = "activate\n";
constexpr int RequestLength = sizeof(Request) - 1;

// A folder that only this user can enter: ours, and closed to group and others.
bool isPrivateFolder(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

bool fillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof(address->sun_path)) {
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string errorText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

SingleInstance::SingleInstance(std::string name, std::function<void()> onActivate,
                               std::string folder)
    : name_(std::move(name)), onActivate_(std::move(onActivate)), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_.joinable()) {
        char stop = 0;
        while (write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        server_.join();
    }
    for (int fd : {stopPipe_[0], stopPipe_[1], listenFd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (listenFd_ >= 0) {
        unlink(socketPath_.c_str());  // still under our lock
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

std::string SingleInstance::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && isPrivateFolder(runtime)) {
        return runtime;
    }
    std::string folder = "/tmp/zelvorant-" + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    // Someone else may have made it first: use it only when it is ours alone.
    return isPrivateFolder(folder) ? folder : std::string();
}

SingleInstance::Role SingleInstance::start() {
    if (folder_.empty()) {
        folder_ = defaultFolder();
        if (folder_.empty()) {
            error_ = "SingleInstance::start() no private folder for the lock";
            return Role::Failed;
        }
    }
    std::string lockPath = folder_ + "/" + name_ + ".lock";
    socketPath_ = folder_ + "/" + name_ + ".sock";
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        error_ = "SingleInstance::start() " + errorText(lockPath.c_str());
        return Role::Failed;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        // The program runs even when the socket fails; later starts then cannot reach it.
        listen();
        return Role::First;
    }
    int lockError = errno;
    close(lockFd_);
    lockFd_ = -1;
    if (lockError != EWOULDBLOCK) {
        errno = lockError;
        error_ = "SingleInstance::start() " + errorText("flock");
        return Role::Failed;
    }
    tellFirst();
    return Role::Second;
}

bool SingleInstance::listen() {
    sockaddr_un address;
    if (!fillAddress(socketPath_, &address)) {
        error_ = "SingleInstance::listen() socket path too long";
        return false;
    }
    unlink(socketPath_.c_str());  // a stale socket of a copy that ended; we hold the lock
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = "SingleInstance::listen() " + errorText(socketPath_.c_str());
        return false;
    }
    server_ = ProgramThread([this] { serve(); });
    return true;
}

void SingleInstance::serve() {
    for (;;) {
        pollfd waits[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Requests already queued are answered before a stop, so none is lost.
        if (waits[0].revents == 0) {
            return;
        }
        int peer = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            continue;
        }
        // Only another start by the same user may bring the window forward.
        ucred credentials;
        socklen_t length = sizeof credentials;
        bool sameUser = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                        credentials.uid == geteuid();
        char message[RequestLength] = {};
        int got = 0;
        pollfd readable = {peer, POLLIN, 0};
        while (sameUser && got < RequestLength && poll(&readable, 1, 1000) == 1) {
            ssize_t n = read(peer, message + got, RequestLength - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<int>(n);
        }
        close(peer);
        if (got == RequestLength && std::memcmp(message, Request, RequestLength) == 0 &&
            onActivate_) {
            onActivate_();
        }
    }
}

bool SingleInstance::tellFirst() {
    sockaddr_un address;
    if (!fillAddress(socketPath_, &address)) {
        error_ = "SingleInstance::tellFirst() socket path too long";
        return false;
    }
    // The first copy may hold the lock but not listen yet; give it a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            bool sent = write(fd, Request, RequestLength) == RequestLength;
            close(fd);
            if (!sent) {
                error_ = "SingleInstance::tellFirst() " + errorText("write");
            }
            return sent;
        }
        close(fd);
        usleep(50 * 1000);
    }
    error_ = "SingleInstance::tellFirst() " + errorText(socketPath_.c_str());
    return false;
}
