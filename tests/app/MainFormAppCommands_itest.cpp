// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// The application commands against real peers on loopback: the own status
// as a slixmpp contact sees it, the traffic totals of a real session, the
// manual update check through the HTTPS stand-in, and the remote log of a
// start with the switch on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/AppStartup.h"
#include "app/MainForm.h"
#include "app/UpdateForm.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/ZConnection.h"
#include "platform/net/TlsTrust.h"
#include "settings_ui/PickListForm.h"
#include "settings_ui/StatusForm.h"
#include "settings_ui/TrafficForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/LogCollector_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kUpdatePollMs = 500;
constexpr int kAnswerMs = 5000;

struct ServerKind {
    const char* name;
};

class AppCommandsOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    AppCommandsOverXmpp() : server(GetParam().name), servers(screens.ui.gui.scratch.folder()) {}
    ~AppCommandsOverXmpp() override {
        form.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
    }

    std::string ca() { return server.value("ca_file"); }
    // Alice logged in through the main form on the port of that key, ready;
    // over TLS from the first byte for "tls_port".
    MainForm* login(const char* portKey = "c2s_port") {
        EXPECT_TRUE(server.ok()) << server.error();
        TlsTrust::SetExtraTrustFile(ca());
        const bool ssl = std::string(portKey) == "tls_port";
        form = LoginAlice(screens.ui.gui, servers, server.port(portKey), ssl);
        return form.get();
    }
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }
    // Bob, who follows alice's presence (set up before she logs in).
    std::unique_ptr<ContactPeer> follower() {
        auto bob =
            std::make_unique<ContactPeer>("bob@localhost", "bobpw", server.port("c2s_port"), ca());
        auto elsewhere = std::make_unique<ContactPeer>("alice@localhost", "alicepw",
                                                       server.port("c2s_port"), ca());
        bob->Send("<presence to='alice@localhost' type='subscribe'/>");
        EXPECT_FALSE(elsewhere->WaitFor("presence", {"bob@localhost", "subscribe"}).empty());
        elsewhere->Send("<presence to='bob@localhost' type='subscribed'/>");
        EXPECT_FALSE(bob->WaitFor("presence\t" + elsewhere->FullJid()).empty());
        const std::string gone = "presence\t" + elsewhere->FullJid() + "\tunavailable";
        elsewhere.reset();
        EXPECT_FALSE(bob->WaitFor(gone).empty());
        return bob;
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

// The status screen and the quick list change the presence the contact
// sees: show, text and priority; the quick choice keeps the priority.
TEST_P(AppCommandsOverXmpp, StatusChangesReachTheContact) {
    auto bob = follower();
    MainForm* main = login();
    const std::string alice = main->client().FullJid().toUtf8Bytes();
    ASSERT_FALSE(bob->WaitFor("presence\t" + alice).empty());

    ASSERT_TRUE(main->handleAppCommand(51135));
    StatusForm* status = main->statusForm();
    ASSERT_NE(status, nullptr);
    status->showList().select("2");
    status->textField().setText("In a meeting");
    status->priorityField().setText("7");
    ASSERT_TRUE(main->handleAppCommand(51162));
    EXPECT_FALSE(bob->WaitFor("presence\t" + alice, {"\tdnd\tIn a meeting\t7\t"}).empty());

    settings.account = "Google Talk";
    ASSERT_TRUE(main->handleAppCommand(51135));
    PickListForm* quick = main->quickStatusForm();
    ASSERT_NE(quick, nullptr);
    for (int i = 0; i < quick->contentCount() && quick->selectedType() != 3; ++i) {
        quick->selectContent(i);
    }
    ASSERT_EQ(quick->selectedType(), 3);
    ASSERT_TRUE(main->handleAppCommand(51068));
    EXPECT_FALSE(bob->WaitFor("presence\t" + alice, {"\taway\t", "\t7\t"}).empty());
}

// Log-out ends the session, which the contact sees, opens the account page
// and never logs in again, not even once the server has restarted.
TEST_P(AppCommandsOverXmpp, LogOutLeavesForGood) {
    auto bob = follower();
    std::vector<String> accountPages;
    SetAccountFormFactory([&](FormManager*, const String& message) -> Form* {
        accountPages.push_back(message);
        return nullptr;
    });
    AppStartup startup(screens.ui.gui.forms.get());
    MainForm* main = login();
    const std::string alice = main->client().FullJid().toUtf8Bytes();
    ASSERT_FALSE(bob->WaitFor("presence\t" + alice).empty());
    const int attempts = main->connector().attempts();

    ASSERT_TRUE(main->handleAppCommand(51013));
    EXPECT_EQ(accountPages, std::vector<String>{String()});
    EXPECT_FALSE(bob->WaitFor("presence\t" + alice + "\tunavailable").empty());
    // The server goes away and comes back; then minutes of the fake clock:
    // every back-off wait would have ended.
    std::string why;
    ASSERT_TRUE(server.Restart(&why)) << why;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        screens.ui.gui.advance(30000);
    }
    EXPECT_EQ(main->connector().attempts(), attempts);
    EXPECT_EQ(main->connectionState(), 0);
    EXPECT_FALSE(main->client().IsConnected());
    form.reset();
    SetAccountFormFactory(nullptr);
}

