// support: foundation/TempFolder
#include "app/Connector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/Settings.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "tests/app/ConnectorFakes.h"
#include "tests/foundation/BoundedWait.h"
#include "xmpp/LoginSequence.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppTransport.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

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
    // A connection that opened and then failed its TLS or its login goes on
    // by the table; a login starts it again.
    connector.onOpenConnection();
    EXPECT_EQ(BackoffSeconds(shared.retryCount), 900);
    connector.onConnect();
    EXPECT_EQ(BackoffSeconds(shared.retryCount), 0);
}

// A server that takes the connection and then fails the TLS handshake (an
// untrusted certificate) is not asked again once a second for ever.
TEST_F(Connecting, OpenedButFailingBeforeTheLoginBacksOffByTheTable) {
    settings.account = "Jabber";
    settings.connection_type = "TCP socket";
    connector.connect();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        connector.onOpenConnection();
        waits.push_back(BackoffSeconds(shared.retryCount));
        connector.onError();
    }
    EXPECT_EQ(waits, (std::vector<int>{0, 3, 5, 10, 15}));
    EXPECT_EQ(host.accountForm, -1);
    // The failure came before the queued opening ran: it stays a failure.
    shared.state = 0;
    connector.onOpenConnection();
    EXPECT_EQ(shared.state, 0);
}

// The account form says why where the session knows: a refused certificate.
TEST_F(Connecting, OtherAccountsGiveUpAtTheFirstOpenFailure) {
    const struct {
        int failure;
        int text;
    } cases[] = {{-1, 592},
                 {XmppTransport::kCertificateNotYetValid, 633},
                 {XmppTransport::kBindingNoAnswer, 661}};
    for (const auto& c : cases) {
        settings.account = "Jabber";
        shared.stop = false;
        host.failure = c.failure;
        connector.connect();
        connector.onOpenConnectionFailed();
        EXPECT_EQ(host.accountForm, c.text);
        EXPECT_TRUE(shared.stop);
    }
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
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(host.fetchMutex);
            return !host.fetched.empty();
        })) << "the server-list thread never fetched";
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

    // After STARTTLS the wire size is unknown: the bytes inside TLS count.
    settings.compression = false;
    host.wireIn = -1;
    host.wireOut = -1;
    host.payloadIn = 300;
    host.payloadOut = 50;
    connector.onClose();
    EXPECT_EQ(settings.inCounter, 2400);
    EXPECT_EQ(settings.outCounter, 550);
    EXPECT_EQ(settings.uncompressedInCounter, 2700);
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

// Two copies of one account with one resource take the stream from each
// other, a server that could not prove it knows the password would get one
// more response to attack, and a server that does not serve the account's
// domain, or offers no sign-in this program can take, will not by the next
// attempt: the connection stops and says why, whatever the account; the
// user changes the account or connects again by hand.
TEST_F(Connecting, FinalFailuresStopAndOpenTheAccountPage) {
    const struct {
        int failure;
        int text;
    } cases[] = {
        {XmppTransport::kSignedInElsewhere, 658},   {LoginSequence::kServerNotProven, 668},
        {XmppTransport::kHostUnknown, 791},         {LoginSequence::kNoMechanism, 596},
        {LoginSequence::kPasswordOnlyInClear, 630}, {LoginSequence::kEncryptionRequired, 629},
    };
    for (const auto& c : cases) {
        for (const char* account : {"Jabber", "Zelvorant"}) {
            SCOPED_TRACE(account);
            SCOPED_TRACE(c.failure);
            settings.account = account;
            shared.stop = false;
            host.accountForm = 0;
            connector.onReady();
            const size_t logins = host.logins.size();
            host.failure = c.failure;
            // What the stub keeps of the failure before the body runs.
            const String detail = c.failure == LoginSequence::kNoMechanism ? "SCRAM-SHA-1" : "";
            shared.setFailureDetail(detail);
            connector.onError();
            EXPECT_EQ(host.logins.size(), logins) << "reconnected by itself";
            EXPECT_EQ(host.accountForm, c.text);
            EXPECT_EQ(host.accountDetail, detail);
            EXPECT_TRUE(shared.stop);
            EXPECT_EQ(shared.state, 0);
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
