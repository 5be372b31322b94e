#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net/ErrorText.h"
#include "platform/net/NetResult.h"
#include "platform/net/SocketWait.h"

// An IPv4 datagram socket: sends to any address, receives with a time-out and
// tells who sent each datagram. Addresses are in host byte order.
// One thread receives; sends may come from others; Abort from any thread.
class PosixUdpSocket {
  public:
    PosixUdpSocket() = default;
    ~PosixUdpSocket();
    PosixUdpSocket(const PosixUdpSocket&) = delete;
    PosixUdpSocket& operator=(const PosixUdpSocket&) = delete;

    // Makes the socket: 0 or kNetFailed. Unless Bind comes first, the first
    // SendTo binds it to a port the system picks, on every interface.
    int Open();
    // setsockopt with an int value (SO_REUSEADDR before Bind, say);
    // setsockopt's result.
    int SetOption(int level, int option, int value);
    // Binds the socket to localAddress:localPort (0: any interface, a port the
    // system picks): 0 or kNetFailed.
    int Bind(uint32_t localAddress, uint16_t localPort);
    // Sends count bytes as one datagram: count, or kNetFailed.
    int SendTo(uint32_t address, uint16_t port, const uint8_t* data, int count);
    // Receives one datagram of at most capacity bytes (longer ones are cut):
    // its length, kNetTimedOut (also for an empty datagram) when nothing came
    // within timeoutMs (below 0: no limit), kNetAborted or kNetFailed. The
    // sender goes to *fromAddress and *fromPort when they are not null.
    int ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs, uint32_t* fromAddress,
                    uint16_t* fromPort);
    // The address and port the socket is bound to (port 0 before it is);
    // false when not open.
    bool LocalAddress(uint32_t* address, uint16_t* port) const;

    void Abort() { wait_.Abort(); }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::string LastErrorText() const { return error_.Get(); }

  private:
    int Fail(const std::string& reason) { return error_.Set(reason); }

    int fd_ = -1;
    SocketWait wait_;
    ErrorText error_;
};
