#pragma once

#include <cstdint>
#include <string>

#include "platform/net/Ipv4Endpoint.h"
#include "platform/net/PosixUdpSocket.h"

// The least datagram socket that the STUN, relay and DNS exchanges need, over
// the platform's PosixUdpSocket, in the IPv4 endpoints these exchanges keep: send to any address,
// receive with a time-out and learn the sender. Results: a byte count, 0 on a time-out, -1 on an
// error.
class StunDatagramSocket {
  public:
    // Makes the socket, bound to any interface and a port the system picks.
    int Open();
    int SetOption(int level, int option, int value) { return udp_.SetOption(level, option, value); }
    int SendTo(const Ipv4Endpoint& to, const uint8_t* data, int count);
    // One datagram of at most capacity bytes (longer ones are cut); empty
    // ones are passed over. Below 0, timeoutMs waits without limit.
    int ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs, Ipv4Endpoint* from);
    // As ReceiveFrom, passing over every datagram that does not come from
    // sender, until the monotonic clock (Clock) reaches deadlineMs.
    int ReceiveOnlyFrom(const Ipv4Endpoint& sender, uint8_t* buffer, int capacity,
                        std::int64_t deadlineMs);
    bool LocalAddress(Ipv4Endpoint* out) const;
    bool IsOpen() const { return udp_.IsOpen(); }
    void Close() { udp_.Close(); }

    // host as a dotted address or a name (its first IPv4 address) and port
    // as decimal text; false when either is not usable.
    static bool Resolve(const std::string& host, const std::string& port, Ipv4Endpoint* out);

  private:
    PosixUdpSocket udp_;
};

// True when a and b are the same IPv4 address and port.
bool SameEndpoint(const Ipv4Endpoint& a, const Ipv4Endpoint& b);
