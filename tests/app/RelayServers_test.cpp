// support: foundation/TempFolder
#include "app/RelayServers.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/Base64.h"
#include "foundation/FakeClock.h"
#include "net/NetText.h"
#include "net/ZConnection.h"
#include "tests/foundation/BoundedWait.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Probe times are stored in these seconds as 32-bit numbers, which this value still fits;
// FakeClock takes milliseconds, hence the factor 1000 where a clock is made.
constexpr std::int64_t kNow = 1800000000;  // Unix seconds of the fake clock

String B64(const char* text) {
    return Base64EncodeText(String(text));
}

// The reply is a command word and four Base64 lists, parted by single blanks. An empty list still
// keeps its place, so the lists after it are not shifted.
String Answer(const char* urls, const char* xmpp, const char* stun, const char* turn) {
    return "setmobile_response " + B64(urls) + " " + B64(xmpp) + " " + B64(stun) + " " + B64(turn);
}

// Each pair ends in a blank, so expected texts do too, and an empty list gives an empty text.
std::string Pairs(const std::vector<HostPort>& pairs) {
    std::string out;
    for (const HostPort& pair : pairs) {
        out += (pair.host + ":" + pair.port + " ").toUtf8Bytes();
    }
    return out;
}

// A record prints as host;port;probe time;level;latency, the form the cache files use as well.
std::string Records(const std::vector<ServerRecord>& records) {
    std::string out;
    for (const ServerRecord& record : records) {
        out += FormatServerRecordLine(record).toUtf8Bytes() + " ";
    }
    return out;
}

// The port is fixed, as the fixture's measurements are looked up by host alone.
ServerRecord Record(const char* host, std::int32_t probeTime, int level, int latency) {
    return ServerRecord{String(host), String("3478"), probeTime, level, latency};
}

// The relay servers over a store in a fresh folder, a connection of their
// own and a measurement that answers from a table by host and counts its
// calls; the clock stands at kNow.
class Relays : public testing::Test {
  protected:
    // The defaults describe a server that answers in full. A result of 0 or below counts as no
    // answer, whatever level and latency say.
    struct Measured {
        int result = 1;
        int level = 100;
        int latency = 50;
    };

    // The connection is handed over by a function, so a test can take it away later through
    // withConnection. The "old-" texts put into it show afterwards whether a pass replaced its
    // servers.
    Relays()
        : cache(folder.path()),
          relays(
              cache, [this] { return withConnection ? &connection : nullptr; },
              [this](ZConnection*, const String& host, const String&, int* level, int* latency) {
                  // The measurement runs on the probe's thread after setRelayServers() but on the
                  // test's own thread in probeRelayServers(), so the table and the call list are
                  // guarded.
                  std::lock_guard<std::mutex> hold(lock);
                  measured.push_back(host.toUtf8Bytes());
                  // The hook runs with the lock held and before the result is returned. It must
                  // not take the lock itself, as std::mutex is not recursive.
                  if (afterMeasure) {
                      afterMeasure();
                  }
                  // A host missing from the table is entered with the default answer, so tests
                  // list only the servers that behave differently.
                  const Measured answer = answers[host.toUtf8Bytes()];
                  *level = answer.level;
                  *latency = answer.latency;
                  return answer.result;
              },
              clock) {
        connection.stunHost.AssignChars("old-stun");
        connection.stunPort.AssignChars("1");
        connection.turnHost.AssignChars("old-turn");
        connection.turnPort.AssignChars("2");
    }

    // Reads the buffers without a lock, so call it only once no pass is running: after
    // waitForProbe() or a finished probeRelayServers().
    std::string stunText() {
        return BufferText(connection.stunHost) + ":" + BufferText(connection.stunPort);
    }
    std::string turnText() {
        return BufferText(connection.turnHost) + ":" + BufferText(connection.turnPort);
    }

    TempFolder folder;
    ServerCache cache;
    FakeClock clock{kNow * 1000};
    ZConnection connection{0};
    bool withConnection = true;
    std::mutex lock;
    std::map<std::string, Measured> answers;  // lock
    std::vector<std::string> measured;        // lock
    std::function<void()> afterMeasure;       // lock
    // Declared last and so destroyed first: its callbacks use the members above, which must
    // outlive a probe still running.
    RelayServers relays;
};

