/*
 * Exercises the data connection that the sockets rely on: bringing it up through a fake bearer,
 * counting its traffic, and sending its remote log to a collector on loopback. Most tests build
 * their own ZConnection, while those for the free functions go through the process-wide
 * TheZConnection. That object, the recheck flag, the current network and the log collector outlive
 * a test, so tests set them to a known state first or put them back afterwards. The counters come
 * in two sets, one restarted by a successful Start and one by ResetTrafficCounters.
 */
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/Endpoints.h"
#include "net/FakeDataBearer.h"
#include "net/RemoteLog.h"
#include "tests/net/LogCollector_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const std::string kPrefix = "<135> [vornix-wce] ";

// Puts TheZConnection (made if needed) into a known state: down, counters 0.
void ResetGlobalConnection() {
    CreateZConnection();
    TheZConnection->Invalidate();
    ConnectionRecheck.store(0);
    // Clears the since-reset counters only; the since-start ones keep their values until a Start
    // succeeds.
    ResetTrafficCounters();
}

}  // namespace

// Before any connection is made, the getters read zero and a reset makes none.
TEST(TrafficGetters, ReadZeroAndResetNothingBeforeTheConnectionExists) {
    // A connection an earlier test of this process made is set aside for this
    // one and put back after.
    ZConnection* const made = TheZConnection;
    TheZConnection = nullptr;
    ResetTrafficCounters();
    // These checks are EXPECT and not ASSERT on purpose: an early return would skip the last line
    // and leave the pointer null for later tests.
    EXPECT_EQ(nullptr, TheZConnection);
    EXPECT_EQ(0, WireBytesReceived());
    EXPECT_EQ(0, WireBytesSent());
    EXPECT_EQ(0, PayloadBytesReceived());
    EXPECT_EQ(0, PayloadBytesSent());
    TheZConnection = made;
}

class ZConnectionTest : public ::testing::Test {
  protected:
    FakeDataBearer bearer;
};

TEST_F(ZConnectionTest, StartBringsTheConnectionUpAndRestartsOnlyTheSinceStartCounters) {
    ZConnection connection(0);
    // Gives both counter sets values before Start: 10 wire bytes sent, then 20 payload bytes
    // received over TLS, which turns the received wire count into -1. Start must clear one set and
    // leave 10, 20 and -1 in the other.
    connection.CountTcpSent(10, false);
    connection.CountTcpReceived(20, true);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    EXPECT_EQ(1u, connection.established.load());
    EXPECT_EQ(0, connection.txWireSinceStart.load());
    EXPECT_EQ(0, connection.rxPayloadSinceStart.load());
    EXPECT_EQ(0, connection.rxWireSinceStart.load());
    EXPECT_EQ(10, connection.txWireSinceReset.load());
    EXPECT_EQ(20, connection.rxPayloadSinceReset.load());
    EXPECT_EQ(-1, connection.rxWireSinceReset.load());
    // The fake bearer numbers its handles from 1, so the held set shows which start a handle came
    // from.
    EXPECT_EQ(std::set<int64_t>{1}, bearer.held());
}

TEST_F(ZConnectionTest, ASecondStartDropsThePreviousConnectionFirstAndSaysSo) {
    LogCollector collector;
    ZConnection connection(1);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    // Handle 1 was given back and only 2 is held; a Start that forgot the old handle would leave
    // both here.
    EXPECT_EQ(std::set<int64_t>{2}, bearer.held());
    // The first start's own lines come before the log has a socket.
    EXPECT_EQ(kPrefix + "ZConnection::Start() Previous connection dropped: 1\n", collector.Next());
    EXPECT_EQ(kPrefix + "ZConnection::Start() Ok, handler = 2\n", collector.Next());
}

TEST_F(ZConnectionTest, AFailedStartLeavesTheConnectionDownAndTheCountersAlone) {
    ZConnection connection(0);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    // A non-zero count made after the good start shows that the failed one does not restart the
    // counters.
    connection.CountWireSent(5);
    bearer.up = false;
    EXPECT_EQ(-1, connection.Start(NetworkGuid()));
    EXPECT_EQ(0u, connection.established.load());
    EXPECT_EQ(5, connection.txWireSinceStart.load());
    // The old handle is released even though no new one could be had, so a failed Start leaves
    // nothing held.
    EXPECT_TRUE(bearer.held().empty());
}

