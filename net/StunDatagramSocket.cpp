#include "net/StunDatagramSocket.h"

#include <cstdlib>

#include "foundation/Clock.h"
#include "platform/net/Resolver.h"

int StunDatagramSocket::Open() {
    return udp_.Open() == 0 && udp_.Bind(0, 0) == 0 ? 0 : -1;
}

int StunDatagramSocket::SendTo(const Ipv4Endpoint& to, const uint8_t* data, int count) {
    int n = udp_.SendTo(to.address, to.port, data, count);
    return n < 0 ? -1 : n;
}

int StunDatagramSocket::ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs,
                                    Ipv4Endpoint* from) {
    // The platform socket ends a wait early (an empty or dropped datagram) as
    // a time-out; the wait goes on until the caller's time is up.
    std::int64_t deadline = Clock::monotonic().nowMs() + timeoutMs;
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            std::int64_t left = deadline - Clock::monotonic().nowMs();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        uint32_t address = 0;
        uint16_t port = 0;
        int n = udp_.ReceiveFrom(buffer, capacity, wait, &address, &port);
        if (n > 0) {
            if (from != nullptr) {
                *from = Ipv4Endpoint{address, port};
            }
            return n;
        }
        if (n != kNetTimedOut) {
            return -1;
        }
        if (wait == 0) {
            return 0;
        }
    }
}

int StunDatagramSocket::ReceiveOnlyFrom(const Ipv4Endpoint& sender, uint8_t* buffer, int capacity,
                                        std::int64_t deadlineMs) {
    for (;;) {
        std::int64_t left = deadlineMs - Clock::monotonic().nowMs();
        if (left <= 0) {
            return 0;
        }
        Ipv4Endpoint from{};
        int n = ReceiveFrom(buffer, capacity, static_cast<int>(left), &from);
        if (n <= 0 || SameEndpoint(from, sender)) {
            return n;
        }
    }
}

bool StunDatagramSocket::LocalAddress(Ipv4Endpoint* out) const {
    uint32_t address = 0;
    uint16_t port = 0;
    if (!udp_.LocalAddress(&address, &port)) {
        return false;
    }
    *out = Ipv4Endpoint{address, port};
    return true;
}

bool StunDatagramSocket::Resolve(const std::string& host, const std::string& port,
                                 Ipv4Endpoint* out) {
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    uint32_t address = 0;
    std::string reason;
    if (port.empty() || *end != 0 || number < 0 || number > 65535 || host.empty() ||
        !Resolver::ResolveIpv4(host, &address, &reason)) {
        return false;
    }
    *out = Ipv4Endpoint{address, static_cast<uint16_t>(number)};
    return true;
}

bool SameEndpoint(const Ipv4Endpoint& a, const Ipv4Endpoint& b) {
    return a == b;
}
