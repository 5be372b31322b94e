/*
 * Opens a datagram socket for a call and learns its addresses by sending STUN and relay requests
 * over that same socket. Bind resolves the STUN server, runs STUNBind and then settles the local
 * address, raising state from 0 to 1 to 2 as the steps succeed. STUNBind and ConnectTURN both go
 * through Exchange, which filters answers against a deadline, while Read takes datagrams from
 * anyone under timeoutUs. Write sends to peer, so SetPeer has to succeed first.
 */
#include "net/UDPSTUNSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "net/NetText.h"
#include "net/StunText.h"
#include "net/TurnAllocate.h"
#include "net/ZConnection.h"
#include "platform/net/SourceAddress.h"

namespace {

constexpr int kRequestAttempts = 3;
constexpr int kAnswerWaitUs = 2000000;
// Shorter answers cannot hold the header and one address.
constexpr int kLeastAnswer = 32;
constexpr int kAnswerCapacity = 256;

// The server texts copied under their lock: the probing thread may replace
// them while a call is being set up.
bool ResolveServer(const Buffer& host, const Buffer& port, Ipv4Endpoint* out) {
    std::string hostText;
    std::string portText;
    {
        std::lock_guard<Mutex> hold(RelayServerLock());
        hostText = BufferText(host);
        portText = BufferText(port);
    }
    // Runs after the lock is released: a name look-up can block, and other threads need the lock
    // to copy or replace the texts.
    return StunDatagramSocket::Resolve(hostText, portText, out);
}

int WaitMs(int32_t timeoutUs) {
    return timeoutUs > 0 ? timeoutUs / 1000 : -1;
}

}  // namespace

UDPSTUNSocket::UDPSTUNSocket(ZConnection* given, Binding binding) {
    connection = ZConnection::ForSocket(given, &ownConnection_);
    sock.SetCounter(connection);
    if (connection->StartIfDown() != 0 || sock.Open() != 0) {
        return;
    }
    // The buffer sizes are left to the system: Linux counts each datagram's
    // overhead against them, and a few hundred bytes would drop answers.
    sock.SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
    sock.SetOption(SOL_SOCKET, SO_BROADCAST, 1);
    if (binding == Binding::kNow) {
        Bind();
    }
}

void UDPSTUNSocket::Bind() {
    if (!sock.IsOpen() || !ResolveServer(connection->stunHost, connection->stunPort, &stunServer)) {
        return;
    }
    timeoutUs = 3000000;
    state = 1;
    // A STUN failure leaves state at 1. The local address is read after the exchange because a UDP
    // socket that was not bound explicitly gets its port with the first send.
    if (STUNBind() != 1 || !sock.LocalAddress(&localAddress)) {
        return;
    }
    if (localAddress.address == 0) {
        // Bound to every interface: the address others reach this device
        // by is the first one of its own host name, or where the name does
        // not resolve, the one the system sends from toward the STUN server.
        uint32_t own = 0;
        if (HostNameAddress(&own) ||
            SourceAddressToward(stunServer.address, stunServer.port, &own)) {
            localAddress.address = own;
        }
    }
    state = 2;
}

UDPSTUNSocket::~UDPSTUNSocket() = default;

int UDPSTUNSocket::Exchange(const STUNMessage& request, const Ipv4Endpoint& server,
                            STUNMessage* answer) {
    if (sock.SendTo(server, request.data(), request.length()) < 0) {
        return -1;
    }
    // One deadline covers the whole wait, so stray datagrams cannot prolong it: with 2000 ms
    // allowed, one that arrives after 1500 ms leaves 500 ms for the real answer.
    std::int64_t deadline = sock.clock().nowMs() + connection->stunAnswerWaitMs.load();
    uint8_t bytes[kAnswerCapacity];
    for (;;) {
        int n = sock.ReceiveOnlyFrom(server, bytes, sizeof bytes, deadline);
        if (n <= 0) {
            return n;
        }
        STUNMessage got(bytes, n);
        if (got.Answers(request)) {
            *answer = got;
            return n;
        }
    }
}

