/*
 * These tests drive a media socket through its life against a relay server on loopback: the
 * constructor brings up the data connection and asks the server for the socket's outside address,
 * ConnectTURN() then obtains a relay address, and datagrams flow to a peer set by SetPeer(). The
 * state field tells how far construction came: 0 without a connection or server address, 1 when
 * the binding failed, 2 when it succeeded. Traffic is checked through the counters of the
 * connection that the sockets share. The probe's timing is tested apart, on a fake socket whose
 * clock moves without real waiting.
 */
#include "net/UDPSTUNSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>

#include "net/FakeDatagramSocket.h"
#include "net/StunDatagramSocket.h"
#include "net/StunProbe.h"
#include "net/TurnAllocate.h"
#include "tests/net/FakeRelayServer_support.h"

namespace {
namespace ZEL_TEST_FILE {

// The media socket and the probe against the relay stand-in on loopback, and
// the probe's time rules on a fake socket and clock. The cases that wait out
// time-outs on a real socket are integration tests (Stun_itest.cpp).

namespace {

std::string Text(void (UDPSTUNSocket::*getter)(Buffer*, Buffer*) const,
                 const UDPSTUNSocket& socket) {
    Buffer ip, port;
    (socket.*getter)(&ip, &port);
    EXPECT_GE(ip.capacity, 16);
    EXPECT_GE(port.capacity, 6);
    return std::string(ip.c_str()) + ":" + port.c_str();
}

// Asks the system for the port, so that expected values do not come from the address fields under
// test.
int BoundPort(const UDPSTUNSocket& socket) {
    Ipv4Endpoint own;
    EXPECT_TRUE(socket.sock.LocalAddress(&own));
    return own.port;
}

}  // namespace

TEST(UDPSTUNSocket, BindsAndReportsAddresses) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    RelayTestConnection connection(server);
    // Both settings expect the same results: an extra answer that does not belong to the request
    // must not change the addresses.
    for (auto fault : {FakeRelayServer::Fault::kNone, FakeRelayServer::Fault::kForgedFirst}) {
        server.setFault(fault);
        UDPSTUNSocket socket(connection.get());
        ASSERT_EQ(socket.state, 2) << static_cast<int>(fault);
        // No address translation lies between the socket and a server on loopback, so the mapped
        // address is the bound one.
        std::string mapped = "127.0.0.1:" + std::to_string(BoundPort(socket));
        EXPECT_EQ(Text(&UDPSTUNSocket::GetMappedAddr, socket), mapped);
        EXPECT_EQ(socket.changedAddress.port, server.altPort());
        // Four bytes are too few for either text, so this also checks that a buffer which is
        // already allocated gets enlarged.
        Buffer ip(4), port(4);
        socket.GetLocalAddr(&ip, &port);
        EXPECT_EQ(port.c_str(), std::to_string(BoundPort(socket)));
        EXPECT_EQ(ip.c_str(), OwnAddressTowardLoopback());
    }
}

// On a machine whose host name resolves to nothing, the local address is the
// route's source toward the STUN server, not 0.0.0.0. The name is changed in a
// host-name namespace of this thread's own, which needs root.
TEST(UDPSTUNSocket, LocalAddressWithoutAHostNameIsTheRoutesSource) {
    // The descriptor must be taken before unshare(), because afterwards the same path refers to
    // the new namespace and there would be no way back.
    const int oldUts = open("/proc/self/ns/uts", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldUts, 0);
    // unshare() moves the calling thread alone, so the socket has to be constructed on this thread
    // to see the changed name.
    if (unshare(CLONE_NEWUTS) != 0) {
        close(oldUts);
        GTEST_SKIP() << "no host-name namespace of its own (" << std::strerror(errno)
                     << "): run as root";
    }
    // The top-level name invalid is reserved and never resolves, so the lookup of the host's own
    // name fails wherever the test runs.
    const std::string name = "zel-unnamed-host.invalid";
    ASSERT_EQ(0, sethostname(name.c_str(), name.size()));
    {
        FakeRelayServer server;
        ASSERT_TRUE(server.ok());
        RelayTestConnection connection(server);
        UDPSTUNSocket socket(connection.get());
        EXPECT_EQ(socket.state, 2);
        EXPECT_EQ(Text(&UDPSTUNSocket::GetLocalAddr, socket),
                  "127.0.0.1:" + std::to_string(BoundPort(socket)));
    }
    // Returns the thread to its old namespace, so that later tests on it see the real host name.
    EXPECT_EQ(0, setns(oldUts, CLONE_NEWUTS)) << std::strerror(errno);
    close(oldUts);
}

TEST(UDPSTUNSocket, DatagramsCountInTheDataConnectionWhichComesUpFirst) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    RelayTestConnection connection(server);
    ZConnection* counted = connection.get();

