// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer
// clang-format on
// The main form against real servers on loopback: login to the ready state,
// the account page on a refused login, and giving up on a server that is
// not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "app/AppStartup.h"
#include "app/Backoff.h"
#include "app/MainForm.h"
#include "app/UpdateCheck.h"
#include "app/UpdateForm.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/DateTime.h"
#include "foundation/Folders.h"
#include "foundation/XmlStreamReader.h"
#include "gui/ChatPanel.h"
#include "gui/Image.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"
#include "platform/gui/SingleInstance.h"
#include "platform/net/TlsTrust.h"
#include "screens/CaptchaForm.h"
#include "screens/InfoForm.h"
#include "tests/app/LinkRelay_support.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "xmpp/LoginSequence.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;
// Far beyond the clock's moves while logging in, so no keep-alive runs then.
constexpr int kPingPeriodMs = 3600 * 1000;

// Environment variables set for a scope, put back at its end.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& old : saved_) {
            if (old.present) {
                setenv(old.name.c_str(), old.value.c_str(), 1);
            } else {
                unsetenv(old.name.c_str());
            }
        }
    }

  private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

struct ServerKind {
    const char* name;
    // Over HTTP binding to this path of the server's http address; over TCP
    // when null.
    const char* binding = nullptr;
};
void PrintTo(const ServerKind& kind, std::ostream* out) {
    *out << kind.name;
}

class MainFormOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    MainFormOverXmpp() : server(GetParam().name), servers(screens.ui.gui.scratch.folder()) {
        SetAccountFormFactory([this](FormManager*, const String& message) -> Form* {
            accountPages.push_back(message);
            return nullptr;
        });
    }
    ~MainFormOverXmpp() override {
        form.reset();
        startup.reset();
        SetAccountFormFactory(nullptr);
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
        Endpoints::Reload();
    }

    // A Jabber account of the server, over TCP with TLS, to port.
    void account(const char* user, const char* password, int port) {
        ASSERT_TRUE(server.ok()) << server.error();
        TlsTrust::SetExtraTrustFile(server.value("ca_file"));
        settings.account = "Jabber";
        settings.username = String(user) + "@localhost";
        settings.password = password;
        settings.connection_type = "TCP socket";
        settings.host = "localhost";
        settings.port = String() + port;
        settings.useTLS = true;
    }
    // The account of account(), over HTTP binding in the clear to the path
    // of the server's http address when the parameter names one.
    void transportOfTheParameter() {
        if (GetParam().binding == nullptr) {
            return;
        }
        settings.connection_type = "HTTP binding";
        settings.useTLS = false;
        Endpoints::Set("HttpBindEndpoint",
                       String::fromUtf8Bytes("http://localhost:" + server.value("bosh_port") + "/" +
                                             GetParam().binding));
    }
    // A main form that connects; as the account page makes it, the one
    // before going first, when the account changed.
    MainForm* connect(bool accountChanged = false) {
        form.reset();
        if (startup == nullptr) {
            startup = std::make_unique<AppStartup>(screens.ui.gui.forms.get());
        }
        keepAliveStart = screens.ui.gui.clock.nowMs();
        form =
            std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
        form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
        if (accountChanged) {
            form->connector().setAccountChanged();
        }
        form->connect();
        return form.get();
    }
    // The form stops with the account page saying text, and stays stopped
    // for ten minutes on its clock: well past the longest wait of the
    // back-off table for the first attempts.
    void expectStoppedForGood(MainForm* main, int text) {
        expectStoppedForGood(main, GetLangString(text));
    }
    void expectStoppedForGood(MainForm* main, const String& text) {
        EXPECT_TRUE(until([&] { return !accountPages.empty(); }));
        ASSERT_EQ(accountPages.size(), 1u);
        EXPECT_EQ(accountPages[0].toUtf8Bytes(), text.toUtf8Bytes());
        EXPECT_EQ(main->connectionState(), 0);
        for (int second = 0; second < 600; ++second) {
            screens.ui.gui.advance(1000);
            screens.ui.gui.pump();
            ASSERT_EQ(main->connectionState(), 0) << "signed in again by itself after " << second;
        }
        EXPECT_EQ(accountPages.size(), 1u);
    }
    // Runs the loop, a second of the fake clock per round so the tick drains
    // the queues, until done() holds; bounded in real time.
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }

    // Runs the loop until a second passes (in real time) without a byte
    // through the relay: what the server sends after the login has arrived
    // and been answered.
    bool settle(const LinkRelay& relay) {
        return WaitQuiet(
            relay, [this] { screens.ui.gui.advance(MainForm::kTickMs); }, kWaitMs);
    }
    // A ready form behind the relay with the keep-alive of pingType, once
    // the link is quiet; nothing else of the form's sends in between.
    void readyBehind(LinkRelay& relay, int pingType, MainForm** made) {
        settings.pingType = pingType;
        settings.pingTimeout = kPingPeriodMs;
        settings.autoAwayEnable = false;
        ASSERT_NE(relay.port(), 0);
        ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", relay.port()));
        MainForm* main = connect();
        ASSERT_TRUE(until([&] { return main->connectionState() == kReady; }));
        ASSERT_TRUE(settle(relay));
        *made = main;
    }
    // Moves the clock to the next keep-alive and lets the loop run it.
    void nextKeepAlive() {
        const std::int64_t now = screens.ui.gui.clock.nowMs();
        const std::int64_t next =
            keepAliveStart + (now - keepAliveStart) / kPingPeriodMs * kPingPeriodMs + kPingPeriodMs;
        screens.ui.gui.advance(static_cast<int>(next - now));
        screens.ui.gui.pump();
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::vector<String> accountPages;
    std::unique_ptr<AppStartup> startup;
    std::unique_ptr<MainForm> form;
    std::int64_t keepAliveStart = 0;
};

