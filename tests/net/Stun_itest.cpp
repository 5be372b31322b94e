#include <gtest/gtest.h>

#include <string>

#include "net/StunDatagramSocket.h"
#include "net/StunMessage.h"
#include "net/StunProbe.h"
#include "net/StunText.h"
#include "net/UDPSTUNSocket.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/FakeRelayServer_support.h"

namespace {
namespace ZEL_TEST_FILE {

// The media socket and the probe against coturn, which answers classic
// binding requests with MAPPED-ADDRESS and CHANGED-ADDRESS (127.0.0.2 and
// its alternate port), and against ports where nothing answers.

namespace {

// A bound port that never answers, for as long as the object lives.
struct SilentPort {
    StunDatagramSocket sock;
    std::string port;
    SilentPort() {
        Ipv4Endpoint own;
        if (sock.Open() == 0 && sock.LocalAddress(&own)) {
            port = std::to_string(own.port);
        }
    }
};

// Each request waits this long for its answer in the tests of silence, not
// the product's 2 s: the answers of loopback take far less, even on a busy
// machine.
constexpr int kSilenceWaitMs = 500;

}  // namespace

TEST(StunLive, BindsAgainstRealServer) {
    PeerServer stun("coturn");
    ASSERT_TRUE(stun.ok()) << stun.error();
    std::string port = std::to_string(stun.port("stun_port"));
    RelayTestConnection connection(port, "");
    UDPSTUNSocket socket(connection.get());
    ASSERT_EQ(socket.state, 2);
    Ipv4Endpoint own;
    ASSERT_TRUE(socket.sock.LocalAddress(&own));
    Buffer ip, mappedPort;
    socket.GetMappedAddr(&ip, &mappedPort);
    EXPECT_STREQ(ip.c_str(), "127.0.0.1");
    EXPECT_EQ(mappedPort.c_str(), std::to_string(own.port));
    Buffer changedIp, changedPort;
    FormatStunAddress(socket.changedAddress, &changedIp, &changedPort);
    EXPECT_STREQ(changedIp.c_str(), "127.0.0.2");
    EXPECT_EQ(changedPort.c_str(), std::to_string(stun.port("stun_alt_port")));
}

TEST(StunLive, ProbesRealServerAndSilentPort) {
    PeerServer stun("coturn");
    ASSERT_TRUE(stun.ok()) << stun.error();
    Buffer host("127.0.0.1");
    Buffer port(std::to_string(stun.port("stun_port")).c_str());
    // The data connection's probe starts it and counts every datagram.
    RelayTestConnection connection(port.c_str(), port.c_str());
    ZConnection* counted = connection.get();
    int level = -5, latency = -5;
    ASSERT_EQ(counted->ProbeSTUN(CurrentNetwork(), &host, &port, &level, &latency), 1);
    EXPECT_EQ(level, 100);
    EXPECT_GE(latency, 0);
    EXPECT_EQ(connection.bearer().asked().size(), 1u);
    EXPECT_EQ(counted->txWireSinceReset.load(), 20 * STUNMessage::kHeaderLength);
    EXPECT_GE(counted->rxWireSinceReset.load(), 20 * 32);

    SilentPort silent;
    ASSERT_FALSE(silent.port.empty());
    Buffer silentPort(silent.port.c_str());
    EXPECT_EQ(ProbeSTUN(nullptr, &host, &silentPort, &level, &latency), 0);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(latency, -1);
}

TEST(StunLive, SilentServersLeaveTheSocketUnbound) {
    {
        SilentPort silent;
        ASSERT_FALSE(silent.port.empty());
        RelayTestConnection silentServers(silent.port, silent.port);
        silentServers.get()->stunAnswerWaitMs = kSilenceWaitMs;
        UDPSTUNSocket socket(silentServers.get());
        EXPECT_EQ(socket.state, 1);
        EXPECT_EQ(socket.ConnectTURN(), 0);
    }

    // The server answers but its alternate address does not.
    FakeRelayServer relay;
    ASSERT_TRUE(relay.ok());
    relay.setFault(FakeRelayServer::Fault::kSilentAlternate);
    RelayTestConnection relayServers(relay);
    relayServers.get()->stunAnswerWaitMs = kSilenceWaitMs;
    UDPSTUNSocket unbound(relayServers.get());
    EXPECT_EQ(unbound.state, 1);
    EXPECT_EQ(relay.requests(), 6);  // three to each address
    EXPECT_EQ(unbound.ConnectTURN(), 1);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
