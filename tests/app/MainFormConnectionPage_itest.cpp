// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient settings_ui/PagesFixture settings_ui/SettingsFixture
// clang-format on
// The connection page against ejabberd on loopback: what the user chooses
// there (transport, STARTTLS, host and port, the keep-alive's kind and
// period) is what the next main form's login uses, and its OK adds the
// running session's bytes to the traffic totals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "platform/net/TlsTrust.h"
#include "settings_ui/SettingsForm.h"
#include "tests/app/LinkRelay_support.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/settings_ui/PagesFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;
constexpr int kOpenSettings = 51011;
// A keep-alive period none of the page's choices has, far beyond what a
// test moves the clock by.
constexpr int kHourMs = 3600 * 1000;

// The page's rows for a Jabber account.
enum Row { kTransport, kStartTls, kCompression, kHost, kPort, kPingKind, kPingPeriod, kRows };

// How the link opened, seen from the relay in front of the server.
enum class Opening { kTls, kStartTls };

struct LoginCase {
    const char* name;
    const char* transport;
    bool startTls;
    const char* portKey;
    Opening opening;
    const char* kind;
    bool answered;  // the server answers the keep-alive (a ping request)
    const char* period;
    int periodMs;
};

const LoginCase kCases[] = {
    {"ssl socket, ping requests", "SSL socket", false, "tls_port", Opening::kTls, "<iq/>", true,
     "20 sec.", 20000},
    {"starttls, spaces", "TCP socket", true, "c2s_port", Opening::kStartTls, "1 byte", false,
     "40 sec.", 40000},
    // TLS unticked: STARTTLS is still taken, as the server offers it.
    {"starttls offered, ping requests", "TCP socket", false, "c2s_port", Opening::kStartTls,
     "<iq/>", true, "60 sec.", 60000},
};

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class ConnectionPage : public testing::Test {
  protected:
    ConnectionPage() : server("ejabberd"), servers(pages.screens.ui.gui.scratch.folder()) {
        settings.account = "Jabber";
        settings.username = "alice@localhost";
        settings.password = "alicepw";
        settings.compression = false;
        settings.autoAwayEnable = false;
    }
    ~ConnectionPage() override {
        // The form's menu and page may be showing.
        gui().forms->setNext(&pages.screens.ui.previous);
        gui().pump();
        form.reset();
        TlsTrust::SetExtraTrustFile("");
    }

    GuiFixture& gui() { return pages.screens.ui.gui; }
    bool ready() { return form != nullptr && form->connectionState() == kReady; }

    // Runs the loop, a tick of the clock per round, until a second passes in
    // real time without a byte through the relay: what the server sends
    // after the login has arrived and been answered.
    bool settle(const LinkRelay& relay) {
        return WaitQuiet(
            relay, [this] { gui().advance(MainForm::kTickMs); }, kWaitMs);
    }
    // Moves the clock to at and lets the loop run.
    void moveTo(std::int64_t at) {
        gui().advance(static_cast<int>(at - gui().clock.nowMs()));
        gui().pump();
    }
    // Whether count() grows beyond from within waitMs of real time.
    static bool grows(const std::function<std::int64_t()>& count, std::int64_t from, int waitMs) {
        for (int waited = 0; waited <= waitMs; waited += 20) {
            if (count() > from) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The settings menu's connection page, its choices made for the case
    // from stored values that differ from each of them, confirmed.
    void chooseOnThePage(const LoginCase& c, int port) {
        settings.connection_type =
            std::string(c.transport) == "SSL socket" ? "TCP socket" : "SSL socket";
        settings.useTLS = !c.startTls;
        settings.host = String();
        settings.port = String() + ClosedLoopbackPort();
        settings.pingType = c.answered ? 2 : 1;
        settings.pingTimeout = kHourMs;
        pages.open("connection");
        ASSERT_EQ(pages.page().contentCount(), kRows);
        pages.choose(kTransport, c.transport);
        pages.toggle(kStartTls);
        pages.retype(kHost, u"localhost");
        pages.retype(kPort, Utf16(std::to_string(port)));
        pages.choose(kPingKind, c.kind);
        pages.choose(kPingPeriod, c.period);
        pages.ok();
        EXPECT_FALSE(pages.pageShown());
    }

    // The keep-alive of a ready, settled form made at madeAt: within two
    // periods one goes out, exactly at a whole period from madeAt and not a
    // millisecond before; whether the server answers it tells its kind.
    void keepAliveRuns(const LinkRelay& relay, std::int64_t madeAt, const LoginCase& c) {
        const std::int64_t now = gui().clock.nowMs();
        const std::int64_t first = madeAt + ((now - madeAt) / c.periodMs + 1) * c.periodMs;
        auto toServer = [&] { return relay.bytesToServer(); };
        auto toClient = [&] { return relay.bytesToClient(); };
        for (int period = 0; period < 2; ++period) {
            const std::int64_t due = first + static_cast<std::int64_t>(period) * c.periodMs;
            const std::int64_t sent = relay.bytesToServer();
            moveTo(due - 1);
            EXPECT_FALSE(grows(toServer, sent, 300)) << "before the period's end";
            const std::int64_t answers = relay.bytesToClient();
            moveTo(due);
            if (grows(toServer, sent, 2000)) {
                EXPECT_EQ(grows(toClient, answers, c.answered ? 5000 : 500), c.answered);
                return;
            }
        }
        ADD_FAILURE() << "no keep-alive in two periods of " << c.periodMs << " ms";
    }

    PeerServer server;
    PagesFixture pages;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

TEST_F(ConnectionPage, ChoicesTakeEffectAtTheNextLogin) {
    ASSERT_TRUE(server.ok()) << server.error();
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    for (const LoginCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LinkRelay relay(server.port(c.portKey));
        ASSERT_NE(relay.port(), 0);
        ASSERT_NO_FATAL_FAILURE(chooseOnThePage(c, relay.port()));

        const std::int64_t madeAt = gui().clock.nowMs();
        form = ConnectMainForm(gui(), servers, kWaitMs);
        ASSERT_TRUE(ready());
        EXPECT_EQ(form->connector().transport(), String(c.transport));
        EXPECT_EQ(relay.links(), 1);
        const std::string opening = relay.sentToServer();
        switch (c.opening) {
            case Opening::kTls:
                // A TLS handshake record from the first byte.
                ASSERT_FALSE(opening.empty());
                EXPECT_EQ(opening[0], '\x16');
                EXPECT_EQ(opening.find("<stream"), std::string::npos);
                break;
            case Opening::kStartTls:
                // The stream opens in the clear; the login goes inside TLS.
                EXPECT_NE(opening.find("<starttls"), std::string::npos);
                EXPECT_EQ(opening.find("<auth"), std::string::npos);
                break;
        }

        ASSERT_TRUE(settle(relay));
        keepAliveRuns(relay, madeAt, c);
        EXPECT_TRUE(ready());
        form.reset();
    }
}

// OK on the page of a logged-in main form's menu: the page shows every row
// for the Jabber account, the session's bytes move to the stored totals, and
// the running session goes on as it was.
TEST_F(ConnectionPage, OkAddsTheRunningSessionsBytesToTheTotals) {
    ASSERT_TRUE(server.ok()) << server.error();
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    LinkRelay relay(server.port("c2s_port"));
    form = LoginAlice(gui(), servers, relay.port());
    ASSERT_TRUE(ready());
    ASSERT_TRUE(settle(relay));
    const std::int64_t received = form->connector().sessionBytesReceived();
    const std::int64_t sent = form->connector().sessionBytesSent();
    EXPECT_GT(received, 0);
    EXPECT_GT(sent, 0);
    settings.inCounter = 1000;
    settings.outCounter = 2000;

    form->show(&pages.screens.ui.previous);
    gui().pump();
    ASSERT_TRUE(form->handleAppCommand(kOpenSettings));
    SettingsForm* menu = form->settingsMenu();
    ASSERT_NE(menu, nullptr);
    gui().pump();
    menu->selectContent(menu->indexOfValue(String("connection")));
    pages.screens.ui.key(KeyCode::Fire);
    Form* page = menu->openPage(String("connection"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(gui().forms->current(), page);
    EXPECT_EQ(page->contentCount(), kRows);
    pages.screens.ui.key(KeyCode::SoftLeft);

    EXPECT_NE(gui().forms->current(), page);
    EXPECT_EQ(settings.inCounter, 1000 + received);
    EXPECT_EQ(settings.outCounter, 2000 + sent);
    EXPECT_LT(form->connector().sessionBytesReceived(), received);
    EXPECT_TRUE(ready());
    EXPECT_EQ(form->connector().transport(), String("TCP socket"));
    EXPECT_EQ(relay.links(), 1);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