TEST_P(MainFormOverXmpp, LogsInToReadyAndAContactSeesThePresence) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    const int port = server.port("c2s_port");
    const std::string ca = server.value("ca_file");
    ContactPeer bob("bob@localhost", "bobpw", port, ca);
    ASSERT_FALSE(bob.FullJid().empty());
    {
        // bob follows alice's presence, approved by alice from elsewhere;
        // the approval brings that resource's presence, its exit the end.
        ContactPeer aliceElsewhere("alice@localhost", "alicepw", port, ca);
        ASSERT_FALSE(aliceElsewhere.FullJid().empty());
        bob.Send("<presence to='alice@localhost' type='subscribe'/>");
        ASSERT_FALSE(aliceElsewhere.WaitFor("presence", {"bob@localhost", "subscribe"}).empty());
        aliceElsewhere.Send("<presence to='bob@localhost' type='subscribed'/>");
        ASSERT_FALSE(bob.WaitFor("presence\t" + aliceElsewhere.FullJid()).empty());
        aliceElsewhere.Command({"quit"});
        ASSERT_FALSE(
            bob.WaitFor("presence\t" + aliceElsewhere.FullJid() + "\tunavailable").empty());
    }
    size_t mark = bob.LineCount();

    MainForm* main = connect();
    EXPECT_TRUE(until([&] { return main->connectionState() == kReady; }))
        << "state " << main->connectionState();
    EXPECT_TRUE(accountPages.empty());
    EXPECT_FALSE(settings.firstRun30016);
    const std::string seen = bob.WaitAfter(mark, "presence\talice@localhost/");
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen.find("unavailable"), std::string::npos) << seen;
}

TEST_P(MainFormOverXmpp, WrongPasswordOpensTheAccountPage) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "not-alices", server.port("c2s_port")));
    MainForm* main = connect();
    EXPECT_TRUE(until([&] { return !accountPages.empty(); }));
    ASSERT_EQ(accountPages.size(), 1u);
    EXPECT_EQ(accountPages[0], GetLangString(212));
    EXPECT_EQ(main->connectionState(), 0);
}

