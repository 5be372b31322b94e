// clang-format off
// support: foundation/TempFolder net/FakeRelayServer screens/ScreenFixture gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// clang-format on
#include "app/RelayServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/Base64.h"
#include "foundation/StringUtil.h"
#include "gui/KeyCode.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/NetText.h"
#include "platform/net/TlsTrust.h"
#include "screens/ConnectivityTestForm.h"
#include "tests/foundation/TempFolder_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/FakeRelayServer_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

// The relay servers against real ones on loopback: coturn on both its ports,
// the relay stand-in, a second one that never answers, and the HTTPS server
// as the public-address echo.

namespace {

String B64(const std::string& text) {
    return Base64EncodeText(String::fromUtf8Bytes(text));
}

std::string Lines(const std::vector<ServerRecord>& records) {
    std::string out;
    for (const ServerRecord& record : records) {
        out += (record.host + ":" + record.port + " " + record.replyPercent + " ").toUtf8Bytes();
    }
    return out;
}

std::string Texts(ZConnection& connection, bool stun) {
    std::lock_guard<Mutex> hold(RelayServerLock());
    return stun ? BufferText(connection.stunHost) + ":" + BufferText(connection.stunPort)
                : BufferText(connection.turnHost) + ":" + BufferText(connection.turnPort);
}

class RelayLive : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(coturn.ok()) << coturn.error();
        ASSERT_TRUE(web.ok()) << web.error();
        ASSERT_TRUE(relay.ok());
        ASSERT_TRUE(mute.ok());
        mute.setFault(FakeRelayServer::Fault::kSilent);
        silentPort = std::to_string(mute.port());
        stunPort = std::to_string(coturn.port("stun_port"));
        altPort = std::to_string(coturn.port("stun_alt_port"));
        relayPort = std::to_string(relay.port());
        CreateZConnection();
    }

    // The service's answer: the lists in the order a service might send them,
    // the silent server first.
    String answer() const {
        const std::string page =
            "https://localhost:" + std::to_string(web.port("https_port")) + "/servers.html";
        return "setmobile_response " + B64(page) + " " + B64("127.0.0.1:5222 127.0.0.2:5223") +
               " " +
               B64("127.0.0.1:" + silentPort + " 127.0.0.1:" + stunPort + " 127.0.0.1:" + altPort) +
               " " +
               B64("127.0.0.1:" + silentPort + " 127.0.0.1:" + relayPort +
                   " 127.0.0.1:" + stunPort);
    }

    PeerServer coturn{"coturn"};
    PeerServer web{"http"};
    FakeRelayServer relay;
    FakeRelayServer mute;  // answers nothing
    std::string silentPort;
    FakeDataBearer bearer;
    std::string stunPort;
    std::string altPort;
    std::string relayPort;
};

TEST_F(RelayLive, ServiceListsAreStoredProbedAndTheBestChosen) {
    TempFolder folder;
    ServerCache cache(folder.path());
    RelayServers relays(cache, [] { return static_cast<ZConnection*>(TheZConnection); });
    relays.setRelayServers(answer());
    relays.waitForProbe();

    EXPECT_EQ(folder.read("url.txt"),
              "https://localhost:" + std::to_string(web.port("https_port")) + "/servers.html\r\n");
    EXPECT_NE(folder.read("ip.txt").find("\r\n127.0.0.1:5222\r\n127.0.0.2:5223\r\n"),
              std::string::npos);
    // Both coturn ports answer every request and lead; which of the two
    // comes first is a matter of their latencies. The silent port is last.
    const std::vector<ServerRecord> stun = cache.relayList(true);
    ASSERT_EQ(stun.size(), 3u);
    const std::string leaders = Lines({stun[0], stun[1]});
    EXPECT_TRUE(leaders == "127.0.0.1:" + stunPort + " 100 127.0.0.1:" + altPort + " 100 " ||
                leaders == "127.0.0.1:" + altPort + " 100 127.0.0.1:" + stunPort + " 100 ")
        << leaders;
    EXPECT_EQ(Lines({stun[2]}), "127.0.0.1:" + silentPort + " 0 ");
    EXPECT_EQ(stun[2].latencyMs, 9999);
    EXPECT_EQ(Texts(*TheZConnection, true), "127.0.0.1:" + stun[0].port.toUtf8Bytes());

    // The relay's own list: coturn's port was measured in the STUN pass and
    // keeps that measurement; the stand-in answers too.
    const std::vector<ServerRecord> turn = cache.relayList(false);
    ASSERT_EQ(turn.size(), 3u);
    EXPECT_EQ(Lines({turn[2]}), "127.0.0.1:" + silentPort + " 0 ");
    for (const ServerRecord& record : turn) {
        if (record.port.toUtf8Bytes() == stunPort) {
            const ServerRecord& measured = stun[0].port == record.port ? stun[0] : stun[1];
            EXPECT_EQ(record.latencyMs, measured.latencyMs);
            EXPECT_EQ(record.probeTime, measured.probeTime);
        }
    }
    EXPECT_EQ(Texts(*TheZConnection, false), "127.0.0.1:" + turn[0].port.toUtf8Bytes());
    EXPECT_NE(folder.read("stun.txt").find("127.0.0.1;" + silentPort + ";"), std::string::npos);
    EXPECT_NE(folder.read("turn.txt").find("127.0.0.1;" + relayPort + ";"), std::string::npos);
}