    // No data connection: nothing is sent.
    connection.bearer().up = false;
    UDPSTUNSocket down(counted);
    EXPECT_EQ(down.state, 0);
    EXPECT_EQ(server.requests(), 0);
    // The bearer was asked once and refused, so the server saw no request: the connection comes
    // before the first datagram.
    EXPECT_EQ(connection.bearer().asked().size(), 1u);

    connection.bearer().up = true;
    UDPSTUNSocket socket(counted);
    ASSERT_EQ(socket.state, 2);
    EXPECT_EQ(counted->established.load(), 1u);
    // Two binding requests of a bare header; two answers with addresses.
    EXPECT_EQ(counted->txWireSinceReset.load(), 2 * STUNMessage::kHeaderLength);
    int received = counted->rxWireSinceReset.load();
    // An answer is at least 32 bytes: the 20-byte header and one IPv4 address attribute, with 4
    // bytes of its own header and 8 of value.
    EXPECT_GE(received, 2 * 32);

    ASSERT_EQ(socket.ConnectTURN(), 1);
    int sent = counted->txWireSinceReset.load();
    // What was sent beyond the two binding requests is exactly one allocate request, so nothing
    // was repeated.
    EXPECT_EQ(sent - 2 * STUNMessage::kHeaderLength, TurnAllocateRequest().length());
    EXPECT_GE(counted->rxWireSinceReset.load(), received + 32);

    ASSERT_TRUE(
        socket.SetPeer(Buffer("127.0.0.1"), Buffer(std::to_string(server.altPort()).c_str())));
    Buffer ping("abc");
    ASSERT_EQ(socket.Write(&ping), 3);
    EXPECT_EQ(counted->txWireSinceReset.load(), sent + 3);
    // The two counters agree because nothing has reset the first one since the connection started.
    EXPECT_EQ(counted->txWireSinceStart.load(), sent + 3);
}

TEST(UDPSTUNSocket, LocalPairCarriesTheMappedPort) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    server.setFault(FakeRelayServer::Fault::kNatPort);
    RelayTestConnection connection(server);
    UDPSTUNSocket socket(connection.get());
    ASSERT_EQ(socket.state, 2);
    // The server reports a port 1000 above the real one, and the cast wraps as a 16-bit port does:
    // 65000 + 1000 = 66000 becomes 464.
    std::string natPort = std::to_string(static_cast<uint16_t>(BoundPort(socket) + 1000));
    EXPECT_EQ(Text(&UDPSTUNSocket::GetMappedAddr, socket), "127.0.0.1:" + natPort);
    Buffer ip, port;
    socket.GetLocalAddr(&ip, &port);
    EXPECT_EQ(port.c_str(), natPort);
}

TEST(UDPSTUNSocket, BindingFailsOnAnswersWithoutBothAddresses) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    RelayTestConnection connection(server);
    for (auto fault :
         {FakeRelayServer::Fault::kShortAnswer, FakeRelayServer::Fault::kNoChangedAddress}) {
        server.setFault(fault);
        // The server is shared by both rounds, so its requests are counted from here.
        int before = server.requests();
        UDPSTUNSocket socket(connection.get());
        EXPECT_EQ(socket.state, 1) << static_cast<int>(fault);
        // One answer settles it: no further attempts.
        EXPECT_EQ(server.requests() - before, 1) << static_cast<int>(fault);
    }
}

