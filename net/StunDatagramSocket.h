#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

// The least IPv4 datagram socket that the STUN, relay and DNS exchanges need:
// send to any address, receive with a time-out and learn the sender.
// Results: a byte count, 0 on a time-out, -1 on an error.
class StunDatagramSocket {
  public:
    StunDatagramSocket() = default;
    ~StunDatagramSocket();
    StunDatagramSocket(const StunDatagramSocket&) = delete;
    StunDatagramSocket& operator=(const StunDatagramSocket&) = delete;

    // Makes the socket, bound to any interface and a port the system picks.
    int Open();
    int SetOption(int level, int option, int value);
    int SendTo(const sockaddr_in& to, const uint8_t* data, int count);
    // One datagram of at most capacity bytes (longer ones are cut); empty
    // ones are passed over. Below 0, timeoutMs waits without limit.
    int ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs, sockaddr_in* from);
    // As ReceiveFrom, passing over every datagram that does not come from
    // sender, until the monotonic clock (Clock) reaches deadlineMs.
    int ReceiveOnlyFrom(const sockaddr_in& sender, uint8_t* buffer, int capacity,
                        std::int64_t deadlineMs);
    bool LocalAddress(sockaddr_in* out) const;
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // host as a dotted address or a name (its first IPv4 address) and port
    // as decimal text; false when either is not usable.
    static bool Resolve(const std::string& host, const std::string& port, sockaddr_in* out);

  private:
    int fd_ = -1;
};

// True when a and b are the same IPv4 address and port.
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b);