TEST(ServiceServerLists, ReadFromTheAnswer) {
    // In the third case only "h:1" is left of the XMPP entries: ":5" has no host, "nocolon" no
    // colon and "x:" no port.
    const struct {
        String reply;
        bool read;
        const char* urls;
        const char* xmpp;
        const char* stun;
    } cases[] = {
        {Answer("https://a/x http://b/y", "10.0.0.1:5222 10.0.0.2:443", "s1:3478", "t1:3478"), true,
         "https://a/x http://b/y ", "10.0.0.1:5222 10.0.0.2:443 ", "s1:3478 "},
        // Fewer than five pieces: nothing is read.
        {"setmobile_response " + B64("u") + " " + B64("h:1") + " " + B64("s:1"), false, "", "", ""},
        // Entries without a host or a port, and blanks around entries.
        {Answer("", "  h:1  :5 nocolon x: ", "s:1:2", "t:1"), true, "", "h:1 ", "s:1:2 "},
        // Undecodable Base64 decodes to nothing usable.
        {"r !!!! ???? **** ....", true, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toUtf8Bytes());
        ServiceServerLists lists;
        // The result tells only whether the five pieces were there. The undecodable reply has
        // them, so it returns true with empty lists.
        ASSERT_EQ(ReadServiceServerLists(c.reply, lists), c.read);
        std::string urls;
        for (const String& url : lists.urls) {
            urls += url.toUtf8Bytes() + " ";
        }
        EXPECT_EQ(urls, c.urls);
        EXPECT_EQ(Pairs(lists.xmpp), c.xmpp);
        EXPECT_EQ(Pairs(lists.stun), c.stun);
    }
}

TEST(RelayOrder, BestFirst) {
    const struct {
        std::vector<ServerRecord> list;
        const char* first;
    } cases[] = {
        // The level dominates the latency.
        {{Record("a", 1, 100, 300), Record("b", 1, 95, 20)}, "a"},
        {{Record("a", 1, 100, 50), Record("b", 1, 100, 40)}, "b"},
        // Equal measurements: the later place wins.
        {{Record("a", 1, 100, 40), Record("b", 1, 100, 40)}, "b"},
        // No answer sorts behind any answer.
        {{Record("a", 1, 1, 9998), Record("b", 1, 0, 9999)}, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrderRelaysByScore(c.list).front().host, String(c.first)) << Records(c.list);
    }
    // A list longer than a thousand keeps its order by place among equals.
    std::vector<ServerRecord> many(1500, Record("x", 1, 50, 100));
    // Among 1500 equal records the order is reversed: index 1499 comes to place 0, and index 1200
    // to 1499 - 1200 = 299.
    many[1200].host = "late";
    many[1499].host = "last";
    EXPECT_EQ(OrderRelaysByScore(many)[0].host, String("last"));
    EXPECT_EQ(OrderRelaysByScore(many)[299].host, String("late"));
}

TEST_F(Relays, AnswerStoresTheFourListsAndProbes) {
    relays.setRelayServers(Answer("https://pages.example/servers.html",
                                  "10.0.0.1:5222 10.0.0.2:5223", "s1:3478 s2:3479",
                                  "s2:3479 t1:3478"));
    // The probe runs in the background; the files and the connection are compared only after it
    // has ended.
    relays.waitForProbe();
    EXPECT_EQ(folder.read("url.txt"), "https://pages.example/servers.html\r\n");
    EXPECT_EQ(folder.read("ip.txt"), "#date=1800000000\r\n10.0.0.1:5222\r\n10.0.0.2:5223\r\n");
    // Every server answers equally: the later place wins, and s2 is measured
    // once although it is in both lists.
    EXPECT_EQ(folder.read("stun.txt"),
              "s2;3479;1800000000;100;50\r\ns1;3478;1800000000;100;50\r\n");
    EXPECT_EQ(folder.read("turn.txt"),
              "t1;3478;1800000000;100;50\r\ns2;3479;1800000000;100;50\r\n");
    // The STUN list is measured first, in the order of the answer; the TURN list then adds only
    // t1.
    EXPECT_EQ(measured, (std::vector<std::string>{"s1", "s2", "t1"}));
    EXPECT_EQ(stunText(), "s2:3479");
    EXPECT_EQ(turnText(), "t1:3478");
}

