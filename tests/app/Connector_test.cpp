// support: foundation/TempFolder
#include "app/Connector.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "app/CallQueue.h"
#include "app/EventBodies.h"
#include "app/EventStubs.h"
#include "data/Settings.h"
#include "foundation/FakeClock.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "tests/foundation/TempFolder_support.h"

namespace {

constexpr std::int32_t kNow = 1'700'000'000;

class FakeHost : public ConnectorHost, public StubServices {
  public:
    void connectSession(const String& transport, const String& token, const String& answer,
                        bool skipRoster) override {
        logins.push_back(settings.srvHost.toUtf8Bytes() + ":" + settings.srvPort.toUtf8Bytes() +
                         " " + transport.toUtf8Bytes() + " " + token.toUtf8Bytes() + "/" +
                         answer.toUtf8Bytes() + (skipRoster ? " skip" : ""));
    }
    void stopSession() override { ++stops; }
    void showProgress(const String& text, bool onNoticeBar) override { progress = text; }
    void stopWaitPopup() override {}
    void showAccountForm(int langId) override { accountForm = langId; }
    void activateMainForm() override {}
    void sendInitialPresence(int, const String&, int) override {}
    void findBytestreamProxy() override {}
    void announceOwnAvatar(const String& hash) override {
        avatar = "announce " + hash.toUtf8Bytes();
    }
    void requestOwnAvatar(const String& hash) override { avatar = "request " + hash.toUtf8Bytes(); }
    void endCurrentCall() override { ++callsEnded; }
    bool showCaptcha(const String&) override { return captchaShown; }
    void saveSettings() override { ++saves; }
    bool dataConnectionUp() override { return true; }
    void recheckDataConnection() override { ++rechecks; }
    NetworkGuid internetDestination() override { return internet; }
    void setNetworkDestination(const NetworkGuid& d) override { destination = d; }
    std::int64_t wireBytesReceived() override { return wireIn; }
    std::int64_t wireBytesSent() override { return wireOut; }
    std::int64_t payloadBytesReceived() override { return payloadIn; }
    std::int64_t payloadBytesSent() override { return payloadOut; }
    void resetTrafficCounters() override { wireIn = wireOut = payloadIn = payloadOut = 0; }
    std::int32_t nowSeconds() override { return kNow; }
    int fetchServerAddresses(const String& url, std::vector<HostPort>& hosts) override {
        std::unique_lock<std::mutex> lock(fetchMutex);
        fetched.push_back(url.toUtf8Bytes());
        if (blockFetch) {
            fetchWake.wait(lock, [this] { return aborted; });
            return -1;
        }
        if (url == String("http://list/ok")) {
            hosts = {{"fresh.x", "5223"}};
            return 0;
        }
        return -1;
    }
    void abortFetch() override {
        std::lock_guard<std::mutex> lock(fetchMutex);
        aborted = true;
        fetchWake.notify_all();
    }

    // StubServices
    bool avatarsEnabled() override { return false; }
    String storeAvatar(const String&) override { return String(); }
    void stopSound() override {}
    void setLoudspeaker(bool) override {}
    void setVolume(int) override {}
    void sendJingleIqResult(const String&, const String&) override {}
    void sendJingleIq(const String&, const String&) override {}
    String ownJid() override { return String(); }

