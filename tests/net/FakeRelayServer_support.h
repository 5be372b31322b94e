#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/FakeDataBearer.h"
#include "net/ZConnection.h"

// A datagram socket bound to 127.0.0.1 on a port the system picks (into
// *port); -1 when none could be made.
int OpenLoopbackUdp(uint16_t* port);

// The address a media socket bound to every interface reports as its own to
// servers on loopback, as "a.b.c.d": the first of the host name's, or
// 127.0.0.1 where the name does not resolve.
std::string OwnAddressTowardLoopback();

// A STUN and relay server of the classic layout on 127.0.0.1, on a thread of
// its own, for the answers no packaged server gives: the relay allocation of
// the early layout, and faults on demand.
//
//   binding request to port()       MAPPED-ADDRESS (the sender) and
//                                   CHANGED-ADDRESS (127.0.0.1:altPort())
//   binding request to altPort()    answered from there, MAPPED-ADDRESS only
//   allocate request to port()      with USERNAME and PASSWORD: a new relay
//                                   port, sent back as MAPPED-ADDRESS; every
//                                   datagram that reaches it is passed on to
//                                   the client that allocated it, and what
//                                   that client sends to it goes to the last
//                                   other sender (none before the first)
class FakeRelayServer {
  public:
    enum class Fault {
        kNone,
        kSilent,            // answers nothing
        kSilentAlternate,   // the alternate port answers nothing
        kShortAnswer,       // a genuine answer cut to 31 bytes
        kNoChangedAddress,  // binding answers without CHANGED-ADDRESS
        kForgedFirst,       // before each answer: a copy from the other port, one
                            // with another transaction id and an error answer,
                            // all naming 6.6.6.6:666
        kEveryOtherTwice,   // answers every second request, twice
        kNatPort,           // maps every sender to its port + 1000, as a NAT would
        kLate,              // answers each request kLateMs late, one after another
    };
    static constexpr int kLateMs = 250;

    FakeRelayServer();
    ~FakeRelayServer();
    FakeRelayServer(const FakeRelayServer&) = delete;
    FakeRelayServer& operator=(const FakeRelayServer&) = delete;

    bool ok() const { return main_ >= 0 && alt_ >= 0; }
    uint16_t port() const { return port_; }
    uint16_t altPort() const { return altPort_; }
    void setFault(Fault fault) { fault_ = fault; }
    int requests() const { return requests_; }
    int allocations() const { return allocations_; }
    // Datagrams passed on from other senders to allocating clients.
    int relayed() const { return relayed_; }
    // The relay port of the last allocation; 0 before the first.
    uint16_t relayPort() const { return relayPort_; }

  private:
    struct Relay {
        int fd;
        sockaddr_in client;
        sockaddr_in outside{};  // the last other sender; port 0: none yet
    };
    void Run();
    void Handle(int fd, const uint8_t* data, int length, const sockaddr_in& from);
    void Answer(int fd, const std::vector<uint8_t>& answer, const sockaddr_in& to);

    int main_ = -1;
    int alt_ = -1;
    uint16_t port_ = 0;
    uint16_t altPort_ = 0;
    std::atomic<Fault> fault_{Fault::kNone};
    std::atomic<int> requests_{0};
    std::atomic<int> allocations_{0};
    std::atomic<int> relayed_{0};
    std::atomic<uint16_t> relayPort_{0};
    std::vector<Relay> relays_;  // the server thread's only
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A data connection, brought up through a fake bearer, whose STUN and relay
// servers are 127.0.0.1 at the ports given: what a media socket in a test
// counts against and asks.
class RelayTestConnection {
  public:
    RelayTestConnection(const std::string& stunPort, const std::string& turnPort);
    explicit RelayTestConnection(const FakeRelayServer& server);

    ZConnection* get() { return &connection_; }
    FakeDataBearer& bearer() { return bearer_; }

  private:
    FakeDataBearer bearer_;
    ZConnection connection_{0};
};