TEST_F(ZConnectionTest, InvalidateKeepsTheHandleUntilTheNextStart) {
    ZConnection connection(0);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    // Only marks the connection as down. Handle 1 stays with the bearer until the next Start drops
    // it and takes handle 2.
    connection.Invalidate();
    EXPECT_EQ(0u, connection.established.load());
    EXPECT_EQ(std::set<int64_t>{1}, bearer.held());
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    EXPECT_EQ(std::set<int64_t>{2}, bearer.held());
}

TEST_F(ZConnectionTest, TrafficCountsOnTheWireOrAsPayloadWithTheWireUnknown) {
    // The order of these fields matters: the expected values in the table and the two sets read
    // back below are all filled in by position.
    struct Totals {
        int32_t txWire, txPayload, rxWire, rxPayload;
        bool operator==(const Totals&) const = default;
    };
    struct Case {
        const char* what;
        std::function<void(ZConnection&)> traffic;
        Totals expected;
    };
    // The flag of the CountTcp calls says whether the bytes went through TLS. If so, they count as
    // payload and the wire count becomes -1, for unknown. Plain bytes are simply added to what is
    // there, so 5 sent after TLS give -1 + 5 = 4, and 4 received give 3. With compression, the
    // wire and payload sizes are counted by separate calls.
    const Case cases[] = {
        {"plain TCP",
         [](ZConnection& c) { c.CountTcpSent(10, false), c.CountTcpReceived(7, false); },
         {10, 0, 7, 0}},
        {"TLS",
         [](ZConnection& c) { c.CountTcpSent(10, true), c.CountTcpReceived(7, true); },
         {-1, 10, -1, 7}},
        // Additions after TLS start from the unknown -1 like from any value.
        {"TLS then plain",
         [](ZConnection& c) {
             c.CountTcpSent(10, true), c.CountTcpSent(5, false), c.CountTcpReceived(3, true),
                 c.CountTcpReceived(4, false);
         },
         {4, 10, 3, 3}},
        {"UDP and HTTP",
         [](ZConnection& c) { c.CountWireSent(48), c.CountWireReceived(60); },
         {48, 0, 60, 0}},
        {"compressed write and read",
         [](ZConnection& c) {
             c.CountTcpSent(20, false), c.CountPayloadSent(100), c.CountTcpReceived(30, false),
                 c.CountPayloadReceived(200);
         },
         {20, 100, 30, 200}},
    };
    for (const Case& item : cases) {
        // A new connection for each case starts both counter sets at zero, and as neither Start
        // nor a reset follows, both must end with the same totals.
        ZConnection connection(0);
        item.traffic(connection);
        Totals sinceStart{connection.txWireSinceStart, connection.txPayloadSinceStart,
                          connection.rxWireSinceStart, connection.rxPayloadSinceStart};
        Totals sinceReset{connection.txWireSinceReset, connection.txPayloadSinceReset,
                          connection.rxWireSinceReset, connection.rxPayloadSinceReset};
        EXPECT_TRUE(sinceStart == item.expected) << item.what;
        EXPECT_TRUE(sinceReset == item.expected) << item.what;
    }
}

TEST_F(ZConnectionTest, EnsureDataConnectionTriesAgainAfterAFailure) {
    ResetGlobalConnection();
    bearer.up = false;
    EXPECT_EQ(-1, EnsureDataConnection());
    EXPECT_EQ(1, ConnectionRecheck.load());
    EXPECT_EQ(0u, TheZConnection->established.load());
    EXPECT_EQ(-1, EnsureDataConnection());
    // Both calls reached the bearer: a failure is not remembered as an answer, so each later call
    // tries again.
    EXPECT_EQ(2u, bearer.asked().size());

    bearer.up = true;
    EXPECT_EQ(0, EnsureDataConnection());
    EXPECT_EQ(0, ConnectionRecheck.load());
    EXPECT_EQ(1u, TheZConnection->established.load());
    EXPECT_EQ(3u, bearer.asked().size());
}