TEST(UDPSTUNSocket, UnresolvableServerLeavesStateZero) {
    RelayTestConnection unnamed("3478", "");
    unnamed.get()->stunHost.AssignChars("");
    UDPSTUNSocket socket(unnamed.get());
    EXPECT_EQ(socket.state, 0);
    // Ports end at 65535, so this number is refused while the server's address is being formed.
    RelayTestConnection badPort("70000", "");
    UDPSTUNSocket second(badPort.get());
    EXPECT_EQ(second.state, 0);
    // Without a server address the allocation fails at once with 0.
    EXPECT_EQ(second.ConnectTURN(), 0);
}

TEST(UDPSTUNSocket, AllocatesRelayAndReceivesThroughIt) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    server.setFault(FakeRelayServer::Fault::kForgedFirst);
    RelayTestConnection connection(server);
    UDPSTUNSocket socket(connection.get());
    ASSERT_EQ(socket.state, 2);
    ASSERT_EQ(socket.ConnectTURN(), 1);
    // One allocation is made, although an answer that does not belong to the request came first.
    EXPECT_EQ(server.allocations(), 1);
    std::string relay = "127.0.0.1:" + std::to_string(server.relayPort());
    EXPECT_EQ(Text(&UDPSTUNSocket::GetRelayAddr, socket), relay);

    // A peer sends to the relayed address; the datagram arrives from the relay.
    StunDatagramSocket other;
    ASSERT_EQ(other.Open(), 0);
    const uint8_t hello[] = {'h', 'i'};
    ASSERT_EQ(other.SendTo(socket.relayAddress, hello, 2), 2);
    Buffer got(16);
    // Five seconds, in microseconds. This is just the upper bound of the wait; the read returns
    // when the datagram arrives.
    socket.timeoutUs = 5000000;
    ASSERT_EQ(socket.Read(&got), 2);
    EXPECT_EQ(got.length, 2);
    EXPECT_EQ(got.data[0], 'h');
    // The relay forwards the datagram, so the source is the relay's address and not that of the
    // socket which sent it.
    EXPECT_EQ(Text(&UDPSTUNSocket::GetSourceAddr, socket), relay);

    server.setFault(FakeRelayServer::Fault::kShortAnswer);
    // A new allocation on a socket that already holds one still reports its own failure.
    EXPECT_EQ(socket.ConnectTURN(), 0);
}