// A second client of the same account with the same resource (a copied
// user folder) takes the stream: ours stops and says why, and never signs
// in again by itself to take the stream back.
TEST_P(MainFormOverXmpp, SignedInElsewhereWithTheSameNameStopsAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    MainForm* main = connect();
    ASSERT_TRUE(until([&] { return main->connectionState() == kReady; }));
    const std::string sameName = "alice@localhost/" + LoginSequence::Resource().toUtf8Bytes();
    ContactPeer copy(sameName, "alicepw", server.port("c2s_port"), server.value("ca_file"));
    ASSERT_EQ(copy.FullJid(), sameName);
    ASSERT_NO_FATAL_FAILURE(expectStoppedForGood(main, 658));
    // The other copy kept its stream.
    EXPECT_EQ(
        copy.Ask("ping", "get", "localhost", "<ping xmlns='urn:xmpp:ping'/>").rfind("result", 0),
        0u);
}

TEST_P(MainFormOverXmpp, StoppedServerGivesUp) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", ClosedLoopbackPort()));
    MainForm* main = connect();
    EXPECT_TRUE(until([&] { return !accountPages.empty(); }));
    ASSERT_EQ(accountPages.size(), 1u);
    EXPECT_EQ(accountPages[0], GetLangString(592));
    EXPECT_EQ(main->connectionState(), 0);
}

// The server goes away under a ready form that has shown its roster: the
// attempts wait by the back-off table, and the form is ready again once the
// server is back.
TEST_P(MainFormOverXmpp, ReconnectsByTheBackoffTableAfterARestart) {
    LinkRelay relay(server.port("c2s_port"));
    ASSERT_NE(relay.port(), 0);
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", relay.port()));
    MainForm* main = connect();
    ASSERT_TRUE(until([&] { return main->connectionState() == kReady; }));
    main->connector().setRosterShown();

    relay.cut();
    std::vector<int> waits;
    ASSERT_TRUE(until([&] {
        const int delay = main->shared().reconnectDelay;
        if (delay != 0 && (waits.empty() || waits.back() != delay)) {
            waits.push_back(delay);
        }
        return waits.size() >= 2;
    }));
    EXPECT_EQ(waits, (std::vector<int>{BackoffSeconds(2), BackoffSeconds(3)}));
    EXPECT_EQ(main->connectionState(), 0);
    EXPECT_TRUE(accountPages.empty());

    relay.restore();
    EXPECT_TRUE(until([&] { return main->connectionState() == kReady; }));
    EXPECT_TRUE(accountPages.empty());
}

// Keep-alive with ping requests on a link that passes nothing more: the
// ping goes out at the second period, the reconnect follows at the third.
TEST_P(MainFormOverXmpp, PingRequestsReconnectAFrozenLinkAtTheThirdPeriod) {
    LinkRelay relay(server.port("c2s_port"));
    MainForm* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(readyBehind(relay, 1, &main));
    ASSERT_EQ(relay.links(), 1);
    const int attempts = main->connector().attempts();

    relay.freeze();
    for (int period = 1; period <= 2; ++period) {
        nextKeepAlive();
        EXPECT_EQ(main->connector().attempts(), attempts) << "period " << period;
    }
    EXPECT_EQ(main->pingState(), 3u);
    nextKeepAlive();
    EXPECT_TRUE(until([&] { return main->connector().attempts() == attempts + 1; }));
    EXPECT_TRUE(until([&] { return main->connectionState() == kReady; }));
    EXPECT_EQ(relay.links(), 2);
}

// Keep-alive with spaces on a link where the server has gone quiet: one goes
// out at the second period and every one after; the link is kept.
TEST_P(MainFormOverXmpp, SpacesKeepTheLinkAlive) {
    LinkRelay relay(server.port("c2s_port"));
    MainForm* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(readyBehind(relay, 2, &main));
    const int attempts = main->connector().attempts();

    relay.mute();
    std::int64_t sent = relay.bytesToServer();
    nextKeepAlive();
    EXPECT_EQ(relay.bytesToServer(), sent);
    for (int period = 2; period <= 4; ++period) {
        nextKeepAlive();
        EXPECT_TRUE(until([&] { return relay.bytesToServer() > sent; })) << "period " << period;
        sent = relay.bytesToServer();
        EXPECT_EQ(main->pingState(), 1u);
    }
    EXPECT_EQ(main->connector().attempts(), attempts);
    EXPECT_EQ(main->connectionState(), kReady);
}