TEST_F(Relays, ShortOrEmptyAnswerChangesNothing) {
    folder.write("url.txt", "https://kept/\r\n");
    cache.loadUrlCache();
    // This reply has four pieces, one too few, so even its valid page address is not taken over.
    relays.setRelayServers("setmobile_response " + B64("https://new/") + " x y");
    // Here all five pieces are present but the lists are empty, and an empty list does not replace
    // a stored one.
    relays.setRelayServers(Answer("", "", "", ""));
    relays.waitForProbe();
    EXPECT_EQ(folder.read("url.txt"), "https://kept/\r\n");
    EXPECT_EQ(folder.read("ip.txt"), "");
    EXPECT_EQ(folder.read("stun.txt"), "");
    EXPECT_TRUE(measured.empty());
    EXPECT_EQ(stunText(), "old-stun:1");
}

TEST_F(Relays, StaleMeasurementsAreTakenAgain) {
    // A stored measurement is kept up to and including 14400 seconds of age. It is taken again
    // when older, when dated in the future, when a pass is forced, or, as in the fourth case, when
    // the level is 0.
    const struct {
        const char* why;
        std::int64_t age;  // seconds before now of the stored probe
        int level;
        bool force;
        bool measured;
    } cases[] = {
        {"three hours old with answers", 3 * 3600, 80, false, false},
        {"exactly four hours old", 14400, 80, false, false},
        {"a second past four hours", 14401, 80, false, true},
        {"three hours old, never answered", 3 * 3600, 0, false, true},
        {"probed in the future: the clock went back", -60, 80, false, true},
        {"fresh, but forced", 0, 100, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        measured.clear();
        const auto stored = static_cast<std::int32_t>(kNow - c.age);
        // The stored latency of 77 differs from the table's default of 50, so the value read back
        // shows which measurement survived.
        cache.saveRelayCache(true, {ServerRecord{"s", "1", stored, c.level, 77}});
        // With the TURN list empty, the number of measurements depends on the one STUN record
        // alone.
        cache.saveRelayCache(false, {});
        ASSERT_TRUE(relays.probeRelayServers(c.force));
        EXPECT_EQ(measured.size(), c.measured ? 1u : 0u);
        const ServerRecord after = cache.relayList(true).front();
        EXPECT_EQ(after.probeTime, c.measured ? kNow : stored);
        EXPECT_EQ(after.latencyMs, c.measured ? 50 : 77);
    }
}

TEST_F(Relays, MeasurementsAreClampedAndFailuresSortLast) {
    // Levels are capped at 100. A latency that is negative or above 9999 becomes 9999, and a
    // failed result discards its own figures: "gone" reports 90 and 20 but is stored as 0 and
    // 9999.
    answers["wild"] = {1, 150, -5};
    answers["slow"] = {1, 40, 12000};
    answers["gone"] = {-1, 90, 20};
    answers["mute"] = {0, 0, -1};
    // Probe time 0 is far older than four hours, so the unforced pass measures all four. "mute"
    // and "gone" end up equal, and the later place, "mute", goes first.
    cache.saveRelayCache(true, {Record("wild", 0, 0, 9999), Record("slow", 0, 0, 9999),
                                Record("gone", 0, 0, 9999), Record("mute", 0, 0, 9999)});
    ASSERT_TRUE(relays.probeRelayServers(false));
    EXPECT_EQ(Records(cache.relayList(true)),
              "wild;3478;1800000000;100;9999 slow;3478;1800000000;40;9999 "
              "mute;3478;1800000000;0;9999 gone;3478;1800000000;0;9999 ");
}

TEST_F(Relays, ConnectionKeepsItsServersWithoutAnAnswer) {
    answers["s"] = {0, 0, -1};
    answers["t"] = {-1, 0, 0};
    cache.saveRelayCache(true, {Record("s", 0, 0, 9999)});
    cache.saveRelayCache(false, {Record("t", 0, 0, 9999)});
    ASSERT_TRUE(relays.probeRelayServers(false));
    // A list's first server goes to the connection only if it answered; otherwise the connection
    // keeps what it had.
    EXPECT_EQ(stunText(), "old-stun:1");
    EXPECT_EQ(turnText(), "old-turn:2");
    EXPECT_EQ(Records(cache.relayList(false)), "t;3478;1800000000;0;9999 ");

    // Without a connection nothing is measured and every server gets no answer.
    withConnection = false;
    measured.clear();
    // The pass still returns true: without a connection it runs to its end, and only a cancelled
    // pass returns false.
    ASSERT_TRUE(relays.probeRelayServers(true));
    EXPECT_TRUE(measured.empty());
    EXPECT_EQ(Records(cache.relayList(true)), "s;3478;1800000000;0;9999 ");
}

TEST_F(Relays, StoppedPassSavesNothing) {
    cache.saveRelayCache(true, {Record("a", 0, 0, 9999), Record("b", 0, 0, 9999)});
    cache.saveRelayCache(false, {Record("t", 0, 0, 9999)});
    std::atomic<bool> cancel{false};
    // Cancelling from inside the first measurement fixes the moment: "a" is done, and the flag is
    // seen before "b" begins.
    afterMeasure = [&cancel] { cancel = true; };
    EXPECT_FALSE(relays.probeRelayServers(true, &cancel));
    EXPECT_EQ(measured, std::vector<std::string>{"a"});
    // The finished measurement of "a" is dropped as well; its probe time is still 0, so a later
    // pass measures it again.
    EXPECT_EQ(Records(cache.relayList(true)), "a;3478;0;0;9999 b;3478;0;0;9999 ");
    EXPECT_EQ(stunText(), "old-stun:1");
}

// A second answer of the service, merged while a pass measures, is not
// undone when the pass saves: its new server stays, a server it dropped goes.
TEST_F(Relays, ListMergedDuringAPassKeepsItsServers) {
    cache.saveRelayCache(true, {Record("a", 0, 0, 9999), Record("b", 0, 0, 9999)});
    bool merged = false;
    afterMeasure = [this, &merged] {
        // The hook runs after each measurement, but the merge must happen once only, during the
        // first.
        if (!std::exchange(merged, true)) {
            cache.mergeRelayList(true, {{"a", "3478"}, {"new", "3478"}});
        }
    };
    ASSERT_TRUE(relays.probeRelayServers(false));
    // "new" was not in the list when the pass began, so it stays unmeasured with probe time 0,
    // while "a" keeps its fresh result.
    EXPECT_EQ(Records(cache.relayList(true)), "a;3478;1800000000;100;50 new;3478;0;0;9999 ");
}

TEST(RelayServersThread, DestructionStopsThePassBetweenServers) {
    TempFolder folder;
    ServerCache cache(folder.path());
    FakeClock clock(kNow * 1000);
    ZConnection connection(0);
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    {
        // The inner block ends while the first measurement sleeps, so the destructor runs in the
        // middle of a pass and the checks come after it.
        RelayServers relays(
            cache, [&] { return &connection; },
            [&](ZConnection*, const String&, const String&, int* level, int* latency) {
                // Set before the sleep, so the test thread goes on while this measurement is still
                // under way.
                inside = true;
                ++calls;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                *level = 100;
                *latency = 10;
                return 1;
            },
            clock);
        relays.setRelayServers(Answer("", "", "a:1 b:1 c:1 d:1 e:1 f:1", "g:1"));
        ASSERT_TRUE(WaitUntil([&] { return inside.load(); })) << "the probe never began";
    }
    // Stopped after the first server (a later one only when this thread was
    // held up), long before the seven of the whole pass.
    EXPECT_LT(calls, 4);
    // The lists were stored before the probe began, so the servers are there in the order of the
    // answer, unmeasured; the stopped pass added nothing.
    EXPECT_EQ(folder.read("stun.txt"),
              "a;1;0;0;9999\r\nb;1;0;0;9999\r\nc;1;0;0;9999\r\n"
              "d;1;0;0;9999\r\ne;1;0;0;9999\r\nf;1;0;0;9999\r\n");
}

TEST(RelayServersThread, AForcedPassWaitingForAnotherGivesUpWhenCancelled) {
    TempFolder folder;
    ServerCache cache(folder.path());
    FakeClock clock(kNow * 1000);
    ZConnection connection(0);
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    RelayServers relays(
        cache, [&] { return &connection; },
        [&](ZConnection*, const String&, const String&, int* level, int* latency) {
            inside = true;
            // Holds the background pass inside its measurement until the test lets go; the wait is
            // bounded so that a failure cannot hang the program.
            EXPECT_TRUE(WaitUntil([&] { return release.load(); })) << "the probe was never let go";
            *level = 100;
            *latency = 10;
            return 1;
        },
        clock);
    relays.setRelayServers(Answer("", "", "a:1", "a:1"));
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); })) << "the probe never began";
    // Set from the start, so the forced pass has to give up while it waits for the one in the
    // background. release is still false when it returns, which shows that it did not wait for the
    // other's end.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(relays.probeRelayServers(true, &cancel));
    release = true;
    relays.waitForProbe();
    // The flag belongs to the forced pass alone: the background one finishes and saves its
    // measurement.
    EXPECT_EQ(folder.read("stun.txt"), "a;1;1800000000;100;10\r\n");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
