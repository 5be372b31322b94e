#include "app/TickDuties.h"

#include <gtest/gtest.h>

#include "app/CallQueue.h"
#include "app/EventBodies.h"
#include "app/EventStubs.h"
#include "data/Settings.h"
#include "foundation/FakeClock.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "tests/screens/OutsideWords_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class FakeHost : public TickHost {
  public:
    bool sessionConnected() override { return connected; }
    int ownShow() override { return show; }
    String ownStatusText() override { return "working"; }
    int ownPriority() override { return 7; }
    void sendPresence(int s, const String& text, int priority) override {
        sent.push_back("presence " + std::to_string(s) + " " + text.toUtf8Bytes() + " " +
                       std::to_string(priority));
    }
    void removeNotice(int serial) override { sent.push_back("remove " + std::to_string(serial)); }
    void showStatus(const String& text) override { status = text; }
    void showColouredStatus(const String& text, std::uint32_t colour) override {
        status = text;
        statusColour = colour;
    }
    bool noticeShown() override { return notice; }
    void repaintAfterTick(bool ran) override { repaints.push_back(ran); }
    bool callEstablished() override { return inCall; }
    void playPendingSound() override { ++soundsPlayed; }
    std::int64_t sessionBytesReceived() override { return received; }
    std::uint32_t pingState() override { return ping; }
    void setPingState(std::uint32_t state) override { ping = state; }
    int nextStanzaId() override { return ++stanzaId; }
    void sendStanza(const String& text) override { sent.push_back(text.toUtf8Bytes()); }
    bool inBandSendRunning() override { return inBand; }
    void reportBrokenConnection() override { sent.push_back("broken"); }
    void sendProbe(const String& jid) override { sent.push_back("probe " + jid.toUtf8Bytes()); }
    void sendDirectedPresence(const String& jid) override {
        sent.push_back("to " + jid.toUtf8Bytes());
    }
    std::int32_t nowSeconds() override { return seconds; }
    void releaseFreeMemory() override { ++releases; }
    std::size_t freeHeapBytes() override { return freeHeap; }

    bool connected = true;
    bool notice = false;
    int show = 1;
    bool inCall = false;
    int soundsPlayed = 0;
    std::int64_t received = 0;
    std::uint32_t ping = 0;
    int stanzaId = 40;
    bool inBand = false;
    std::int32_t seconds = 0;
    int releases = 0;
    std::size_t freeHeap = 0;
    String status = "untouched";
    std::uint32_t statusColour = 0;
    std::vector<std::string> sent;
    std::vector<bool> repaints;
};

struct Tick : ::testing::Test {
    Tick() {
        settings = Settings();
        settings.autoAwayEnable = true;
        settings.autoAwayTimeSec = 300;
        settings.autoAwayMessage = "gone";
    }
    void tick() { duties.tick(calls, roster, bodies); }

    FakeClock clock{1'000'000};
    FakeHost host;
    ConnectionShared shared;
    CallQueue calls;
    CallQueue roster;
    EventBodies bodies;
    TickDuties duties{host, shared, clock};
};