// The program in its smoke mode on a user folder with the account stored:
// 0 once its main form is ready, 1 when the login is refused (account page).
TEST_P(MainFormOverXmpp, ProgramEndsItsSmokeRunByTheLogin) {
    ASSERT_TRUE(server.ok()) << server.error();
    const struct {
        const char* password;
        int exitCode;
    } cases[] = {{"alicepw", 0}, {"not-alices", 1}};
    for (const auto& c : cases) {
        ScratchFolder home;
        mkdir(home.file("run").c_str(), 0700);
        const String userFolder = UserFolder();
        SetUserFolder(home.folder());
        settings = Settings();
        ASSERT_NO_FATAL_FAILURE(account("alice", c.password, server.port("c2s_port")));
        ASSERT_TRUE(SaveSettings());
        SetUserFolder(userFolder);

        const ScopedEnvironment environment({{"ZELVORANT_HOME", home.path()},
                                             {"XDG_RUNTIME_DIR", home.file("run")},
                                             {"SSL_CERT_FILE", server.value("ca_file")},
                                             {"ZEL_AUDIO", "null"}});
        std::string output;
        EXPECT_EQ(RunProgram({ZEL_CLIENT, "--headless", "--exit-when-ready"}, output, 90),
                  c.exitCode)
            << c.password << "\n"
            << output;
    }
}

// A smoke run that finds another copy running has tested nothing: it fails
// instead of handing over to the copy.
TEST(ProgramSmokeRun, FailsWhenAnotherCopyRuns) {
    ScratchFolder home;
    mkdir(home.file("run").c_str(), 0700);
    SingleInstance running(
        "zelvorant", [] {}, home.file("run"));
    ASSERT_EQ(running.start(), SingleInstance::Role::First) << running.error();
    const ScopedEnvironment environment({{"ZELVORANT_HOME", home.path()},
                                         {"XDG_RUNTIME_DIR", home.file("run")},
                                         {"ZEL_AUDIO", "null"}});
    std::string output;
    EXPECT_EQ(RunProgram({ZEL_CLIENT, "--headless", "--exit-when-ready"}, output, 30), 1) << output;
}

// A refused Google login asks for a CAPTCHA: its picture comes from the
// configured endpoint (here the HTTP stand-in) and the CAPTCHA screen shows
// it; without a picture the login counts as refused.
TEST(MainFormCaptcha, PictureOpensTheCaptchaScreenElseTheAccountPage) {
    PeerServer http("http");
    ASSERT_TRUE(http.ok()) << http.error();
    std::filesystem::create_directories(http.value("www") + "/accounts");
    std::filesystem::copy_file(std::string(ZEL_SOURCE_DIR) + "/tests/screens/pictures/captcha.png",
                               http.value("www") + "/accounts/Captcha");
    Endpoints::Set(
        "GoogleCaptchaEndpoint",
        String::fromUtf8Bytes("http://127.0.0.1:" + std::to_string(http.port("http_port"))));

    SetHttpGetFunction(&HttpGetBody);
    ScreenFixture screens;
    std::vector<String> accountPages;
    SetAccountFormFactory([&](FormManager*, const String& message) -> Form* {
        accountPages.push_back(message);
        return nullptr;
    });
    settings.account = "Jabber";
    ServerCache servers(screens.ui.gui.scratch.folder());
    AppStartup startup(screens.ui.gui.forms.get());
    MainForm main(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);

    main.stubs().onXmppGoogleCaptcha("token/1");
    screens.ui.gui.advance(MainForm::kTickMs);
    ASSERT_NE(main.captchaForm(), nullptr);
    EXPECT_EQ(main.captchaForm()->token(), String("token/1"));
    EXPECT_EQ(screens.ui.gui.forms->current(), static_cast<Screen*>(main.captchaForm()));
    EXPECT_TRUE(accountPages.empty());

    std::filesystem::remove(http.value("www") + "/accounts/Captcha");
    main.stubs().onXmppGoogleCaptcha("token/2");
    screens.ui.gui.advance(MainForm::kTickMs);
    screens.ui.gui.advance(MainForm::kTickMs);
    ASSERT_EQ(accountPages.size(), 1u);
    EXPECT_EQ(accountPages[0], GetLangString(212));

    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    SetAccountFormFactory(nullptr);
    SetHttpGetFunction(nullptr);
    Endpoints::Reload();
}

