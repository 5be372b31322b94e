#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net/NetResult.h"
#include "platform/net/SocketWait.h"

// An IPv4 datagram socket: sends to any address, receives with a time-out and
// tells who sent each datagram. Addresses are in host byte order.
// One thread receives; sends may come from others; Abort from any thread.
class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Makes the socket and binds it to localAddress:localPort (0 and 0: any
    // interface, a port the system picks). 0 or kNetFailed.
    int Open(uint32_t localAddress = 0, uint16_t localPort = 0);
    // setsockopt with an int value; setsockopt's result.
    int SetOption(int level, int option, int value);
    // Sends count bytes as one datagram: count, or kNetFailed.
    int SendTo(uint32_t address, uint16_t port, const uint8_t* data, int count);
    // Receives one datagram of at most capacity bytes (longer ones are cut):
    // its length, kNetTimedOut (also for an empty datagram) when nothing came
    // within timeoutMs (below 0: no limit), kNetAborted or kNetFailed. The
    // sender goes to *fromAddress and *fromPort when they are not null.
    int ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs, uint32_t* fromAddress,
                    uint16_t* fromPort);
    // The address and port the socket is bound to; false when not open.
    bool LocalAddress(uint32_t* address, uint16_t* port) const;

    void Abort() { wait_.Abort(); }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::string LastErrorText() const;

  private:
    int Fail(const std::string& reason);

    int fd_ = -1;
    SocketWait wait_;
    mutable std::mutex errorLock_;
    std::string lastError_;  // guarded by errorLock_
};
