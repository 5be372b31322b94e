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

std::string Text(void (UDPSTUNSocket::*getter)(Buffer*, Buffer*) const,
                 const UDPSTUNSocket& socket) {
    Buffer ip, port;
    (socket.*getter)(&ip, &port);
    EXPECT_GE(ip.capacity, 16);
    EXPECT_GE(port.capacity, 6);
    return std::string(ip.c_str()) + ":" + port.c_str();
}

int BoundPort(const UDPSTUNSocket& socket) {
    Ipv4Endpoint own;
    EXPECT_TRUE(socket.sock.LocalAddress(&own));
    return own.port;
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
        EXPECT_EQ(socket.changedAddress.port, server.altPort());
        Buffer ip(4), port(4);
        socket.GetLocalAddr(&ip, &port);
        EXPECT_EQ(port.c_str(), std::to_string(BoundPort(socket)));
        EXPECT_STRNE(ip.c_str(), "0.0.0.0");
    }
}

TEST(UDPSTUNSocket, LocalPairCarriesTheMappedPort) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    server.setFault(FakeRelayServer::Fault::kNatPort);
    UDPSTUNSocket socket(ServersAt(server));
    ASSERT_EQ(socket.state, 2);
    std::string natPort = std::to_string(static_cast<uint16_t>(BoundPort(socket) + 1000));
    EXPECT_EQ(Text(&UDPSTUNSocket::GetMappedAddr, socket), "127.0.0.1:" + natPort);
    Buffer ip, port;
    socket.GetLocalAddr(&ip, &port);
    EXPECT_EQ(port.c_str(), natPort);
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
    Buffer got(16);
    socket.timeoutUs = 5000000;
    ASSERT_EQ(socket.Read(&got), 2);
    EXPECT_EQ(got.length, 2);
    EXPECT_EQ(got.data[0], 'h');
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
    EXPECT_FALSE(a.SetPeer(Buffer("localhost"), Buffer("1")));
    EXPECT_FALSE(a.SetPeer(Buffer("127.0.0.1"), Buffer("port")));
    ASSERT_TRUE(a.SetPeer(Buffer("127.0.0.1"), Buffer(std::to_string(BoundPort(b)).c_str())));
    Buffer ping("abc");
    EXPECT_EQ(a.Write(&ping), 3);
    EXPECT_EQ(a.Write(nullptr), -1);
    Buffer got(8);
    EXPECT_EQ(b.Read(&got), 3);
    EXPECT_EQ(Text(&UDPSTUNSocket::GetSourceAddr, b), "127.0.0.1:" + std::to_string(BoundPort(a)));
    EXPECT_EQ(b.Read(nullptr), -1);
}

TEST(ProbeSTUN, LevelAndLatency) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    Buffer host("127.0.0.1");
    Buffer port(std::to_string(server.port()).c_str());
    int level = -5, latency = -5;
    ASSERT_EQ(ProbeSTUN(&host, &port, &level, &latency), 1);
    EXPECT_EQ(level, 100);
    EXPECT_GE(latency, 0);

    // Ten requests answered twice each: every request counts once.
    server.setFault(FakeRelayServer::Fault::kEveryOtherTwice);
    ASSERT_EQ(ProbeSTUN(&host, &port, &level, &latency), 1);
    EXPECT_EQ(level, 50);

    Buffer empty;
    EXPECT_EQ(ProbeSTUN(&host, &port, nullptr, &latency), -1);
    EXPECT_EQ(ProbeSTUN(&host, &port, &level, nullptr), -1);
    EXPECT_EQ(ProbeSTUN(nullptr, &port, &level, &latency), -1);
    EXPECT_EQ(ProbeSTUN(&empty, &port, &level, &latency), -1);
}