// The update check when due, through the HTTP stand-in (which echoes the
// request, no update then): the wait box while it runs, then the main form.
TEST(AppStartupUpdate, DueCheckAsksTheServiceThenMakesTheMainForm) {
    PeerServer http("http");
    ASSERT_TRUE(http.ok()) << http.error();
    Endpoints::Set(
        "UpdateServiceUrl",
        String::fromUtf8Bytes("http://127.0.0.1:" + std::to_string(http.port("http_port")) +
                              "/needupdate_wm.cgi"));
    ScreenFixture screens;
    settings.username = "alice@localhost";
    settings.host = "127.0.0.1";
    settings.port = String() + ClosedLoopbackPort();
    const std::int32_t now = DateTime::Now().seconds();
    settings.last_update = now - kUpdateIntervalSeconds;
    {
        AppStartup startup(screens.ui.gui.forms.get());
        startup.flow().start();
        EXPECT_GE(settings.last_update, now);
        ASSERT_NE(TheWaitPopup(), nullptr);
        EXPECT_EQ(screens.ui.gui.forms->current(), static_cast<Screen*>(TheWaitPopup()));
        for (int waited = 0; startup.mainForm() == nullptr && waited < kWaitMs; waited += 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            screens.ui.gui.advance(StartupFlow::kUpdatePollMs);
        }
        EXPECT_NE(startup.mainForm(), nullptr);
        EXPECT_EQ(startup.updateForm(), nullptr);
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    DeleteWaitPopup();
    Endpoints::Reload();
}

// The text of the last line of the chat with jid; empty when there is none.
std::string LastChatLine(MainForm* main, const char* jid) {
    RosterItemInfo* contact = main->findContact(jid);
    ChatPanel* view = contact == nullptr ? nullptr : main->chatViewOf(contact);
    if (view == nullptr || view->count() == 0) {
        return std::string();
    }
    return static_cast<Label*>(view->get(view->count() - 1))->getText().toUtf8Bytes();
}

// A server that stores a message over the reader's limit sends it, and a
// small one after it, after every login: the client drops the large one,
// tells the user in the status line, naming the sender, and the session goes
// on with the small one.
class OversizeServer : public MainFormOverXmpp {
  protected:
    int logins() const {
        std::ifstream in(server.dir() + "/stanzas.log");
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line == "login" ? 1 : 0;
        }
        return count;
    }
};

TEST_P(OversizeServer, AStanzaTooLargeIsDroppedAndWhatFollowsItComes) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    settings.useTLS = false;  // the scripted server offers no STARTTLS
    MainForm* main = connect();
    const String expected = GetLangStringWithCount(638, 1) + " (bob@localhost/r)";
    bool told = false;
    ASSERT_TRUE(until([&] {
        told = told || main->getStatus() == expected;
        return told &&
               LastChatLine(main, "bob@localhost").find("after the large one") != std::string::npos;
    })) << "the notice and the message after the large one; logins "
        << logins() << ", state " << main->connectionState() << ", line "
        << LastChatLine(main, "bob@localhost") << ", status " << main->getStatus().toUtf8Bytes();
    EXPECT_EQ(main->infoForm(), nullptr);
    EXPECT_EQ(main->connectionState(), kReady);
    EXPECT_EQ(main->shared().refusedInARow, 0);
    EXPECT_EQ(main->shared().reconnectDelay, 0);
    EXPECT_EQ(logins(), 1);
    EXPECT_TRUE(accountPages.empty());
}

// A real server (prosody; its own stanza limit is above ours) stores three
// messages over the client's limit while alice is away, and a small one
// after them. It delivers what it stored at her next login and forgets it:
// the client drops the large ones, says so in the status line with their
// count and sender, and the small one arrives.
class StoredOversize : public MainFormOverXmpp {};

