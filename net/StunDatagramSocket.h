#pragma once

#include <cstdint>
#include <string>

#include "foundation/Clock.h"
#include "platform/net/Ipv4Endpoint.h"
#include "platform/net/PosixUdpSocket.h"

class ZConnection;

// The least datagram socket that the STUN, relay and DNS exchanges need, over
// the platform's PosixUdpSocket, in the IPv4 endpoints these exchanges keep:
// send to any address, receive with a time-out and learn the sender.
// Results: a byte count, 0 on a time-out, -1 on an error.
//
// Every datagram sent or received counts in the wire pair of the data
// connection given (none when it is null). Waits and pauses read the clock
// given; a test replaces the socket by FakeDatagramSocket, whose time is a
// FakeClock, through the protected steps below.
class StunDatagramSocket {
  public:
    explicit StunDatagramSocket(ZConnection* counter = nullptr, Clock& clock = Clock::monotonic());
    virtual ~StunDatagramSocket() = default;
    StunDatagramSocket(const StunDatagramSocket&) = delete;
    StunDatagramSocket& operator=(const StunDatagramSocket&) = delete;

    void SetCounter(ZConnection* counter) { counter_ = counter; }
    // Makes the socket, bound to any interface and a port the system picks.
    virtual int Open();
    int SetOption(int level, int option, int value) { return udp_.SetOption(level, option, value); }
    int SendTo(const Ipv4Endpoint& to, const uint8_t* data, int count);
    // One datagram of at most capacity bytes (longer ones are cut); empty
    // ones are passed over. Below 0, timeoutMs waits without limit.
    int ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs, Ipv4Endpoint* from);
    // As ReceiveFrom, passing over every datagram that does not come from
    // sender, until the clock reaches deadlineMs.
    int ReceiveOnlyFrom(const Ipv4Endpoint& sender, uint8_t* buffer, int capacity,
                        std::int64_t deadlineMs);
    // Lets ms pass on the clock (the pacing of a series of requests).
    virtual void Pause(int ms);
    virtual bool LocalAddress(Ipv4Endpoint* out) const;
    virtual bool IsOpen() const { return udp_.IsOpen(); }
    void Close() { udp_.Close(); }
    // Ends the present and every later receive wait at once (any thread).
    void Abort() { udp_.Abort(); }
    Clock& clock() const { return clock_; }

    // host as a dotted address or a name (its first IPv4 address) and port
    // as decimal text; false when either is not usable.
    static bool Resolve(const std::string& host, const std::string& port, Ipv4Endpoint* out);

  protected:
    // One datagram out: count, or -1.
    virtual int Transmit(const Ipv4Endpoint& to, const uint8_t* data, int count);
    // One datagram in within waitMs (below 0: no limit): its length, 0 when
    // none came (also early, for an empty or dropped datagram), or -1.
    virtual int Receive(uint8_t* buffer, int capacity, int waitMs, Ipv4Endpoint* from);

  private:
    ZConnection* counter_;  // not owned; null: nothing counts
    Clock& clock_;
    PosixUdpSocket udp_;
};

// True when a and b are the same IPv4 address and port.
bool SameEndpoint(const Ipv4Endpoint& a, const Ipv4Endpoint& b);
