/*
 * Sends and receives IPv4 datagrams on a non-blocking descriptor. Open must come before the other
 * calls, and Bind, when used, before traffic. ReceiveFrom waits in SocketWait and then takes one
 * datagram, while SendTo never waits. Close allows a new Open, but an Abort stays in force and
 * makes each later ReceiveFrom return kNetAborted.
 */
#include "platform/net/PosixUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

PosixUdpSocket::~PosixUdpSocket() {
    Close();
}

int PosixUdpSocket::Open() {
    if (fd_ >= 0) {
        return Fail("already open");
    }
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd_ >= 0 ? 0 : Fail(std::string("socket: ") + strerror(errno));
}

int PosixUdpSocket::Bind(uint32_t localAddress, uint16_t localPort) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(localAddress);
    // Without a socket bind is skipped and errno means nothing, so EBADF stands in for it in the
    // message.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return Fail(std::string("bind: ") + strerror(fd_ < 0 ? EBADF : errno));
    }
    return 0;
}

// Passes the system's result straight back: a failure is -1 with errno set and leaves
// LastErrorText unchanged.
int PosixUdpSocket::SetOption(int level, int option, int value) {
    return setsockopt(fd_, level, option, &value, sizeof value);
}

int PosixUdpSocket::SendTo(uint32_t address, uint16_t port, const uint8_t* data, int count) {
    // A null data pointer is accepted with a count of 0, which sends an empty datagram.
    if (fd_ < 0 || count < 0 || (data == nullptr && count > 0)) {
        return Fail("SendTo without a socket or data");
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    for (;;) {
        ssize_t n = sendto(fd_, data, static_cast<size_t>(count), MSG_NOSIGNAL,
                           reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        // Only an interrupted call is repeated. The socket is non-blocking, so a full send buffer
        // is reported as a failure instead of being waited out.
        if (errno != EINTR) {
            return Fail(std::string("sendto: ") + strerror(errno));
        }
    }
}

int PosixUdpSocket::ReceiveFrom(uint8_t* buffer, int capacity, int timeoutMs, uint32_t* fromAddress,
                                uint16_t* fromPort) {
    // Checked ahead of the arguments, so an aborted socket reports kNetAborted even after Close.
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    if (fd_ < 0 || buffer == nullptr || capacity <= 0) {
        return Fail("ReceiveFrom without a socket or buffer");
    }
    // No lock is held during the wait, so other threads can go on sending. An error pending on the
    // socket also counts as ready and is then reported by recvfrom.
    switch (wait_.Wait(fd_, POLLIN, timeoutMs)) {
        case SocketWait::kReady:
            break;
        case SocketWait::kTimedOut:
            return kNetTimedOut;
        case SocketWait::kAborted:
            return kNetAborted;
        case SocketWait::kFailed:
            return Fail("recvfrom: wait failed");
    }
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // This relies on the socket being non-blocking: if the datagram is gone by now, the call
    // returns EAGAIN instead of blocking beyond timeoutMs and out of Abort's reach.
    ssize_t n = recvfrom(fd_, buffer, static_cast<size_t>(capacity), 0,
                         reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) {
        // Readable but nothing to take (a datagram dropped for its checksum):
        // as good as a time-out to the caller, who asks again.
        return errno == EAGAIN || errno == EINTR
                   ? kNetTimedOut
                   : Fail(std::string("recvfrom: ") + strerror(errno));
    }
    if (fromAddress != nullptr) {
        *fromAddress = ntohl(from.sin_addr.s_addr);
    }
    if (fromPort != nullptr) {
        *fromPort = ntohs(from.sin_port);
    }
    return static_cast<int>(n);
}

bool PosixUdpSocket::LocalAddress(uint32_t* address, uint16_t* port) const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The outputs are written only on success; on false the caller's values are left as they were.
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return false;
    }
    *address = ntohl(local.sin_addr.s_addr);
    *port = ntohs(local.sin_port);
    return true;
}

void PosixUdpSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        // Marks the socket as closed, so a second Close cannot hit a descriptor number the system
        // has since given to something else.
        fd_ = -1;
    }
}