TEST_F(RelayLive, ConnectivityTestOnTheWindow) {
    ScreenFixture screens;
    TempFolder folder;  // the user folder, where the report goes
    ServerCache cache(folder.path());
    RelayServers relays(cache, [] { return static_cast<ZConnection*>(TheZConnection); });
    relays.setRelayServers(answer());
    relays.waitForProbe();
    TlsTrust::SetExtraTrustFile(web.value("ca_file"));
    Endpoints::Set("PublicAddressEcho",
                   String::fromUtf8Bytes(
                       "https://localhost:" + std::to_string(web.port("https_port")) + "/ip"));
    ConnectivitySteps steps = DefaultConnectivitySteps(
        [&relays](const std::atomic<bool>& cancel) { relays.probeRelayServers(true, &cancel); });
    steps.relayList = [&cache](bool stun) {
        std::lock_guard<Mutex> hold(RelayServerLock());
        return cache.relayList(stun);
    };
    auto form = std::make_unique<ConnectivityTestForm>(screens.ui.gui.forms.get(), steps);
    form->show(&screens.ui.previous);
    screens.ui.gui.pump();

    // Cancel a test at once and start again: the second one reports.
    screens.ui.key(KeyCode::SoftLeft);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_FALSE(form->isTesting());
    screens.ui.key(KeyCode::SoftLeft);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (form->isTesting() && std::chrono::steady_clock::now() < deadline) {
        screens.ui.gui.advance(ConnectivityTestForm::kTimerPeriodMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(form->isTesting()) << "the test did not end";
    screens.ui.gui.pump();

    const std::vector<ServerRecord> stun = cache.relayList(true);
    const std::vector<ServerRecord> turn = cache.relayList(false);
    ASSERT_EQ(stun.size(), 3u);
    ASSERT_EQ(turn.size(), 3u);
    // Every STUN server, then the relay stand-in, the one TURN server that is
    // no STUN server.
    const auto rows = form->rowTexts();
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][1], stun[i].port);
        EXPECT_EQ(rows[i][2], String() + stun[i].replyPercent);
    }
    for (const ServerRecord& record : turn) {
        if (record.port.toUtf8Bytes() == relayPort) {
            EXPECT_EQ(rows[3], (std::vector<String>{"127.0.0.1", record.port, "100",
                                                    String() + record.latencyMs}));
        }
    }

    std::string expected =
        "HTTPS_ADDR = 127.0.0.1\r\n"
        "LOCAL_ADDR = 127.0.0.1\r\n"
        "INTERFACE_ADDR = " +
        OwnAddressTowardLoopback() +
        "\r\n"
        "######### STUN LIST ###########\r\n";
    for (const ServerRecord& record : stun) {
        expected += FormatServerRecordLine(record).toUtf8Bytes() + "\r\n";
    }
    expected += "######### TURN LIST ###########\r\n";
    for (const ServerRecord& record : turn) {
        expected += FormatServerRecordLine(record).toUtf8Bytes() + "\r\n";
    }
    EXPECT_EQ(folder.read("zelvorant_test.log"), expected);

    // Leaving while a test runs does not wait for its worker, which stops at
    // the next server; it uses this test's relay servers and cache, so it is
    // joined before they go.
    screens.ui.key(KeyCode::SoftLeft);
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    form.reset();
    JoinConnectivityWorkers();
    DeleteWaitPopup();
    TlsTrust::SetExtraTrustFile("");
    Endpoints::Reload();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