    std::vector<std::string> logins;
    int stops = 0;
    String progress;
    int accountForm = -1;
    std::string avatar;
    int callsEnded = 0;
    bool captchaShown = true;
    int saves = 0;
    int rechecks = 0;
    NetworkGuid internet{};
    NetworkGuid destination{};
    std::int64_t wireIn = 0, wireOut = 0, payloadIn = 0, payloadOut = 0;
    std::mutex fetchMutex;
    std::condition_variable fetchWake;
    std::vector<std::string> fetched;
    bool blockFetch = false;
    bool aborted = false;
};

// The bodies the connection needs, routed as the main form routes them.
struct ConnectionBodies : EventBodies {
    Connector* connector = nullptr;
    void rpcOnXmppError(RpcCall&) override { connector->onError(); }
    void rpcConnect(RpcCall& call) override { connector->onServerList(call); }
    void rpcOnXmppAuthFailed(RpcCall&) override { connector->onAuthFailed(); }
};

struct Connecting : ::testing::Test {
    Connecting() {
        settings = Settings();
        settings.account = "Zelvorant";
        bodies.connector = &connector;
    }
    // The session's report of a failed attempt: the open failure, then the
    // error operation on the reporting thread, then the tick runs the body.
    void failOpen() {
        connector.onOpenConnectionFailed();
        // -1: given up, so the error operation does not wait.
        waits.push_back(shared.stop ? -1 : BackoffSeconds(shared.retryCount));
        std::thread reporter([this] { stubs.onXmppError(); });
        if (waits.back() > 0) {
            while (shared.reconnectWaitStart == 0) {
                std::this_thread::yield();
            }
            clock.advance(std::int64_t{waits.back()} * 1000);
        }
        reporter.join();
        tick();
    }
    void tick() { DrainCallQueues(queue, roster, bodies, clock); }

    TempFolder folder;
    FakeClock clock{5'000'000};
    FakeHost host;
    ConnectionShared shared;
    CallQueue queue;
    CallQueue roster;
    ServerCache servers{folder.path()};
    EventStubs stubs{queue, shared, host, clock};
    Connector connector{host, shared, stubs, queue, servers};
    ConnectionBodies bodies;
    std::vector<int> waits;
};

TEST_F(Connecting, CachedServersInTurnThenTheSessionsOwnThenGiveUp) {
    servers.saveIpCache({{"a.x", "5222"}, {"b.x", "5223"}}, kNow - 100, true);
    connector.connect();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        failOpen();
    }
    EXPECT_EQ(host.logins,
              (std::vector<std::string>{"a.x:5222 SSL socket /", "b.x:5223 SSL socket /",
                                        ": SSL socket /", ": SSL socket /"}));
    // Attempts 2 and 3 start at once: the failures on a cached server reset
    // the count; the failure of attempt 4 gives up.
    EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, -1}));
    EXPECT_EQ(host.accountForm, 592);
    EXPECT_TRUE(shared.stop);
    EXPECT_EQ(connector.attempts(), 4);
}

TEST_F(Connecting, AfterTheFirstRosterOtherAccountsRetryForEverByTheTable) {
    settings.account = "Jabber";
    settings.connection_type = "TCP socket";
    connector.setRosterShown();
    connector.connect();
    for (int attempt = 1; attempt <= 16; ++attempt) {
        connector.onOpenConnectionFailed();
        waits.push_back(BackoffSeconds(shared.retryCount));
        connector.onError();
    }
    EXPECT_EQ(waits, (std::vector<int>{0, 3, 5, 10, 15, 20, 30, 45, 60, 120, 180, 300, 600, 900,
                                       900, 900}));
    EXPECT_EQ(host.accountForm, -1);
    // A connection that opened starts the table again.
    connector.onOpenConnection();
    EXPECT_EQ(BackoffSeconds(shared.retryCount), 0);
}

TEST_F(Connecting, OtherAccountsGiveUpAtTheFirstOpenFailure) {
    settings.account = "Jabber";
    connector.connect();
    connector.onOpenConnectionFailed();
    EXPECT_EQ(host.accountForm, 592);
    EXPECT_TRUE(shared.stop);
}