TEST_F(ZConnectionTest, EnsureDataConnectionChecksAnUpConnectionOnlyWhenAskedTo) {
    ResetGlobalConnection();
    ASSERT_EQ(0, EnsureDataConnection());
    ASSERT_EQ(0, EnsureDataConnection());
    // The second call found the connection up with no recheck wanted, and returned 0 without
    // asking the bearer.
    EXPECT_EQ(1u, bearer.asked().size());
    ConnectionRecheck.store(1);
    ASSERT_EQ(0, EnsureDataConnection());
    // With the flag set, even a connection that is up goes to the bearer again, and success clears
    // the flag.
    EXPECT_EQ(2u, bearer.asked().size());
    EXPECT_EQ(0, ConnectionRecheck.load());
}

TEST_F(ZConnectionTest, TheConnectivityTestStartsTheCurrentNetwork) {
    ResetGlobalConnection();
    const NetworkGuid wifi(0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8});
    SetCurrentNetwork(wifi);
    EXPECT_EQ(0, RunConnectivityTest());
    // Put back before the checks below, as a failing ASSERT would return and leave this network
    // current for later tests.
    SetCurrentNetwork(NetworkGuid());
    ASSERT_FALSE(bearer.asked().empty());
    EXPECT_EQ(wifi, bearer.asked().back());
    bearer.up = false;
    EXPECT_EQ(-1, RunConnectivityTest());
}

TEST_F(ZConnectionTest, TheGettersShowTheSinceResetCountersOfTheProgramsConnection) {
    ResetGlobalConnection();
    TheZConnection->CountTcpSent(100, false);
    // Received over TLS, so the 50 bytes show as payload and the received wire count reads -1.
    TheZConnection->CountTcpReceived(50, true);
    EXPECT_EQ(100, WireBytesSent());
    EXPECT_EQ(-1, WireBytesReceived());
    EXPECT_EQ(50, PayloadBytesReceived());
    ResetTrafficCounters();
    EXPECT_EQ(0, WireBytesSent());
    EXPECT_EQ(0, WireBytesReceived());
    // The reset leaves the since-start set alone, so the 100 bytes sent before it are still there.
    EXPECT_EQ(100, TheZConnection->txWireSinceStart.load());
    TheZConnection->CountTcpSent(8, true);
    EXPECT_EQ(-1, WireBytesSent());
    EXPECT_EQ(8, PayloadBytesSent());
    // An HTTP request's body, then a block of its response.
    ResetTrafficCounters();
    // Sent bytes come first, received bytes second.
    CountWireTraffic(120, 0);
    CountWireTraffic(0, 4096);
    EXPECT_EQ(120, WireBytesSent());
    EXPECT_EQ(4096, WireBytesReceived());
}

TEST_F(ZConnectionTest, TheProgramsConnectionGetsTheDefaultRelayServers) {
    // Made once per process, maybe by an earlier test: the configured hosts.
    CreateZConnection();
    // Guards the comparisons below, which would also hold if the configured host and the
    // connection's were both empty.
    EXPECT_GT(TheZConnection->stunHost.length, 0);
    EXPECT_EQ(Endpoints::Get("DefaultStunHost").toUtf8Bytes(), TheZConnection->stunHost.c_str());
    EXPECT_STREQ("19222", TheZConnection->stunPort.c_str());
    EXPECT_EQ(Endpoints::Get("DefaultTurnHost").toUtf8Bytes(), TheZConnection->turnHost.c_str());
    EXPECT_STREQ("19222", TheZConnection->turnPort.c_str());
}

TEST_F(ZConnectionTest, RemoteLogGoesToTheConfiguredCollectorUnlessOneIsSet) {
    Endpoints::Set("RemoteLogHost", "log.test");
    // An empty collector host means that the host from Endpoints is used, with the port given
    // here.
    SetRemoteLogCollector("", "514");
    {
        ZConnection configured(1);
        EXPECT_STREQ("log.test", configured.remoteLog()->host.c_str());
        EXPECT_STREQ("514", configured.remoteLog()->port.c_str());
    }
    SetRemoteLogCollector("127.0.0.1", "5140");
    ZConnection set(1);
    EXPECT_STREQ("127.0.0.1", set.remoteLog()->host.c_str());
    EXPECT_STREQ("5140", set.remoteLog()->port.c_str());
    // Restores the process-wide collector and endpoints, so that later tests do not log to this
    // test's addresses.
    SetRemoteLogCollector("", "514");
    Endpoints::Reload();
}

