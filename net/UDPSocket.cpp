/*
 * Opens a UDP socket aimed at one resolved peer and counts its traffic on a ZConnection. The
 * constructor brings that connection up, opens the socket and resolves the peer, and sets ready
 * last, so Write refuses until all of it worked. Read takes datagrams from any sender and records
 * the sender in lastSource.
 */
#include "net/UDPSocket.h"

#include <sys/socket.h>

#include <string>

#include "net/NetText.h"
#include "net/ZConnection.h"
#include "platform/net/Resolver.h"

UDPSocket::UDPSocket(ZConnection* given, const Buffer& host, const Buffer& port) {
    connection = ZConnection::ForSocket(given, &ownConnection_);
    if (connection->StartIfDown() != 0) {
        return;
    }
    if (sock_.Open() != 0) {
        return;
    }
    sock_.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
    uint32_t address = 0;
    uint16_t portNumber = 0;
    std::string reason;
    // The port is parsed first, so a bad one costs no name look-up.
    if (!ParsePortText(port, &portNumber) ||
        !Resolver::ResolveIpv4(BufferText(host), &address, &reason)) {
        return;
    }
    peer = Ipv4Endpoint{address, portNumber};
    timeoutUs = 3000000;
    ready = 1;
}

UDPSocket::~UDPSocket() {
    Close();
}

// A time-out of 1500 us becomes (1500 + 999) / 1000 = 2 ms, computed in 64 bits so that a value
// near the int32_t limit does not overflow. An empty datagram returns 0 like a time-out, but it
// also sets length to 0 and updates lastSource.
int UDPSocket::Read(Buffer* buffer) {
    if (buffer == nullptr) {
        return -1;
    }
    // Rounded up, so a short time-out still waits at all.
    int timeoutMs =
        timeoutUs > 0 ? static_cast<int>((static_cast<int64_t>(timeoutUs) + 999) / 1000) : -1;
    uint32_t fromAddress = 0;
    uint16_t fromPort = 0;
    int n = sock_.ReceiveFrom(buffer->data, buffer->capacity, timeoutMs, &fromAddress, &fromPort);
    if (n == kNetTimedOut) {
        return 0;
    }
    if (n < 0) {
        return -1;
    }
    lastSource = Ipv4Endpoint{fromAddress, fromPort};
    buffer->length = n;
    if (n < buffer->capacity) {
        buffer->data[n] = 0;
    }
    connection->CountWireReceived(n);
    return n;
}

int UDPSocket::Write(Buffer* buffer) {
    if (buffer == nullptr || ready == 0) {
        return -1;
    }
    int n = sock_.SendTo(peer.address, peer.port, buffer->data, buffer->length);
    if (n < 0) {
        return -1;
    }
    connection->CountWireSent(n);
    return n;
}

int UDPSocket::SetOption(int level, int option, int value) {
    return sock_.IsOpen() ? sock_.SetOption(level, option, value) : -1;
}

void UDPSocket::Close() {
    sock_.Close();
}
