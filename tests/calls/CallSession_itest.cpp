// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "net/RemoteLog.h"
#include "net/StunDatagramSocket.h"
#include "net/UDPSTUNSocket.h"
#include "tests/calls/SessionFixture.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/LogCollector_support.h"

namespace {
namespace ZEL_TEST_FILE {

// Sessions on real UDP: coturn on 127.0.0.1/127.0.0.2 and the relay stand-in
// answer the binding and the allocation, and datagrams sent to the announced
// candidates must arrive. Time-outs still run on the fake clock.

namespace {

// Sends one datagram to ip:port from a fresh socket; true when the session's
// socket received it.
bool Reaches(UDPSTUNSocket& target, const Buffer& ip, const Buffer& port) {
    StunDatagramSocket from;
    Ipv4Endpoint to;
    if (from.Open() != 0 || !StunDatagramSocket::Resolve(ip.c_str(), port.c_str(), &to)) {
        return false;
    }
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    from.SendTo(to, hello, sizeof hello);
    Buffer got(64);
    target.timeoutUs = 2000000;
    return target.Read(&got) == 5 && std::string(got.c_str(), 5) == "hello";
}

}  // namespace

class CallSessionLive : public SessionFixture {};

TEST_F(CallSessionLive, AgainstCoturnTheLocalAndMappedCandidatesAreReachable) {
    PeerServer stun("coturn");
    ASSERT_TRUE(stun.ok()) << stun.error();
    std::string port = std::to_string(stun.port("stun_port"));
    connection.stunHost.AssignChars("127.0.0.1");
    connection.stunPort.AssignChars(port.c_str());
    connection.turnHost.AssignChars("");
    connection.turnPort.AssignChars("");
    auto session = MakeSession("888coturn");
    ASSERT_TRUE(session->HasUsableCandidates());
    ASSERT_EQ(session->rtp_socket->state, 2);
    VornixMYCandidate& own = *session->my_candidate;
    // The local candidate is the address used toward the server with the
    // socket's own port; on loopback the mapped address is the same.
    Ipv4Endpoint bound;
    ASSERT_TRUE(session->rtp_socket->sock.LocalAddress(&bound));
    EXPECT_STREQ(own.address.c_str(), "127.0.0.1");
    EXPECT_EQ(own.port.c_str(), std::to_string(bound.port));
    EXPECT_STREQ(own.stunAddress.c_str(), "127.0.0.1");
    EXPECT_EQ(own.relayAddress.length, 0);
    EXPECT_TRUE(Reaches(*session->rtp_socket, own.address, own.port));
    EXPECT_TRUE(Reaches(*session->rtp_socket, own.stunAddress, own.stunPort));

    // Accepted and never answered: the stun candidate goes out at 2.5 s and,
    // without a relay, stays.
    session->state = VornixSession::IncomingRinging;
    ASSERT_EQ(session->Accept(Buffer("PCMU")), 1);
    ASSERT_TRUE(clock.Run(6000));
    auto seen = CandidatesIn(listener.stanzas());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().type, "stun");
    EXPECT_EQ(seen.back().generation, "1");
}

TEST_F(CallSessionLive, ThroughTheRelayStandInTheRelayCandidateForwards) {
    auto session = MakeSession("888relay");
    ASSERT_TRUE(session->HasUsableCandidates());
    VornixMYCandidate& own = *session->my_candidate;
    ASSERT_STREQ(own.relayType.c_str(), "relay");
    EXPECT_EQ(own.relayPort.c_str(), std::to_string(relay.relayPort()));
    EXPECT_TRUE(Reaches(*session->rtp_socket, own.relayAddress, own.relayPort));
}

// A STUN server that does not answer (or a relay that does not) leaves the
// session usable on what it has: no step that needs the missing address.
TEST_F(CallSessionLive, SilentServersOnlyRemoveTheirStep) {
    FakeRelayServer silentServer;
    ASSERT_TRUE(silentServer.ok());
    silentServer.setFault(FakeRelayServer::Fault::kSilent);
    std::string silent = std::to_string(silentServer.port());
    std::string relayPort = std::to_string(relay.port());
    // Half a second per request, not the product's 2 s: the answering
    // server is on loopback.
    connection.stunAnswerWaitMs = 500;
    struct Case {
        const char* what;
        bool silentStun;
        const char* lastType;
        const char* lastGeneration;
    };
    const Case cases[] = {
        {"silent STUN port: local only, then relay", true, "relay", "1"},
        {"silent relay: local, then stun, no relay step", false, "stun", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connection.stunHost.AssignChars("127.0.0.1");
        connection.stunPort.AssignChars(c.silentStun ? silent.c_str() : relayPort.c_str());
        connection.turnHost.AssignChars("127.0.0.1");
        connection.turnPort.AssignChars(c.silentStun ? relayPort.c_str() : silent.c_str());
        size_t before = listener.stanzas().size();
        auto session = MakeSession("888silent");
        ASSERT_TRUE(session->HasUsableCandidates());
        EXPECT_TRUE(listener.named("ReleasedCall").empty());
        EXPECT_EQ(session->rtp_socket->state, c.silentStun ? 1 : 2);
        EXPECT_TRUE(Reaches(*session->rtp_socket, session->my_candidate->address,
                            session->my_candidate->port));
        session->state = VornixSession::IncomingRinging;
        ASSERT_EQ(session->Accept(Buffer("PCMU")), 1);
        ASSERT_TRUE(clock.Run(6000));
        auto stanzas = listener.stanzas();
        auto seen = CandidatesIn({stanzas.begin() + before, stanzas.end()});
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().type, c.lastType);
        EXPECT_EQ(seen.back().generation, c.lastGeneration);
        session.reset();
    }
}

// Every engine line of a call that switches its candidates twice reaches the
// collector, and none carries a candidate's username or password.
TEST(CallLog, NoCandidateCredentialInAnyLine) {
    LogCollector collector;
    FakeEngineClock clock;
    FakeMediaFactory media;
    FakeRelayServer relay;
    ASSERT_TRUE(relay.ok());
    SetEngineClock(&clock);
    SetMediaFactory(&media);
    {
        ZConnection connection(1);
        ASSERT_NE(connection.remoteLog(), nullptr);
        connection.remoteLog()->Open(&connection);
        std::string port = std::to_string(relay.port());
        connection.stunHost.AssignChars("127.0.0.1");
        connection.stunPort.AssignChars(port.c_str());
        connection.turnHost.AssignChars("127.0.0.1");
        connection.turnPort.AssignChars(port.c_str());
        RecordingListener listener(&connection);
        auto session = std::make_unique<VornixSession>(&listener, Buffer("888log"),
                                                       Buffer("me@example.org/phone"),
                                                       Buffer("peer@example.org/res"), 1);
        ASSERT_TRUE(clock.Settle()) << "the session's gathering did not end";
        session->state = VornixSession::IncomingRinging;
        ASSERT_EQ(session->VAccept(Buffer("PCMU"), Buffer("H263")), 1);
        ASSERT_TRUE(clock.Run(26000));
        session.reset();

        std::set<std::string> secrets;
        for (const auto& c : CandidatesIn(listener.stanzas())) {
            secrets.insert(c.username);
            secrets.insert(c.password);
        }
        EXPECT_GE(secrets.size(), 8u);  // INIT, AUDI, VIDE and PASS of both streams
        ASSERT_TRUE(collector.WaitFor("~VornixSession()"));
        const auto& lines = collector.Drain();
        bool switched = false;
        for (const std::string& line : lines) {
            EXPECT_NE(line.find("[vornix-wce]"), std::string::npos) << line;
            switched = switched || line.find("switched to relay") != std::string::npos;
            for (const std::string& secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
        EXPECT_TRUE(switched);
    }
    SetMediaFactory(nullptr);
    SetEngineClock(nullptr);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