TEST_F(ZConnectionTest, RemoteLogDropsLinesUntilTheFirstStart) {
    LogCollector collector;
    ZConnection connection(1);
    connection.Log("ZConnection test early %d\n", 1);
    EXPECT_FALSE(connection.remoteLog()->HasSocket());
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    connection.Log("ZConnection test late %d\n", 2);
    EXPECT_EQ(kPrefix + "ZConnection test late 2\n", collector.Next());
    // One datagram in all: the early line was dropped, not kept back and sent once Start had given
    // the log a socket.
    EXPECT_TRUE(collector.Drain().size() == 1);
}

TEST_F(ZConnectionTest, RemoteLogCutsLongLinesToOneDatagramAndCountsThem) {
    LogCollector collector;
    ZConnection connection(1);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    std::string longText(5000, 'x');
    connection.Log("%s", longText.c_str());
    std::string line = collector.Next();
    // The limit covers the prefix as well, so the text gets kLineSize - 1 less the prefix's
    // length. The cut line has no newline, as none was in the text.
    ASSERT_EQ(static_cast<size_t>(RemoteLog::kLineSize - 1), line.size());
    EXPECT_EQ(kPrefix + std::string(RemoteLog::kLineSize - 1 - kPrefix.size(), 'x'), line);
    // Log lines are traffic too. Start set this counter to zero, so it holds exactly the one line
    // sent since.
    EXPECT_EQ(RemoteLog::kLineSize - 1, connection.txWireSinceStart.load());
}

TEST_F(ZConnectionTest, WithoutRemoteLoggingNothingIsSent) {
    LogCollector collector;
    ZConnection connection(0);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    // A second start is the case that logs a dropped connection when logging is on, so it is the
    // one to try with logging off.
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    connection.Log("not sent %d\n", 3);
    // With 0 given to the constructor there is no log object at all, and Log must cope with that.
    EXPECT_EQ(nullptr, connection.remoteLog());
    EXPECT_TRUE(collector.Drain().empty());
    EXPECT_EQ(0, connection.txWireSinceStart.load());
}

// Writers on several threads while the log's socket is replaced: every line
// arrives whole, as its own datagram.
TEST_F(ZConnectionTest, RemoteLogLinesFromManyThreadsStayWhole) {
    LogCollector collector;
    ZConnection connection(1);
    ASSERT_EQ(0, connection.Start(NetworkGuid()));
    constexpr int kThreads = 4;
    constexpr int kLines = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&connection, t] {
            for (int i = 0; i < kLines; ++i) {
                // Each writer repeats its own letter, 'a' to 'd', so a line mixed from two writers
                // would show.
                connection.Log("writer %d line %d %s\n", t, i, std::string(100, 'a' + t).c_str());
            }
        });
    }
    // Each Start replaces the log's socket while the writers are busy, and a line must neither be
    // lost nor go to a closed socket.
    for (int i = 0; i < 5; ++i) {
        connection.Start(NetworkGuid());
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    int whole = 0;
    for (const std::string& line : collector.Drain()) {
        if (line.find("writer ") == std::string::npos) {
            continue;  // the restarts' own lines
        }
        // "writer " is 7 characters, so the thread's digit stands 7 past the prefix. This holds
        // for up to ten threads.
        int t = line[kPrefix.size() + 7] - '0';
        // The last 101 characters are the writer's 100 letters and the newline, so a line cut
        // short fails here as well.
        EXPECT_EQ(std::string(100, 'a' + t) + "\n", line.substr(line.size() - 101)) << line;
        ++whole;
    }
    // All 4 * 25 = 100 lines must arrive, so a line dropped during a restart fails the test even
    // if the others are whole.
    EXPECT_EQ(kThreads * kLines, whole);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