TEST_F(Tick, ReconnectCountdown) {
    const struct {
        int delay;
        int elapsedMs;
        String tail;
    } cases[] = {
        {180, 30000, " - 2 min."},   {180, 125000, " - 55 sec."}, {180, 180000, ""},
        {180, 200000, ""},           {180, 61000, " - 1 min."},   {180, 119000, " - 1 min."},
        {180, 120000, " - 60 sec."}, {15, 0, " - 15 sec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        shared.reconnectDelay = c.delay;
        shared.reconnectWaitStart = clock.nowMs() - c.elapsedMs;
        tick();
        EXPECT_EQ(host.status, GetLangString(551) + c.tail);
        // Why the attempt failed, when known, in place of "Reconnecting".
        shared.failureText = 594;
        tick();
        EXPECT_EQ(host.status, GetLangString(594) + c.tail);
        // With what the server offered, where the session tells it.
        shared.failureText = 596;
        shared.setFailureDetail("SCRAM-SHA-1\nX-OAUTH2");
        tick();
        EXPECT_EQ(host.status, GetLangString(596) + ": SCRAM-SHA-1, X-OAUTH2" + c.tail);
        shared.setFailureDetail(String());
        shared.failureText = 0;
    }
}

// From the first failure on (no wait before the first retry), the reason
// of the last attempt shows on the connecting screen while the next attempt
// runs, until it ends: a login clears it.
TEST_F(Tick, LastReasonStaysUntilTheNextAttemptEnds) {
    shared.failureText = 628;  // the login did not finish in time
    shared.state = 0;          // failed, no back-off before the first retry
    tick();
    EXPECT_EQ(host.status, GetLangString(628));
    for (int state : {1, 2}) {  // the next attempt connecting, then logging in
        shared.state = state;
        tick();
        EXPECT_EQ(host.status, GetLangString(628)) << state;
    }
    shared.failureText = 0;  // logged in
    shared.state = 3;
    tick();
    EXPECT_EQ(host.status, String("0 bytes ") + GetLangString(387));
}

// The names a server offers are its text inside our sentence: they cannot
// turn it around, and a long list shows its first names and how many more.
TEST_F(Tick, OfferedNamesAreNeutralisedAndCut) {
    String offered = String(u"SCRAM-SHA-1\u202E", 12);
    for (int i = 2; i <= 300; ++i) {
        offered += "\nX-" + (String() + i);
    }
    LoadLanguage("en");
    shared.failureText = 596;
    shared.setFailureDetail(offered);
    shared.state = 1;
    tick();
    EXPECT_EQ(host.status.toUtf8Bytes(),
              "The server offers no sign-in method this program knows: "
              "SCRAM-SHA-1, X-2, X-3, 297 more");
    // A comma inside a name leaves it one name.
    shared.setFailureDetail("X-A, X-B\nX-C\nX-D\nX-E");
    tick();
    EXPECT_EQ(host.status.toUtf8Bytes(),
              "The server offers no sign-in method this program knows: "
              "X-A, X-B, X-C, X-D, 1 more");
    UnloadLanguage();
}

// Each name a hostile server may offer stays on the status line, in its
// order, and is cut to fit.
TEST_F(Tick, HostileOfferedNamesStayOnTheStatusLine) {
    LoadLanguage("en");
    shared.failureText = 596;
    shared.state = 1;
    for (const HostileWords& words : AllHostileWords()) {
        SCOPED_TRACE(words.what);
        shared.setFailureDetail(Decoded(words) + "\nSCRAM-SHA-1");
        tick();
        ExpectShownSafely(host.status);
    }
    UnloadLanguage();
}

TEST_F(Tick, TrafficLineCountsFromTheAttempt) {
    const struct {
        std::int64_t total;  // stored before the attempt
        std::int64_t sessionAtConnect;
        std::int64_t session;
        const char* text;
    } cases[] = {
        {5000, 100, 100 + 10240, "10.0 KB "},
        {int64_t{5} << 30, 4096, 4096 + (int64_t{3} << 30), "3.0 GB "},
    };
    for (const auto& c : cases) {
        settings.inCounter = c.total;
        shared.receivedAtConnect = c.sessionAtConnect + c.total;
        host.received = c.session;
        for (int state : {1, 2, 3}) {
            shared.state = state;
            tick();
            EXPECT_EQ(host.status, String(c.text) + GetLangString(387)) << c.total << " " << state;
        }
    }
}

TEST_F(Tick, AutoAwayAfterTheIdleTime) {
    const struct {
        int show;
        std::int64_t idleMs;
        bool away;
    } cases[] = {
        {1, 299'900, false}, {1, 300'000, true},  {4, 300'000, true},  {2, 300'000, true},
        {5, 400'000, false}, {3, 400'000, false}, {6, 400'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        host.sent.clear();
        host.show = c.show;
        duties.noteActivity();
        duties.endAutoAway();
        clock.advance(c.idleMs);
        tick();
        EXPECT_EQ(duties.autoAway(), c.away);
        if (c.away) {
            EXPECT_EQ(host.sent, (std::vector<std::string>{"presence 3 gone 7"}));
            EXPECT_EQ(duties.savedShow(), c.show);
            EXPECT_EQ(duties.savedStatusText(), String("working"));
        } else {
            EXPECT_TRUE(host.sent.empty());
        }
    }
    // Once away, the tick does not send it again.
    host.sent.clear();
    host.show = 1;
    duties.noteActivity();
    clock.advance(300'000);
    tick();
    tick();
    EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(Tick, NoticeGoesAfterItsExpiry) {
    const auto now = static_cast<std::int32_t>(clock.nowMs() / 1000);
    duties.addNotice(4, now + 15);
    clock.advance(15'000);
    tick();
    EXPECT_TRUE(host.sent.empty());
    clock.advance(1'000);
    tick();
    EXPECT_EQ(host.sent, (std::vector<std::string>{"remove 4"}));
}

// A flood of messages puts up a notice each, and a view keeps only the
// last of its own. The host removes every notice up to the serial it is
// given: the notices that go in the same second take one entry and one
// removal, not one each; a notice of the next second keeps its own time.
TEST_F(Tick, NoticesOfOneSecondGoTogether) {
    const auto now = static_cast<std::int32_t>(clock.nowMs() / 1000);
    for (int serial = 1; serial <= 16000; ++serial) {
        duties.addNotice(serial, now + 15);
    }
    duties.addNotice(16001, now + 16);
    EXPECT_EQ(duties.noticeEntries(), 2u);
    clock.advance(16'000);
    tick();
    EXPECT_EQ(host.sent, (std::vector<std::string>{"remove 16000"}));
    clock.advance(1'000);
    tick();
    EXPECT_EQ(host.sent, (std::vector<std::string>{"remove 16000", "remove 16001"}));
    EXPECT_EQ(duties.noticeEntries(), 0u);
}

TEST_F(Tick, PendingAvatarsShownUntilAnsweredOrAMinuteOld) {
    LoadLanguage("en");
    settings.showAvatarsLoadInfo = true;
    duties.pendingAvatars()["a@x"] = "h1";
    duties.pendingAvatars()["b@x"] = "h2";
    shared.state = 4;
    shared.lastAvatarRequest = clock.nowMs();
    tick();
    EXPECT_EQ(host.statusColour, 0x026620u);
    EXPECT_EQ(host.status, String("Loading pictures of 2 contacts"));
    duties.pendingAvatars().erase("b@x");
    tick();
    EXPECT_EQ(host.status, String("Loading the picture of 1 contact"));
    clock.advance(60'001);
    tick();
    EXPECT_TRUE(duties.pendingAvatars().empty());
    EXPECT_TRUE(host.status.isEmpty());
}

// A notice keeps the status line until its own timer clears it: the count
// of pictures neither writes over it nor, when they came, erases it.
TEST_F(Tick, ANoticeOutlastsThePictureCount) {
    LoadLanguage("en");
    settings.showAvatarsLoadInfo = true;
    duties.pendingAvatars()["a@x"] = "h1";
    shared.state = 4;
    shared.lastAvatarRequest = clock.nowMs();
    tick();
    EXPECT_EQ(host.status, String("Loading the picture of 1 contact"));
    host.notice = true;
    host.status = "dropped";
    tick();
    EXPECT_EQ(host.status, String("dropped"));
    duties.pendingAvatars().clear();
    tick();
    EXPECT_EQ(host.status, String("dropped"));
    host.notice = false;
    tick();
    EXPECT_EQ(host.status, String("dropped")) << "the notice's timer clears it";

    // The reconnection's count-down waits for a notice's time too, then
    // comes back.
    shared.state = 0;
    shared.reconnectDelay = 15;
    shared.reconnectWaitStart = clock.nowMs();
    tick();
    EXPECT_EQ(host.status, GetLangString(551) + " - 15 sec.");
    host.notice = true;
    host.status = "Choose a contact or a chat first";
    clock.advance(1000);
    tick();
    EXPECT_EQ(host.status, String("Choose a contact or a chat first"));
    host.notice = false;
    tick();
    EXPECT_EQ(host.status, GetLangString(551) + " - 14 sec.");
}

TEST_F(Tick, SoundWaitsWhileACallIsEstablished) {
    host.inCall = true;
    tick();
    EXPECT_EQ(host.soundsPlayed, 0);
    host.inCall = false;
    tick();
    EXPECT_EQ(host.soundsPlayed, 1);
}

TEST_F(Tick, KeepAliveByPingType) {
    const struct {
        int pingType;
        bool inBand;
        std::vector<std::string> sent;  // after four silent firings
    } cases[] = {
        {1, false, {"<iq type='get' id='41'><ping xmlns='urn:xmpp:ping'/></iq>", "broken"}},
        // The ping goes out, but an in-band send keeps a silent link alive.
        {1,
         true,
         {"<iq type='get' id='41'><ping xmlns='urn:xmpp:ping'/></iq>",
          "<iq type='get' id='42'><ping xmlns='urn:xmpp:ping'/></iq>",
          "<iq type='get' id='43'><ping xmlns='urn:xmpp:ping'/></iq>"}},
        {2, false, {" ", " ", " "}},
        {0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pingType);
        settings.pingType = c.pingType;
        host.inBand = c.inBand;
        host.ping = 0;
        host.stanzaId = 40;
        host.sent.clear();
        for (int firing = 0; firing < 4; ++firing) {
            duties.keepAlive();
            if (!host.sent.empty() && host.sent.back() == "broken") {
                break;
            }
        }
        EXPECT_EQ(host.sent, c.sent);
    }
    host.connected = false;
    host.sent.clear();
    host.ping = 3;
    duties.keepAlive();
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(Tick, GatewayProbesForEnabledNamedGateways) {
    settings.aimEnable = true;
    settings.aimUsername = "a";
    settings.icqEnable = true;
    settings.icqUsername = "";
    settings.msnEnable = false;
    settings.msnUsername = "m";
    settings.yahooEnable = true;
    settings.yahooUsername = "y";
    duties.probeGateways();
    EXPECT_EQ(host.sent, (std::vector<std::string>{
                             "probe " + Endpoints::Get("AimGatewayHost").toUtf8Bytes(),
                             "probe " + Endpoints::Get("YahooGatewayHost").toUtf8Bytes()}));
    host.connected = false;
    host.sent.clear();
    duties.probeGateways();
    duties.presenceToBot("bot@x/r");
    EXPECT_TRUE(host.sent.empty());
}

}  // namespace

// What the queued calls of a tick changed (a chat line, a roster row, a
// sub-form's answer) is shown at the end of that tick, whichever screen is
// current; a tick that ran nothing asks for no repaint of its own.
TEST_F(Tick, RepaintsAfterQueuedCallsRan) {
    tick();
    calls.post(RpcCall(&EventBodies::rpcOnXmppClose, "MainForm::rpcOnXmppClose"));
    tick();
    roster.post(RpcCall(&EventBodies::rpcOnXmppClose, "MainForm::rpcOnXmppClose"));
    tick();
    tick();
    EXPECT_EQ(host.repaints, (std::vector<bool>{false, true, true, false}));
}

// A burst of queued calls (a presence flood) leaves its memory free but
// kept by the allocator: once a burst has run and no call came for a
// second, it goes back, once. A flood comes in pieces: the queues running
// dry between two of them is no end, and the memory the later pieces free
// goes back too.
TEST_F(Tick, ReleasesFreeMemoryAfterABurstOfCalls) {
    const auto post = [&](CallQueue& queue, int count) {
        for (int i = 0; i < count; ++i) {
            queue.post(RpcCall(&EventBodies::rpcOnXmppClose, "MainForm::rpcOnXmppClose"));
        }
    };
    post(calls, TickDuties::kBurstCalls - 2);
    tick();
    clock.advance(2000);
    tick();
    EXPECT_EQ(host.releases, 0) << "not a burst yet";
    post(roster, 2);
    tick();
    EXPECT_EQ(host.releases, 0) << "the queues are dry, but the flood may go on";
    clock.advance(500);
    tick();
    post(calls, 1);
    tick();
    clock.advance(999);
    tick();
    EXPECT_EQ(host.releases, 0) << "a call came within the second";
    clock.advance(1);
    tick();
    EXPECT_EQ(host.releases, 1) << "a second without calls";
    clock.advance(5000);
    tick();
    post(calls, 1);
    tick();
    clock.advance(5000);
    tick();
    EXPECT_EQ(host.releases, 1) << "counted afresh";
}

// Free memory that grew without a burst of calls (a few large stanzas, a
// long name) goes back once it has grown by the bound since the least seen,
// checked once a second; pages given back still count as free, so growth
// counts from after the release.
TEST_F(Tick, ReleasesFreeMemoryThatGrewPastItsBound) {
    const std::size_t mb = 1024 * 1024;
    const auto second = [&](std::size_t freeBytes) {
        host.freeHeap = freeBytes;
        clock.advance(TickDuties::kFreeHeapCheckMs);
        tick();
    };
    second(10 * mb);
    second(3 * mb);  // the least seen
    second(3 * mb + TickDuties::kFreeHeapGrowth - 1);
    EXPECT_EQ(host.releases, 0) << "one byte short of the bound";
    second(3 * mb + TickDuties::kFreeHeapGrowth);
    EXPECT_EQ(host.releases, 1) << "at the bound";
    second(3 * mb + TickDuties::kFreeHeapGrowth + 1);
    EXPECT_EQ(host.releases, 1) << "counted from the release";
    host.freeHeap = 20 * mb;
    tick();
    EXPECT_EQ(host.releases, 1) << "asked at most once a second";
    second(20 * mb);
    EXPECT_EQ(host.releases, 2);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