TEST_P(StoredOversize, AStoredMessageTooLargeIsDroppedAndTheNextOneArrives) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    const int port = server.port("c2s_port");
    const std::string ca = server.value("ca_file");
    std::string sender;
    {
        ContactPeer bob("bob@localhost", "bobpw", port, ca);
        ASSERT_FALSE(bob.FullJid().empty());
        // bob is in alice's roster (approved by alice from elsewhere), so that
        // his chat opens.
        {
            ContactPeer aliceElsewhere("alice@localhost", "alicepw", port, ca);
            ASSERT_FALSE(aliceElsewhere.FullJid().empty());
            bob.Send("<presence to='alice@localhost' type='subscribe'/>");
            ASSERT_FALSE(
                aliceElsewhere.WaitFor("presence", {"bob@localhost", "subscribe"}).empty());
            aliceElsewhere.Send("<presence to='bob@localhost' type='subscribed'/>");
            ASSERT_FALSE(bob.WaitFor("presence\t" + aliceElsewhere.FullJid()).empty());
            aliceElsewhere.Command({"quit"});
            ASSERT_FALSE(
                bob.WaitFor("presence\t" + aliceElsewhere.FullJid() + "\tunavailable").empty());
        }
        for (int i = 0; i < 3; ++i) {
            bob.Send("<message to='alice@localhost' type='chat'><body>" +
                     std::string(XmlStreamReader::kDefaultMaxStanzaUnits + 16, 'x') +
                     "</body></message>");
        }
        bob.Send("<message to='alice@localhost' type='chat'><body>small</body></message>");
        // Answered only once the server has taken every message.
        ASSERT_EQ(bob.Ask("stored", "get", "localhost", "<ping xmlns='urn:xmpp:ping'/>")
                      .rfind("result", 0),
                  0u);
        sender = bob.FullJid();
    }
    MainForm* main = connect();
    const String expected = GetLangStringWithCount(638, 3) + " (" + sender.c_str() + ")";
    bool told = false;
    ASSERT_TRUE(until([&] {
        told = told || main->getStatus() == expected;
        return told && LastChatLine(main, "bob@localhost").find("small") != std::string::npos;
    })) << "the notice and the small message; state "
        << main->connectionState() << ", line " << LastChatLine(main, "bob@localhost")
        << ", status " << main->getStatus().toUtf8Bytes();
    EXPECT_EQ(main->connectionState(), kReady);
    EXPECT_EQ(main->shared().refusedInARow, 0);
    EXPECT_EQ(main->infoForm(), nullptr);
}

