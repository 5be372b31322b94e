#include "LinkRelay_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

bool WriteAll(int fd, const char* bytes, ssize_t size) {
    while (size > 0) {
        const ssize_t written = send(fd, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Takes every STARTTLS offer out of bytes, with or without children.
void StripStartTls(std::string& bytes) {
    for (size_t at; (at = bytes.find("<starttls")) != std::string::npos;) {
        size_t end = bytes.find('>', at);
        if (end != std::string::npos && bytes[end - 1] != '/') {
            end = bytes.find("</starttls>", end);
            end = end == std::string::npos ? end : end + 10;
        }
        if (end == std::string::npos) {
            return;
        }
        bytes.erase(at, end + 1 - at);
    }
}

}  // namespace

int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool WaitQuiet(const LinkRelay& relay, const std::function<void()>& step, int waitMs) {
    std::int64_t moved = -1;
    for (int quiet = 0, waited = 0; waited < waitMs; waited += 50) {
        const std::int64_t now = relay.bytesToServer() + relay.bytesToClient();
        quiet = now == moved ? quiet + 50 : 0;
        if (quiet >= 1000) {
            return true;
        }
        moved = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        step();
    }
    return false;
}

LinkRelay::LinkRelay(int targetPort) : targetPort_(targetPort) {
    if (listen()) {
        thread_ = std::thread(&LinkRelay::run, this);
    }
}

LinkRelay::~LinkRelay() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    apply(Command::kCut);
}

std::string LinkRelay::sentToServer() const {
    std::lock_guard<std::mutex> hold(keptLock_);
    return kept_;
}

std::string LinkRelay::sentToClient() const {
    std::lock_guard<std::mutex> hold(keptLock_);
    return keptToClient_;
}

void LinkRelay::command(Command what) {
    std::unique_lock<std::mutex> hold(lock_);
    commands_.push_back(what);
    applied_.wait(hold, [this] { return commands_.empty() || !thread_.joinable(); });
}

// The first time on a port the system picks, then on the same one.
bool LinkRelay::listen() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(port_);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

void LinkRelay::closeLink(Link& link) {
    close(link.client);
    close(link.server);
    link.client = link.server = -1;
}

void LinkRelay::apply(Command what) {
    switch (what) {
        case Command::kFreeze:
            for (Link& link : open_) {
                link.frozen = true;
            }
            break;
        case Command::kMute:
            for (Link& link : open_) {
                link.muted = true;
            }
            break;
        case Command::kCut:
            for (Link& link : open_) {
                closeLink(link);
            }
            open_.clear();
            if (listener_ >= 0) {
                close(listener_);
                listener_ = -1;
            }
            break;
        case Command::kRestore:
            if (listener_ < 0) {
                listen();
            }
            break;
        case Command::kNone:
            break;
    }
}

bool LinkRelay::pass(int from, int to, bool toServer) {
    char buffer[16384];
    const ssize_t got = recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) {
        return got < 0 && errno == EINTR;
    }
    (toServer ? bytesToServer_ : bytesToClient_) += got;
    std::string bytes(buffer, static_cast<size_t>(got));
    if (!toServer && strip_) {
        StripStartTls(bytes);
    }
    {
        std::lock_guard<std::mutex> hold(keptLock_);
        std::string& kept = toServer ? kept_ : keptToClient_;
        kept.append(bytes, 0, std::min(bytes.size(), kKeptBytes - kept.size()));
    }
    return WriteAll(to, bytes.data(), static_cast<ssize_t>(bytes.size()));
}

void LinkRelay::run() {
    while (!stop_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (Command what : commands_) {
                apply(what);
            }
            commands_.clear();
        }
        applied_.notify_all();

        std::vector<pollfd> watched;
        if (listener_ >= 0) {
            watched.push_back({listener_, POLLIN, 0});
        }
        for (const Link& link : open_) {
            if (!link.frozen) {
                watched.push_back({link.client, POLLIN, 0});
                if (!link.muted) {
                    watched.push_back({link.server, POLLIN, 0});
                }
            }
        }
        if (poll(watched.data(), watched.size(), 20) <= 0) {
            continue;
        }
        for (const pollfd& ready : watched) {
            if (ready.revents == 0) {
                continue;
            }
            if (ready.fd == listener_) {
                const int client = accept(listener_, nullptr, nullptr);
                const int server = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in target = Loopback(targetPort_);
                if (client >= 0 &&
                    connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                    open_.push_back({client, server, false, false});
                    ++links_;
                } else {
                    close(client);
                    close(server);
                }
                continue;
            }
            for (Link& link : open_) {
                if (link.frozen || (ready.fd != link.client && ready.fd != link.server)) {
                    continue;
                }
                const bool toServer = ready.fd == link.client;
                if (!pass(ready.fd, toServer ? link.server : link.client, toServer)) {
                    closeLink(link);
                }
            }
        }
        open_.erase(std::remove_if(open_.begin(), open_.end(),
                                   [](const Link& link) { return link.client < 0; }),
                    open_.end());
    }
}
