/*
 * Exchanges IPv4 datagrams over one UDP socket, counting their bytes on an optional ZConnection.
 * Receiving is layered: Receive makes one wait on the socket, ReceiveFrom repeats it until data,
 * an error or the end of the time, and ReceiveOnlyFrom repeats that until the wanted sender is
 * heard. In these layers a positive value is a byte count, 0 means nothing came in time and -1 is
 * an error.
 */
#include "net/StunDatagramSocket.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "net/ZConnection.h"
#include "platform/net/Resolver.h"

StunDatagramSocket::StunDatagramSocket(ZConnection* counter, Clock& clock)
    : counter_(counter), clock_(clock) {}

int StunDatagramSocket::Open() {
    return udp_.Open() == 0 && udp_.Bind(0, 0) == 0 ? 0 : -1;
}

int StunDatagramSocket::SendTo(const Ipv4Endpoint& to, const uint8_t* data, int count) {
    int n = Transmit(to, data, count);
    if (n < 0) {
        return -1;
    }
    if (counter_ != nullptr) {
        counter_->CountWireSent(n);
    }
    return n;
}

int StunDatagramSocket::ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs,
                                    Ipv4Endpoint* from) {
    // A receive may end early (an empty or dropped datagram); the wait goes
    // on until the caller's time is up.
    std::int64_t deadline = clock_.nowMs() + timeoutMs;
    for (;;) {
        // A negative timeout is passed on unchanged, so wait never becomes 0 and only data or an
        // error ends the loop. Otherwise each round gets what is left: 300 ms when 200 of 500 have
        // gone.
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            std::int64_t left = deadline - clock_.nowMs();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        int n = Receive(buffer, capacity, wait, from);
        if (n > 0 && counter_ != nullptr) {
            counter_->CountWireReceived(n);
        }
        if (n != 0) {
            return n;
        }
        // Tested after the receive, so a timeout of 0 still polls the socket once.
        if (wait == 0) {
            return 0;
        }
    }
}

int StunDatagramSocket::ReceiveOnlyFrom(const Ipv4Endpoint& sender, uint8_t* buffer, int capacity,
                                        std::int64_t deadlineMs) {
    for (;;) {
        // The deadline is absolute, so datagrams from other senders, which are dropped but still
        // counted, cannot prolong the wait.
        std::int64_t left = deadlineMs - clock_.nowMs();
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

void StunDatagramSocket::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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

int StunDatagramSocket::Transmit(const Ipv4Endpoint& to, const uint8_t* data, int count) {
    int n = udp_.SendTo(to.address, to.port, data, count);
    return n < 0 ? -1 : n;
}

int StunDatagramSocket::Receive(uint8_t* buffer, int capacity, int waitMs, Ipv4Endpoint* from) {
    uint32_t address = 0;
    uint16_t port = 0;
    int n = udp_.ReceiveFrom(buffer, capacity, waitMs, &address, &port);
    if (n > 0) {
        if (from != nullptr) {
            *from = Ipv4Endpoint{address, port};
        }
        return n;
    }
    // Only kNetTimedOut becomes 0, on which ReceiveFrom goes on waiting; -1 ends its loop.
    return n == kNetTimedOut ? 0 : -1;
}

bool StunDatagramSocket::Resolve(const std::string& host, const std::string& port,
                                 Ipv4Endpoint* out) {
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    uint32_t address = 0;
    std::string reason;
    // The end test rejects trailing characters, as in "3478x", but an empty text passes it and
    // needs its own test. The lookup stands last, so an unusable port costs no name resolution.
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
