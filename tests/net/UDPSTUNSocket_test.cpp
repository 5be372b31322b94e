#include "net/UDPSTUNSocket.h"

#include <gtest/gtest.h>

#include <string>

#include "net/StunDatagramSocket.h"
#include "net/StunProbe.h"
#include "tests/net/FakeRelayServer_support.h"

// The media socket and the probe against the relay stand-in on loopback. The
// cases that wait out time-outs are integration tests (Stun_itest.cpp).

namespace {

StunServers ServersAt(const FakeRelayServer& server) {
    std::string port = std::to_string(server.port());
    return StunServers{"127.0.0.1", port, "127.0.0.1", port};
}

std::string Text(void (UDPSTUNSocket::*getter)(std::string*, std::string*) const,
                 const UDPSTUNSocket& socket) {
    std::string ip, port;
    (socket.*getter)(&ip, &port);
    return ip + ":" + port;
}

int BoundPort(const UDPSTUNSocket& socket) {
    sockaddr_in own{};
    EXPECT_TRUE(socket.sock.LocalAddress(&own));
    return ntohs(own.sin_port);
}

}  // namespace

TEST(UDPSTUNSocket, BindsAndReportsAddresses) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    for (auto fault : {FakeRelayServer::Fault::kNone, FakeRelayServer::Fault::kForgedFirst}) {
        server.setFault(fault);
        UDPSTUNSocket socket(ServersAt(server));
        ASSERT_EQ(socket.state, 2) << static_cast<int>(fault);
        std::string mapped = "127.0.0.1:" + std::to_string(BoundPort(socket));
        EXPECT_EQ(Text(&UDPSTUNSocket::GetMappedAddr, socket), mapped);
        EXPECT_EQ(ntohs(socket.changedAddress.sin_port), server.altPort());
        std::string ip, port;
        socket.GetLocalAddr(&ip, &port);
        EXPECT_EQ(port, std::to_string(BoundPort(socket)));
        EXPECT_NE(ip, "0.0.0.0");
    }
}

TEST(UDPSTUNSocket, BindingFailsOnAnswersWithoutBothAddresses) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    for (auto fault :
         {FakeRelayServer::Fault::kShortAnswer, FakeRelayServer::Fault::kNoChangedAddress}) {
        server.setFault(fault);
        int before = server.requests();
        UDPSTUNSocket socket(ServersAt(server));
        EXPECT_EQ(socket.state, 1) << static_cast<int>(fault);
        // One answer settles it: no further attempts.
        EXPECT_EQ(server.requests() - before, 1) << static_cast<int>(fault);
    }
}

TEST(UDPSTUNSocket, UnresolvableServerLeavesStateZero) {
    UDPSTUNSocket socket(StunServers{"", "3478", "", ""});
    EXPECT_EQ(socket.state, 0);
    UDPSTUNSocket badPort(StunServers{"127.0.0.1", "70000", "", ""});
    EXPECT_EQ(badPort.state, 0);
    EXPECT_EQ(badPort.ConnectTURN(), 0);
}

TEST(UDPSTUNSocket, AllocatesRelayAndReceivesThroughIt) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    server.setFault(FakeRelayServer::Fault::kForgedFirst);
    UDPSTUNSocket socket(ServersAt(server));
    ASSERT_EQ(socket.state, 2);
    ASSERT_EQ(socket.ConnectTURN(), 1);
    EXPECT_EQ(server.allocations(), 1);
    std::string relay = "127.0.0.1:" + std::to_string(server.relayPort());
    EXPECT_EQ(Text(&UDPSTUNSocket::GetRelayAddr, socket), relay);

    // A peer sends to the relayed address; the datagram arrives from the relay.
    StunDatagramSocket other;
    ASSERT_EQ(other.Open(), 0);
    const uint8_t hello[] = {'h', 'i'};
    ASSERT_EQ(other.SendTo(socket.relayAddress, hello, 2), 2);
    uint8_t got[16];
    socket.timeoutUs = 5000000;
    ASSERT_EQ(socket.Read(got, sizeof got), 2);
    EXPECT_EQ(got[0], 'h');
    EXPECT_EQ(Text(&UDPSTUNSocket::GetSourceAddr, socket), relay);

    server.setFault(FakeRelayServer::Fault::kShortAnswer);
    EXPECT_EQ(socket.ConnectTURN(), 0);
}

TEST(UDPSTUNSocket, WritesToPeer) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    UDPSTUNSocket a(ServersAt(server));
    UDPSTUNSocket b(ServersAt(server));
    ASSERT_EQ(b.state, 2);
    EXPECT_FALSE(a.SetPeer("localhost", "1"));
    EXPECT_FALSE(a.SetPeer("127.0.0.1", "port"));
    ASSERT_TRUE(a.SetPeer("127.0.0.1", std::to_string(BoundPort(b))));
    const uint8_t ping[] = {1, 2, 3};
    EXPECT_EQ(a.Write(ping, 3), 3);
    EXPECT_EQ(a.Write(nullptr, 3), -1);
    uint8_t got[8];
    EXPECT_EQ(b.Read(got, sizeof got), 3);
    EXPECT_EQ(Text(&UDPSTUNSocket::GetSourceAddr, b), "127.0.0.1:" + std::to_string(BoundPort(a)));
    EXPECT_EQ(b.Read(nullptr, 8), -1);
}

TEST(ProbeSTUN, LevelAndLatency) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    std::string port = std::to_string(server.port());
    int level = -5, latency = -5;
    ASSERT_EQ(ProbeSTUN("127.0.0.1", port, &level, &latency), 1);
    EXPECT_EQ(level, 100);
    EXPECT_GE(latency, 0);

    // Ten requests answered twice each: every request counts once.
    server.setFault(FakeRelayServer::Fault::kEveryOtherTwice);
    ASSERT_EQ(ProbeSTUN("127.0.0.1", port, &level, &latency), 1);
    EXPECT_EQ(level, 50);

    EXPECT_EQ(ProbeSTUN("127.0.0.1", port, nullptr, &latency), -1);
    EXPECT_EQ(ProbeSTUN("127.0.0.1", port, &level, nullptr), -1);
    EXPECT_EQ(ProbeSTUN("", port, &level, &latency), -1);
}