TEST(UDPSTUNSocket, WritesToPeer) {
    FakeRelayServer server;
    ASSERT_TRUE(server.ok());
    RelayTestConnection connection(server);
    UDPSTUNSocket a(connection.get());
    UDPSTUNSocket b(connection.get());
    ASSERT_EQ(b.state, 2);
    // The peer must be a numeric address: even localhost is refused, while UDPSocket accepts that
    // name.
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

// The two results and a host with text are required. The -1 for a bad call differs from the 0 that
// ProbeStunServer() returns when nothing answered.
TEST(ProbeSTUN, RefusesMissingArguments) {
    Buffer host("127.0.0.1");
    Buffer port("3478");
    Buffer empty;
    int level = -5, latency = -5;
    EXPECT_EQ(ProbeSTUN(nullptr, &host, &port, nullptr, &latency), -1);
    EXPECT_EQ(ProbeSTUN(nullptr, &host, &port, &level, nullptr), -1);
    EXPECT_EQ(ProbeSTUN(nullptr, nullptr, &port, &level, &latency), -1);
    EXPECT_EQ(ProbeSTUN(nullptr, &empty, &port, &level, &latency), -1);
}

namespace {

// A binding answer to request: its response type and transaction id.
std::vector<uint8_t> AnswerTo(const std::vector<uint8_t>& request) {
    // The copied header keeps the transaction id, by which the probe matches an answer to its
    // ping. Its length field also stays right, because a ping is a bare header with no attributes.
    std::vector<uint8_t> answer(request.begin(), request.begin() + STUNMessage::kHeaderLength);
    answer[0] = static_cast<uint8_t>(kStunBindingResponse >> 8);
    answer[1] = static_cast<uint8_t>(kStunBindingResponse & 0xFF);
    return answer;
}

Ipv4Endpoint Server() {
    return Ipv4Endpoint{0x7F000001, 3478};
}

}  // namespace

TEST(ProbeSTUN, LevelAndLatencyOnTheClock) {
    // The pings go 30 ms apart; the reading then waits 3 s for each answer.
    // The round trip runs to the moment an answer is read, so answers that
    // came during the pings count from when the reading begins (600 ms).
    struct Case {
        const char* what;
        int step;    // every step-th ping is answered (0: none)
        int copies;  // of each answer
        int delayMs;
        int level;
        int latency;
        int returnsAtMs;
    };
    // Pings leave at 0, 30 and so on to 570, 285 on average, so answers read at 600 give 600 - 285
    // = 315. With every other ping the average is 270, which gives 330. Each answered ping of the
    // 20 adds 5 to the level. An answer at 3599 falls just inside the wait from 600 to 3600, and
    // the next wait then runs out at 6599.
    const Case cases[] = {
        {"every ping at once", 1, 1, 0, 100, 600 - 285, 600},
        // An answer counts once per request, however often it comes.
        {"every other ping twice", 2, 2, 0, 50, 600 - 270, 600},
        {"the first ping just in time", 20, 1, 3599, 5, 3599, 3599 + 3000},
        {"the first ping too late", 20, 1, 3600, 0, -1, 3600},
        {"no answer", 0, 0, 0, 0, -1, 3600},
    };
    for (const Case& c : cases) {
        // The clock does not start at zero, so a time taken as absolute where a difference is
        // meant would show.
        FakeClock clock(1000);
        RelayTestConnection connection("3478", "3478");
        FakeDatagramSocket sock(clock, connection.get());
        ASSERT_EQ(sock.Open(), 0);
        sock.answer = [&](const FakeDatagramSocket::Datagram& sent) {
            // The ping is already in the sent list when this callback runs, so the last index is
            // its own number, from 0 to 19.
            size_t index = sock.sent().size() - 1;
            // The test for a step above zero comes first, as it guards the remainder against
            // division by zero.
            for (int k = 0; c.step > 0 && index % c.step == 0 && k < c.copies; ++k) {
                sock.Deliver(sent.atMs + c.delayMs, sent.peer, AnswerTo(sent.bytes));
            }
        };
        // The odd starting values show that both results are written even when no answer comes, as
        // 0 and -1.
        int level = -5, latency = -5;
        EXPECT_EQ(ProbeStunServer(sock, Server(), &level, &latency), c.level > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(level, c.level) << c.what;
        EXPECT_EQ(latency, c.latency) << c.what;
        EXPECT_EQ(clock.nowMs() - 1000, c.returnsAtMs) << c.what;
        ASSERT_EQ(sock.sent().size(), 20u) << c.what;
        for (size_t i = 0; i < sock.sent().size(); ++i) {
            EXPECT_EQ(sock.sent()[i].atMs - 1000, static_cast<std::int64_t>(30 * i)) << c.what;
        }
        // Every ping and every answer read counts on the wire.
        int answersRead = c.level / 5 * std::max(c.copies, 1);
        EXPECT_EQ(connection.get()->txWireSinceReset.load(), 20 * STUNMessage::kHeaderLength)
            << c.what;
        EXPECT_EQ(connection.get()->rxWireSinceReset.load(),
                  answersRead * STUNMessage::kHeaderLength)
            << c.what;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