// The totals on the traffic screen grow with a real session; reset zeroes
// the stored ones and the connection's count starts again.
TEST_P(AppCommandsOverXmpp, TrafficTotalsOfARealSession) {
    settings.inCounter = 0;
    settings.outCounter = 0;
    MainForm* main = login("tls_port");
    // What the server sends after the login has arrived: the count rests.
    std::int64_t received = -1;
    for (int quiet = 0, waited = 0; quiet < 1000 && waited < kWaitMs; waited += 50) {
        const std::int64_t now = main->connector().sessionBytesReceived();
        quiet = now == received ? quiet + 50 : 0;
        received = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        screens.ui.gui.advance(50);
    }
    EXPECT_GT(received, 0);
    ASSERT_TRUE(main->handleAppCommand(51021));
    ASSERT_NE(main->trafficForm(), nullptr);
    EXPECT_EQ(main->trafficForm()->line(1).getText(),
              GetLangString(72) + " " + FormatFileSize(received));

    ASSERT_TRUE(main->handleAppCommand(51022));
    EXPECT_EQ(settings.inCounter, 0);
    EXPECT_FALSE(settings.dateCounter.isEmpty());
    EXPECT_LT(main->connector().sessionBytesReceived(), received);
}

INSTANTIATE_TEST_SUITE_P(Servers, AppCommandsOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

// The manual check through the HTTPS stand-in, which echoes the request:
// not a newer version, so the update form says there is none.
class ManualUpdate : public testing::Test {
  protected:
    ManualUpdate() : servers(screens.ui.gui.scratch.folder()) {
        Endpoints::Set("UpdateServiceUrl",
                       "https://localhost:" + String::fromUtf8Bytes(web.value("https_port")) +
                           "/needupdate_wm.cgi");
        TlsTrust::SetExtraTrustFile(web.value("ca_file"));
        make();
    }
    ~ManualUpdate() override {
        form.reset();
        // The popup lives on with the form manager of this test otherwise.
        DeleteWaitPopup();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
        Endpoints::Reload();
    }
    void make() {
        form.reset();
        form =
            std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
    }
    // Polls in steps of the timer's period until the update form shows.
    bool untilUpdateForm(int waitMs = kWaitMs) {
        for (int waited = 0; waited < waitMs; waited += 50) {
            if (form->updateForm() != nullptr) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            screens.ui.gui.advance(kUpdatePollMs);
        }
        return false;
    }

    PeerServer web{"http"};
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

TEST_F(ManualUpdate, ReplyShownOnTheTimerAndOneCheckAtATime) {
    ASSERT_TRUE(web.ok()) << web.error();
    settings.last_update = 0;
    ASSERT_TRUE(form->handleAppCommand(51020));
    EXPECT_NE(settings.last_update, 0);
    Settings stored;
    LoadSettingsFrom(ProgramFolder(), stored, String());
    EXPECT_NE(stored.last_update, 0);
    EXPECT_TRUE(form->updateCheckRunning());
    // A second request while the first runs starts nothing new.
    settings.last_update = 0;
    ASSERT_TRUE(form->handleAppCommand(51020));
    EXPECT_EQ(settings.last_update, 0);

    ASSERT_TRUE(untilUpdateForm());
    EXPECT_FALSE(form->updateCheckRunning());
    EXPECT_EQ(form->updateForm()->summary(), GetLangString(105));
    screens.ui.gui.pump();
    EXPECT_EQ(screens.ui.gui.forms->current(), form->updateForm());
    EXPECT_EQ(form->updateForm()->getBackTarget(), form.get());
}

// Cancelled, the reply is never shown; a form replaced while its check runs
// ends the check with it.
TEST_F(ManualUpdate, CancelledOrReplacedNothingIsShown) {
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(form->handleAppCommand(51020));
    ASSERT_TRUE(form->handleAppCommand(51140));
    EXPECT_FALSE(form->updateCheckRunning());
    // Long enough for the stand-in's answer, which the timer above shows.
    EXPECT_FALSE(untilUpdateForm(kAnswerMs));

    form->handleAppCommand(51020);
    make();
    EXPECT_FALSE(form->updateCheckRunning());
    form->handleAppCommand(51020);
    EXPECT_TRUE(untilUpdateForm());
}

// A start with the remote-log switch stored on sends the session's
// diagnostic lines to the collector the endpoints name, with no secret in
// them. The program's connection is made once per process, so this needs
// a process of its own (as ctest runs each test).
TEST(RemoteLogAfterRestart, DiagnosticLinesWithoutSecrets) {
    if (TheZConnection != nullptr) {
        GTEST_SKIP() << "the program's connection exists already; run this test alone";
    }
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    ScreenFixture screens;
    ServerCache servers(screens.ui.gui.scratch.folder());
    LogCollector collector;
    // Only the endpoints lead to the collector.
    SetRemoteLogCollector("192.0.2.1", "514");
    Endpoints::Set("RemoteLogHost", "127.0.0.1");
    Endpoints::Set("RemoteLogPort", String() + collector.port());

    settings.syslogDebugNew2 = true;
    ASSERT_TRUE(SaveSettings());
    // The restart: the settings file read anew, then the start-up's step.
    settings = Settings();
    LoadSettings();
    ASSERT_TRUE(settings.syslogDebugNew2);
    StartRemoteLog(settings.syslogDebugNew2);

    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    auto form = LoginAlice(screens.ui.gui, servers, server.port("c2s_port"));
    EXPECT_TRUE(collector.WaitFor("TCPSocket()"));
    form.reset();

    const std::vector<std::string>& lines = collector.Drain();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(std::string::npos, line.find("alicepw")) << line;
        EXPECT_EQ(std::string::npos, line.find("AGFsaWNlAGFsaWNlcHc=")) << line;
    }
    SetRemoteLogEnabled(0);
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    TlsTrust::SetExtraTrustFile("");
    Endpoints::Reload();
}

// The quick list on a Google account offers the recent texts the service
// shares; one chosen becomes the shared status, first in its show's list.
TEST(QuickStatusOnGoogle, RecentTextChosenBecomesTheSharedStatus) {
    PeerServer google("scripted-google");
    ASSERT_TRUE(google.ok()) << google.error();
    Endpoints::Set("ClientLoginEndpoint",
                   "https://localhost:" + String::fromUtf8Bytes(google.value("https_port")) +
                       "/accounts/ClientLogin");
    TlsTrust::SetExtraTrustFile(google.value("ca_file"));
    ScreenFixture screens;
    ServerCache servers(screens.ui.gui.scratch.folder());
    settings.account = "Google Talk";
    settings.username = "alice@localhost";
    settings.password = "alicepw";
    settings.connection_type = "SSL socket";
    settings.host = "localhost";
    settings.port = String() + google.port("c2s_port");
    auto form =
        std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->connect();
    constexpr int kReady = 4;
    const auto until = [&](const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    };
    ASSERT_TRUE(until([&] { return form->connectionState() == kReady; }));
    ASSERT_TRUE(until([&] { return !form->client().RecentDefaultStatuses().empty(); }));
    // The server's record of the state it holds after each change.
    const auto holds = [&](const std::string& state) {
        std::ifstream in(google.dir() + "/stanzas.log");
        for (std::string line; std::getline(in, line);) {
            if (line == state) {
                return true;
            }
        }
        return false;
    };

    const struct {
        int show;
        const char* text;
        const char* state;
    } cases[] = {
        {1, "Tea & <biscuits>",
         "state show=default|status=Tea & <biscuits>|default=Tea & "
         "<biscuits>;Working|dnd=Busy|invisible=false"},
        {2, "Busy",
         "state show=dnd|status=Busy|default=Tea & <biscuits>;Working|dnd=Busy|invisible=false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(form->handleAppCommand(51135));
        PickListForm* quick = form->quickStatusForm();
        ASSERT_NE(quick, nullptr);
        for (int i = 0; i < quick->contentCount(); ++i) {
            quick->selectContent(i);
            if (quick->selectedType() == c.show && quick->selectedText() == String(c.text)) {
                break;
            }
        }
        ASSERT_EQ(quick->selectedText(), String(c.text));
        ASSERT_TRUE(form->handleAppCommand(51068));
        EXPECT_TRUE(until([&] { return holds(c.state); })) << c.state;
        EXPECT_EQ(form->client().GetStatusText(), String(c.text));
    }

    form.reset();
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    TlsTrust::SetExtraTrustFile("");
    Endpoints::Reload();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