// A server that does not prove it knows the password: the login stops with
// words saying so, and is never tried again by itself, since each attempt
// would hand the server one more response to try passwords against.
class UnprovenServer : public MainFormOverXmpp {
  protected:
    int attempts() const {
        std::ifstream in(server.dir() + "/stanzas.log");
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line.rfind("in <auth ", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_P(UnprovenServer, StopsWithItsWordsAndNeverTriesAgain) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    settings.useTLS = false;  // the scripted server offers no STARTTLS
    MainForm* main = connect();
    ASSERT_NO_FATAL_FAILURE(expectStoppedForGood(main, 668));
    EXPECT_EQ(attempts(), 1);
}

// An address whose domain the server does not serve, typed in the account
// settings during a session: whether the page makes a new main form that
// connects at once, or the session drops later and reconnects with it, the
// server refuses the domain, and the form stops with words saying so
// instead of trying again for good. Prosody refuses it over HTTP binding
// too; ejabberd answers such a session only with its internal-server-error,
// which says nothing of the address.
TEST_P(MainFormOverXmpp, AnAddressTheServerDoesNotServeStopsAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    std::vector<std::pair<const char*, std::function<void()>>> ways = {{"TCP", [] {}}};
    if (std::string(GetParam().name) == "prosody") {
        ways.push_back({"HTTP binding", [this] {
                            settings.connection_type = "HTTP binding";
                            Endpoints::Set("HttpBindEndpoint",
                                           String::fromUtf8Bytes("https://localhost:" +
                                                                 server.value("bosh_tls_port") +
                                                                 "/http-bind"));
                        }});
    }
    for (const auto& [way, set] : ways) {
        for (const bool newForm : {true, false}) {
            SCOPED_TRACE(way);
            SCOPED_TRACE(newForm ? "a new main form" : "a reconnection");
            accountPages.clear();
            settings.username = "alice@localhost";
            set();
            MainForm* main = connect();
            ASSERT_TRUE(until([&] { return main->connectionState() == kReady; }));
            main->connector().setRosterShown();
            settings.username = "alice@localhots";
            if (newForm) {
                main = connect(true);
            } else {
                // As the keep-alive reports a link it found dead.
                main->stubs().onXmppError();
            }
            ASSERT_NO_FATAL_FAILURE(expectStoppedForGood(main, 791));
        }
    }
}

// A server that breaks its stream after every login: each time the client
// ends the stream telling the server why, says why on its reconnect line,
// and waits by the back-off table as for a server that cannot be reached,
// over TCP and over HTTP binding alike.
class BrokenStreamServer : public MainFormOverXmpp {
  protected:
    std::vector<std::string> log() const {
        std::ifstream in(server.dir() + "/stanzas.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    int logins() const {
        const std::vector<std::string> lines = log();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "login"));
    }
    // The lines of the server's log that hold part.
    int count(const std::string& part) const {
        int n = 0;
        for (const std::string& line : log()) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
};

TEST_P(BrokenStreamServer, IsToldAndRetriedByTheBackoff) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    settings.useTLS = false;  // the scripted servers offer no STARTTLS
    transportOfTheParameter();
    MainForm* main = connect();
    const String why = GetLangString(790);
    std::vector<int> waits;
    bool told = false;
    ASSERT_TRUE(until([&] {
        const int delay = main->shared().reconnectDelay;
        if (delay != 0 && (waits.empty() || waits.back() != delay)) {
            waits.push_back(delay);
        }
        told = told || (main->shared().reconnectWaitStart != 0 &&
                        main->getStatus().startsWith(why + " - "));
        return waits.size() >= 2 && told;
    })) << "logins "
        << logins() << ", waits " << waits.size() << ", status " << main->getStatus().toUtf8Bytes();
    // The two sessions after the first are the second and third failed
    // attempts in a row.
    EXPECT_EQ(waits, (std::vector<int>{BackoffSeconds(2), BackoffSeconds(3)}));
    EXPECT_LE(logins(), 4);
    EXPECT_GE(count("<stream:error><not-well-formed xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"),
              2)
        << "the server heard why";
    EXPECT_TRUE(accountPages.empty());
}

INSTANTIATE_TEST_SUITE_P(Scripted, BrokenStreamServer,
                         testing::Values(ServerKind{"scripted-malformed"},
                                         ServerKind{"scripted-bosh", "malformed"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.binding == nullptr ? "Tcp"
                                                                              : "HttpBinding");
                         });

// Servers whose sign-in the program cannot take: one that offers only a
// mechanism it does not speak, and one (prosody over HTTP binding in the
// clear) that takes the password only unencrypted. The form stops with words
// saying why and never tries again by itself: nothing changes by waiting.
class UnusableSignIn : public MainFormOverXmpp {};

TEST_P(UnusableSignIn, StopsWithItsWordsAndNeverTriesAgain) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", server.port("c2s_port")));
    settings.useTLS = false;
    transportOfTheParameter();
    MainForm* main = connect();
    // The mechanism offered is named.
    ASSERT_NO_FATAL_FAILURE(expectStoppedForGood(main, GetParam().binding == nullptr
                                                           ? GetLangString(596) + ": SCRAM-SHA-1"
                                                           : GetLangString(630)));
}

INSTANTIATE_TEST_SUITE_P(Servers, UnusableSignIn,
                         testing::Values(ServerKind{"scripted-scram"},
                                         ServerKind{"prosody", "http-bind"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.binding == nullptr ? "OnlyScram"
                                                                              : "PlainInTheClear");
                         });

INSTANTIATE_TEST_SUITE_P(Scripted, UnprovenServer,
                         testing::Values(ServerKind{"scripted-digest-wrongrspauth"}),
                         [](const testing::TestParamInfo<ServerKind>&) {
                             return std::string("WrongRspauth");
                         });

INSTANTIATE_TEST_SUITE_P(Stored, StoredOversize, testing::Values(ServerKind{"prosody"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Scripted, OversizeServer, testing::Values(ServerKind{"scripted-oversize"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name + 9);
                         });

INSTANTIATE_TEST_SUITE_P(Servers, MainFormOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
