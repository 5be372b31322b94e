/*
 * Runs a small STUN and relay server on one thread that polls the main socket, the alternate
 * socket and one socket for each allocation. A datagram on the first two goes to Handle, which
 * applies the current fault, builds the attributes, wraps them with Message and sends them with
 * Answer. A datagram on a relay socket is passed between the allocating client and the last other
 * sender. The test thread sees the server only through atomics, apart from the sockets and ports,
 * which are set before the thread starts.
 */
#include "tests/net/FakeRelayServer_support.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/SourceAddress.h"

namespace {

void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

void PutAddress(std::vector<uint8_t>* out, uint16_t type, const sockaddr_in& a) {
    Put16(out, type);
    Put16(out, 8);
    out->push_back(0);
    out->push_back(1);
    uint16_t port = ntohs(a.sin_port);
    uint32_t ip = ntohl(a.sin_addr.s_addr);
    Put16(out, port);
    Put16(out, static_cast<uint16_t>(ip >> 16));
    Put16(out, static_cast<uint16_t>(ip));
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

bool HasAttribute(const uint8_t* data, int length, uint16_t type) {
    // Attributes start after the 20-byte header, and the bound keeps the four bytes of type and
    // length inside the datagram. An attribute of length 8 moves pos on by 12.
    for (int pos = 20; pos + 4 <= length;) {
        int len = (data[pos + 2] << 8) | data[pos + 3];
        if (((data[pos] << 8) | data[pos + 1]) == type) {
            return true;
        }
        pos += 4 + len;
    }
    return false;
}

// Header with the request's transaction id, then the attributes; the length
// field set to match.
std::vector<uint8_t> Message(uint16_t type, const uint8_t* request,
                             const std::vector<uint8_t>& attributes) {
    std::vector<uint8_t> out;
    Put16(&out, type);
    // The length field leaves out the 20-byte header: one address attribute gives 12 here and a
    // message of 32 bytes.
    Put16(&out, static_cast<uint16_t>(attributes.size()));
    // Reads up to byte 19 of the request, so callers must have checked that it has at least 20
    // bytes, as Handle does.
    for (int i = 4; i < 20; ++i) {
        out.push_back(request[i]);
    }
    for (uint8_t b : attributes) {
        out.push_back(b);
    }
    return out;
}

}  // namespace

int OpenLoopbackUdp(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in a is still 0 for bind, which lets the system choose; getsockname then writes the
    // chosen one into a. On failure *port keeps its old value.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

FakeRelayServer::FakeRelayServer() {
    main_ = OpenLoopbackUdp(&port_);
    alt_ = OpenLoopbackUdp(&altPort_);
    if (ok()) {
        thread_ = std::thread([this] { Run(); });
    }
}

FakeRelayServer::~FakeRelayServer() {
    // The thread must have ended before any socket is closed, because it polls them all and alone
    // changes relays_. When idle it sees stop_ within one 50 ms poll.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int fd : {main_, alt_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    for (const Relay& relay : relays_) {
        close(relay.fd);
    }
}

void FakeRelayServer::Run() {
    while (!stop_) {
        // Built anew each round because Handle may have added a relay. Entries 0 and 1 are the
        // main and alternate sockets, so relay k sits at k + 2.
        std::vector<pollfd> fds = {{main_, POLLIN, 0}, {alt_, POLLIN, 0}};
        for (const Relay& relay : relays_) {
            fds.push_back({relay.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 50) <= 0) {
            continue;
        }
        // A relay that Handle adds during this loop is not in fds yet and is first polled in the
        // next round; relays_ grows only at its end, so i - 2 stays right.
        for (size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            uint8_t data[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fds[i].fd, data, sizeof data, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) {
                continue;
            }
            if (i >= 2) {
                Relay& relay = relays_[i - 2];
                // The port has to match as well as the address, since on loopback client and
                // outsider usually share 127.0.0.1.
                const bool fromClient = from.sin_addr.s_addr == relay.client.sin_addr.s_addr &&
                                        from.sin_port == relay.client.sin_port;
                if (!fromClient) {
                    relay.outside = from;
                    ++relayed_;
                }
                const sockaddr_in& to = fromClient ? relay.outside : relay.client;
                if (to.sin_port != 0) {
                    // Sent from the relay's own socket, so the receiver sees the relay port as the
                    // source.
                    sendto(relay.fd, data, static_cast<size_t>(n), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
                }
            } else {
                Handle(fds[i].fd, data, static_cast<int>(n), from);
            }
        }
    }
}

void FakeRelayServer::Handle(int fd, const uint8_t* data, int length, const sockaddr_in& from) {
    if (length < 20) {
        return;
    }
    uint16_t type = static_cast<uint16_t>((data[0] << 8) | data[1]);
    // Counted before the fault is applied, so unanswered requests show in requests() too. Under
    // kEveryOtherTwice request 1 is dropped and request 2 answered.
    int seen = ++requests_;
    // Read once, so that a setFault from the test thread cannot change the fault halfway through a
    // request.
    Fault fault = fault_;
    if (fault == Fault::kSilent || (fault == Fault::kSilentAlternate && fd == alt_) ||
        (fault == Fault::kEveryOtherTwice && seen % 2 == 1)) {
        return;
    }
    if (fault == Fault::kLate) {
        // Sleeping on the server thread holds up everything behind it: of three requests sent
        // together, the third is answered after about 750 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
    }
    std::vector<uint8_t> attributes;
    if (type == 0x0001) {
        sockaddr_in mapped = from;
        if (fault == Fault::kNatPort) {
            // The sum wraps at 16 bits: port 40000 becomes 41000, but 65000 becomes 464.
            mapped.sin_port = htons(static_cast<uint16_t>(ntohs(from.sin_port) + 1000));
        }
        PutAddress(&attributes, 0x0001, mapped);
        if (fd == main_ && fault != Fault::kNoChangedAddress) {
            PutAddress(&attributes, 0x0005, Loopback(altPort_));
        }
    } else if (type == 0x0003 && fd == main_ && HasAttribute(data, length, 0x0006) &&
               HasAttribute(data, length, 0x0007)) {
        Relay relay{-1, from};
        uint16_t port = 0;
        relay.fd = OpenLoopbackUdp(&port);
        if (relay.fd < 0) {
            return;
        }
        relays_.push_back(relay);
        // Port and count are set before the answer goes out, so a client that holds the answer
        // already finds them up to date.
        relayPort_ = port;
        ++allocations_;
        PutAddress(&attributes, 0x0001, Loopback(port));
    } else {
        return;
    }
    uint16_t answerType = static_cast<uint16_t>(type | 0x0100);
    // Each forgery is well formed and differs from a genuine answer in one telling point besides
    // its addresses: the port it comes from, the last bit of the transaction id, or the error type
    // (0x0111 in place of 0x0101). They go out first, so a client that takes the first datagram
    // ends up with the wrong address.
    if (fault == Fault::kForgedFirst) {
        std::vector<uint8_t> forged;
        sockaddr_in evil{};
        evil.sin_addr.s_addr = htonl(0x06060606);
        evil.sin_port = htons(666);
        PutAddress(&forged, 0x0001, evil);
        PutAddress(&forged, 0x0005, evil);
        Answer(fd == main_ ? alt_ : main_, Message(answerType, data, forged), from);
        std::vector<uint8_t> otherId = Message(answerType, data, forged);
        otherId[19] ^= 1;
        Answer(fd, otherId, from);
        Answer(fd, Message(static_cast<uint16_t>(type | 0x0110), data, forged), from);
    }
    std::vector<uint8_t> answer = Message(answerType, data, attributes);
    if (fault == Fault::kShortAnswer) {
        // Every answer that gets here holds at least one address, so it is 32 bytes or more and
        // this always cuts. The length field still states the full size.
        answer.resize(31);
    }
    Answer(fd, answer, from);
    if (fault == Fault::kEveryOtherTwice) {
        Answer(fd, answer, from);
    }
}

void FakeRelayServer::Answer(int fd, const std::vector<uint8_t>& answer, const sockaddr_in& to) {
    sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

RelayTestConnection::RelayTestConnection(const std::string& stunPort, const std::string& turnPort) {
    connection_.stunHost.AssignChars("127.0.0.1");
    connection_.stunPort.AssignChars(stunPort.c_str());
    connection_.turnHost.AssignChars("127.0.0.1");
    connection_.turnPort.AssignChars(turnPort.c_str());
}

// Both services are asked at the main port; the alternate one is learned only from
// CHANGED-ADDRESS.
RelayTestConnection::RelayTestConnection(const FakeRelayServer& server)
    : RelayTestConnection(std::to_string(server.port()), std::to_string(server.port())) {}

std::string OwnAddressTowardLoopback() {
    uint32_t address = INADDR_LOOPBACK;
    HostNameAddress(&address);
    in_addr value{};
    value.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}
