#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"
#include "platform/net/PosixUdpSocket.h"

class ZConnection;

// A UDP socket aimed at one peer: the remote log sends through it, and the
// STUN probe measures servers with it. Every datagram counts in the traffic
// counters of its ZConnection.
//
// Threads: one thread reads; writes may come from others.
class UDPSocket {
  public:
    // Aims the socket at host (a dotted address or a name) and the decimal
    // port. A null connection makes a private one. Brings the data connection
    // up first when it is not; ready says whether all of it worked.
    UDPSocket(ZConnection* connection, const Buffer& host, const Buffer& port);
    ~UDPSocket();
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    // One datagram from anyone (cut to the Buffer's capacity) into buffer,
    // with a zero byte after it when there is room, the sender into
    // lastSource: its length, 0 when nothing came within timeoutUs, -1 on a
    // null Buffer or an error.
    int Read(Buffer* buffer);
    // Sends the Buffer's bytes to peer as one datagram: the count, or -1.
    int Write(Buffer* buffer);
    // setsockopt with an int value; -1 when the socket is not open.
    int SetOption(int level, int option, int value);
    void Close();

    // 1 when the socket exists and the peer was resolved.
    int ready = 0;
    Ipv4Endpoint lastSource{};
    Ipv4Endpoint peer{};
    // Read time-out in microseconds; 0 or less waits without limit.
    int32_t timeoutUs = 3000000;
    ZConnection* connection = nullptr;

  private:
    PosixUdpSocket sock_;
    std::unique_ptr<ZConnection> ownConnection_;  // when none was given
};
