// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer
// clang-format on
// The main form against real servers on loopback: login to the ready state,
// the account page on a refused login, and giving up on a server that is
// not there.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "app/AppStartup.h"
#include "app/MainForm.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/LangTable.h"
#include "platform/net/TlsTrust.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;

// A loopback port nobody listens on: bound by the system's choice, then let go.
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

struct ServerKind {
    const char* name;
};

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
    MainForm* connect() {
        startup = std::make_unique<AppStartup>(screens.ui.gui.forms.get());
        form =
            std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
        form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
        form->connect();
        return form.get();
    }
    // Runs the loop, a second of the fake clock per round so the tick drains
    // the queues, until done() holds; bounded in real time.
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::vector<String> accountPages;
    std::unique_ptr<AppStartup> startup;
    std::unique_ptr<MainForm> form;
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

TEST_P(MainFormOverXmpp, StoppedServerGivesUp) {
    ASSERT_NO_FATAL_FAILURE(account("alice", "alicepw", ClosedPort()));
    MainForm* main = connect();
    EXPECT_TRUE(until([&] { return !accountPages.empty(); }));
    ASSERT_EQ(accountPages.size(), 1u);
    EXPECT_EQ(accountPages[0], GetLangString(592));
    EXPECT_EQ(main->connectionState(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, MainFormOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