TEST_F(Connecting, CacheAgeDecidesTheServerListThread) {
    servers.saveIpCache({{"a.x", "5222"}}, kNow - 14400, true);
    connector.connect();
    EXPECT_EQ(host.logins, (std::vector<std::string>{"a.x:5222 SSL socket /"}));

    struct {
        std::int32_t date;
    } stale[] = {{kNow - 14401}, {kNow + 60}};
    for (const auto& c : stale) {
        settings.srvHost = String();
        servers.saveIpCache({{"a.x", "5222"}}, c.date, true);
        servers.saveUrlCache({"http://list/broken", "http://list/ok", "http://list/never"});
        host.logins.clear();
        host.fetched.clear();
        connector.connect();
        EXPECT_TRUE(host.logins.empty());  // suspended until the thread posts
        for (int i = 0; i < 200 && queue.runCount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            queue.moveIncoming();
        }
        tick();
        EXPECT_EQ(host.fetched, (std::vector<std::string>{"http://list/broken", "http://list/ok"}));
        EXPECT_EQ(host.logins, (std::vector<std::string>{"fresh.x:5223 SSL socket /"}));
        EXPECT_EQ(servers.ipCacheDate(), kNow);
    }
}

// A list that arrives for an attempt a newer one replaced starts nothing.
TEST_F(Connecting, StaleServerListIsDropped) {
    servers.saveUrlCache({"http://list/ok"});
    connector.connect();
    for (int i = 0; i < 200 && queue.runCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.moveIncoming();
    }
    settings.account = "Jabber";
    connector.connect();
    host.logins.clear();
    tick();
    EXPECT_TRUE(host.logins.empty());
    EXPECT_EQ(settings.srvHost, String());
}

TEST_F(Connecting, TeardownAbortsAndJoinsTheServerListThread) {
    servers.saveUrlCache({"http://list/slow"});
    host.blockFetch = true;
    {
        Connector doomed(host, shared, stubs, queue, servers);
        doomed.connect();
        while (true) {
            std::lock_guard<std::mutex> lock(host.fetchMutex);
            if (!host.fetched.empty()) {
                break;
            }
        }
    }
    EXPECT_TRUE(host.aborted);
    queue.moveIncoming();
    EXPECT_EQ(queue.runCount(), 0);  // stopped: nothing posted
}

TEST_F(Connecting, GoogleTalkUsesSslOn443) {
    settings.account = "Google Talk";
    settings.connection_type = "HTTP binding";
    connector.connect();
    EXPECT_EQ(host.logins,
              (std::vector<std::string>{Endpoints::Get("GoogleTalkServerHost").toUtf8Bytes() +
                                        ":443 SSL socket /"}));
    EXPECT_EQ(host.progress, GetLangString(438));
}

TEST_F(Connecting, GoogleTokenRetriedOnceWithoutIt) {
    settings.account = "Google Talk";
    settings.cookie = "old-token";
    connector.connect();
    connector.onAuthFailed();
    EXPECT_TRUE(settings.cookie.isEmpty());
    EXPECT_EQ(host.logins.size(), 2u);
    EXPECT_EQ(host.accountForm, -1);
    connector.onAuthFailed();
    EXPECT_EQ(host.accountForm, 212);
    EXPECT_EQ(host.logins.size(), 2u);

    settings.account = "Register new Zelvorant account";
    connector.onAuthFailed();
    EXPECT_EQ(host.accountForm, 211);
}

TEST_F(Connecting, CaptchaAnswerServesOneLogin) {
    settings.account = "Jabber";
    connector.setCaptcha("ct", "w0rd");
    connector.connect();
    connector.connect();
    EXPECT_EQ(host.logins, (std::vector<std::string>{": TCP socket ct/w0rd", ": TCP socket /"}));
    // No picture: an authentication failure.
    host.captchaShown = false;
    connector.onGoogleCaptcha("ct2");
    tick();
    EXPECT_EQ(host.accountForm, 212);
}

