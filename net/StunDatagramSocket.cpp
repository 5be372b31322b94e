#include "net/StunDatagramSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/Clock.h"

StunDatagramSocket::~StunDatagramSocket() {
    Close();
}

int StunDatagramSocket::Open() {
    if (fd_ >= 0) {
        return -1;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Close();
        return -1;
    }
    return 0;
}

int StunDatagramSocket::SetOption(int level, int option, int value) {
    return setsockopt(fd_, level, option, &value, sizeof value);
}

int StunDatagramSocket::SendTo(const sockaddr_in& to, const uint8_t* data, int count) {
    if (fd_ < 0 || count < 0) {
        return -1;
    }
    for (;;) {
        ssize_t n = sendto(fd_, data, static_cast<size_t>(count), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n >= 0 || errno != EINTR) {
            return n >= 0 ? static_cast<int>(n) : -1;
        }
    }
}

int StunDatagramSocket::ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs,
                                    sockaddr_in* from) {
    if (fd_ < 0 || buffer == nullptr || capacity <= 0) {
        return -1;
    }
    std::int64_t deadline = Clock::monotonic().nowMs() + timeoutMs;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            std::int64_t left = deadline - Clock::monotonic().nowMs();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        ssize_t n = recvfrom(fd_, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == ECONNREFUSED)) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            continue;
        }
        if (from != nullptr) {
            *from = sender;
        }
        return static_cast<int>(n);
    }
}

int StunDatagramSocket::ReceiveOnlyFrom(const sockaddr_in& sender, uint8_t* buffer, int capacity,
                                        std::int64_t deadlineMs) {
    for (;;) {
        std::int64_t left = deadlineMs - Clock::monotonic().nowMs();
        if (left <= 0) {
            return 0;
        }
        sockaddr_in from{};
        int n = ReceiveFrom(buffer, capacity, static_cast<int>(left), &from);
        if (n <= 0 || SameEndpoint(from, sender)) {
            return n;
        }
    }
}

bool StunDatagramSocket::LocalAddress(sockaddr_in* out) const {
    socklen_t length = sizeof *out;
    return fd_ >= 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(out), &length) == 0;
}

void StunDatagramSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool StunDatagramSocket::Resolve(const std::string& host, const std::string& port,
                                 sockaddr_in* out) {
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != 0 || number < 0 || number > 65535 || host.empty()) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    *out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out->sin_port = htons(static_cast<uint16_t>(number));
    freeaddrinfo(found);
    return true;
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