// Each attempt needs both addresses to answer; silence from either starts the next attempt from
// the first one again, and a negative, short or unparsable result ends the whole run. A server
// that stays silent costs three waits, 6 s at the default of 2000 ms. The same request is resent,
// so a late answer to an earlier attempt still matches.
int UDPSTUNSocket::STUNBind() {
    STUNMessage request(kStunBindingRequest);
    timeoutUs = kAnswerWaitUs;
    for (int attempt = 0; attempt < kRequestAttempts; ++attempt) {
        STUNMessage answer(nullptr, 0);
        int n = Exchange(request, stunServer, &answer);
        if (n == 0) {
            continue;
        }
        if (n < kLeastAnswer) {
            return 0;
        }
        // These members are filled before the alternate address is tried, so they can hold values
        // although 0 is returned; go by the result or by state.
        if (answer.FindMappedAddress(&mappedAddress) != 1 ||
            answer.FindChangedAddress(&changedAddress) != 1) {
            return 0;
        }
        // The alternate address answers the same request; a different
        // mapped port there shows a NAT that maps each destination apart.
        STUNMessage second(nullptr, 0);
        n = Exchange(request, changedAddress, &second);
        if (n == 0) {
            continue;
        }
        Ipv4Endpoint mappedThere{};
        if (n < kLeastAnswer || second.FindMappedAddress(&mappedThere) != 1) {
            return 0;
        }
        return 1;
    }
    return 0;
}

int UDPSTUNSocket::ConnectTURN() {
    if (!ResolveServer(connection->turnHost, connection->turnPort, &turnServer)) {
        return 0;
    }
    STUNMessage request = TurnAllocateRequest();
    timeoutUs = kAnswerWaitUs;
    STUNMessage answer(nullptr, 0);
    int n = 0;
    for (int attempt = 0; attempt < kRequestAttempts && n == 0; ++attempt) {
        n = Exchange(request, turnServer, &answer);
    }
    if (n < kLeastAnswer) {
        return 0;
    }
    return answer.FindMappedAddress(&relayAddress) == 1 ? 1 : 0;
}

// On a time-out or error the Buffer's length keeps its former value, so check the return value
// before using the content.
int UDPSTUNSocket::Read(Buffer* buffer) {
    if (buffer == nullptr) {
        return -1;
    }
    int n = sock.ReceiveFrom(buffer->data, buffer->capacity, WaitMs(timeoutUs), &lastSource);
    if (n > 0) {
        buffer->length = n;
    }
    return n;
}

int UDPSTUNSocket::Write(const Buffer* buffer) {
    if (buffer == nullptr) {
        return -1;
    }
    return sock.SendTo(peer, buffer->data, buffer->length);
}

bool UDPSTUNSocket::ParseEndpoint(const Buffer& ip, const Buffer& port, Ipv4Endpoint* out) {
    in_addr address{};
    if (ip.data == nullptr || port.data == nullptr) {
        return false;
    }
    // inet_pton accepts nothing but four dotted decimal numbers, so a host name fails here and
    // Resolve never gets to look one up. The address parsed here is dropped.
    return inet_pton(AF_INET, ip.c_str(), &address) == 1 &&
           StunDatagramSocket::Resolve(ip.c_str(), port.c_str(), out);
}

bool UDPSTUNSocket::SetPeer(const Buffer& ip, const Buffer& port) {
    Ipv4Endpoint parsed{};
    if (!ParseEndpoint(ip, port, &parsed)) {
        return false;
    }
    peer = parsed;
    return true;
}

int UDPSTUNSocket::SetOption(int level, int option, int value) {
    return sock.SetOption(level, option, value);
}

void UDPSTUNSocket::SetMediaOptions(int sendBuffer) {
    constexpr int kVoiceTypeOfService = 0xE0;
    sock.SetOption(SOL_SOCKET, SO_SNDBUF, sendBuffer);
    sock.SetOption(IPPROTO_IP, IP_TOS, kVoiceTypeOfService);
}

void UDPSTUNSocket::GetRelayAddr(Buffer* ip, Buffer* port) const {
    FormatStunAddress(relayAddress, ip, port);
}

void UDPSTUNSocket::GetMappedAddr(Buffer* ip, Buffer* port) const {
    FormatStunAddress(mappedAddress, ip, port);
}

void UDPSTUNSocket::GetSourceAddr(Buffer* ip, Buffer* port) const {
    FormatStunAddress(lastSource, ip, port);
}

// With bound port 40000 and mapped port 51000 the caller gets the interface address and 51000;
// boundPort and mappedIp only take up the halves that are not wanted.
void UDPSTUNSocket::GetLocalAddr(Buffer* ip, Buffer* port) const {
    Buffer boundPort;
    FormatStunAddress(localAddress, ip, &boundPort);
    Buffer mappedIp;
    FormatStunAddress(mappedAddress, &mappedIp, port);
}