TEST_F(Connecting, NetworkDestinationByAccessPoint) {
    const NetworkGuid saved{0x11111111, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const NetworkGuid internet{0x22222222, 3, 4, {8, 7, 6, 5, 4, 3, 2, 1}};
    host.internet = internet;
    settings.lastApn = saved;
    settings.account = "Jabber";
    const struct {
        int accessPoint;
        bool accountChanged;
        NetworkGuid expected;
        int rechecks;
    } cases[] = {
        {-2, false, saved, 0},   {-3, false, saved, 0},   {-1, false, internet, 0},
        {4, false, internet, 0}, {-2, true, internet, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessPoint);
        settings.accessPoint = c.accessPoint;
        host.rechecks = 0;
        if (c.accountChanged) {
            connector.setAccountChanged();
        }
        connector.connect();
        EXPECT_TRUE(host.destination == c.expected);
        EXPECT_EQ(host.rechecks, c.rechecks);
    }
    // A login records the destination and clears the changed flag.
    connector.onConnect();
    EXPECT_TRUE(settings.lastApn == internet);
    EXPECT_EQ(settings.usedGprs.count(internet), 1u);
}

TEST_F(Connecting, ReadyAnnouncesTodaysAvatarOrAsksForIt) {
    settings.avatarsEnable = true;
    settings.avatarHash = "abc";
    settings.avatarHashDate = DateTime::FromSeconds(kNow).FormatDate();
    connector.onReady();
    EXPECT_EQ(host.avatar, "announce abc");
    settings.avatarHashDate = "2001-01-01";
    connector.onReady();
    EXPECT_EQ(host.avatar, "request abc");
    EXPECT_EQ(shared.state, 4);
}

TEST_F(Connecting, RegistrationBecomesTheOwnAccountAtLogin) {
    settings.account = "Register new Zelvorant account";
    settings.firstRun30016 = true;
    connector.onConnect();
    EXPECT_EQ(settings.account, String("Zelvorant"));
    EXPECT_FALSE(settings.firstRun30016);
    EXPECT_EQ(host.progress, GetLangString(213));
}

TEST_F(Connecting, TrafficTotalsByTransportAndCompression) {
    settings.account = "Jabber";
    settings.connection_type = "TCP socket";
    connector.connect();
    host.wireIn = 2000;
    host.wireOut = 500;
    host.payloadIn = 7000;
    host.payloadOut = 900;
    connector.onClose();
    EXPECT_EQ(settings.inCounter, 2000);
    EXPECT_EQ(settings.uncompressedInCounter, 2000);
    EXPECT_EQ(settings.outCounter, 500);
    EXPECT_EQ(settings.uncompressedOutCounter, 500);
    EXPECT_EQ(host.wireIn, 0);

    settings.compression = true;
    host.wireIn = 100;
    host.payloadIn = 400;
    connector.onClose();
    EXPECT_EQ(settings.inCounter, 2100);
    EXPECT_EQ(settings.uncompressedInCounter, 2400);
}

// A total that passes 2 GiB keeps counting on instead of wrapping.
TEST_F(Connecting, TrafficTotalsPassTwoGibibytes) {
    settings.account = "Jabber";
    const std::int64_t start = (std::int64_t{1} << 31) - 1000;
    settings.inCounter = start;
    settings.outCounter = start;
    settings.uncompressedInCounter = start;
    settings.uncompressedOutCounter = start;
    connector.connect();
    host.wireIn = std::int64_t{3} << 30;
    host.wireOut = 2000;
    connector.onClose();
    EXPECT_EQ(settings.inCounter, start + (std::int64_t{3} << 30));
    EXPECT_EQ(settings.uncompressedInCounter, start + (std::int64_t{3} << 30));
    EXPECT_EQ(settings.outCounter, start + 2000);
    EXPECT_EQ(settings.uncompressedOutCounter, start + 2000);
}

TEST_F(Connecting, ErrorEndsTheCallAndConnectsUnlessStopped) {
    settings.account = "Jabber";
    shared.setCurrentCall("s1");
    connector.onError();
    EXPECT_EQ(host.callsEnded, 1);
    EXPECT_EQ(host.logins.size(), 1u);
    connector.disconnect();
    connector.onError();
    EXPECT_EQ(host.logins.size(), 1u);
    EXPECT_EQ(shared.state, 0);
}

}  // namespace
