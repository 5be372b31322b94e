// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient calls/CallPeerLine net/FakeRelayServer
// clang-format on
// A call of the main form that goes through the servers the calling service
// named: on prosody, the service (a slixmpp account) answers the main form's
// phone-number registration with STUN servers (a silent port and coturn on
// both its ports) and relay servers (a silent port and the relay stand-in);
// the main form probes them, and the call with a call-peer process then
// learns its public address from coturn and its relay from the stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/MainForm.h"
#include "app/RelayServers.h"
#include "calls/NotificationSounds.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Base64.h"
#include "net/Endpoints.h"
#include "net/NetText.h"
#include "net/ZConnection.h"
#include "platform/audio/AudioDevice.h"
#include "platform/net/TlsTrust.h"
#include "screens/CallForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/calls/CallPeerTools.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/FakeRelayServer_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;

std::string B64(const std::string& text) {
    return Base64EncodeText(String::fromUtf8Bytes(text)).toUtf8Bytes();
}

std::string Texts(bool stun) {
    std::lock_guard<Mutex> hold(RelayServerLock());
    return stun ? BufferText(TheZConnection->stunHost) + ":" + BufferText(TheZConnection->stunPort)
                : BufferText(TheZConnection->turnHost) + ":" + BufferText(TheZConnection->turnPort);
}

void NameServers(const std::string& host, const std::string& port) {
    std::lock_guard<Mutex> hold(RelayServerLock());
    for (Buffer* text : {&TheZConnection->stunHost, &TheZConnection->turnHost}) {
        text->AssignChars(host.c_str());
    }
    for (Buffer* text : {&TheZConnection->stunPort, &TheZConnection->turnPort}) {
        text->AssignChars(port.c_str());
    }
}

class RelayCall : public testing::Test {
  protected:
    RelayCall()
        : server("prosody"),
          coturn("coturn"),
          servers(screens.ui.gui.scratch.folder()),
          savedCodec_(settings.codec) {
        settings.codec = "PCMU";
        settings.phone = String();
    }
    ~RelayCall() override {
        form.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        ShutdownSounds();
        SetAudioChoice(AudioChoice{});
        TlsTrust::SetExtraTrustFile("");
        settings.codec = savedCodec_;
        Endpoints::Reload();
    }

    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }

    // The service's answer: the silent port heads both server lists.
    std::string answer() const {
        const std::string silent = "127.0.0.1:" + std::to_string(mute.port());
        return "setmobile_response " + B64("https://localhost/servers.html") + " " +
               B64("127.0.0.1:5222") + " " +
               B64(silent + " 127.0.0.1:" + std::to_string(coturn.port("stun_port")) +
                   " 127.0.0.1:" + std::to_string(coturn.port("stun_alt_port"))) +
               " " + B64(silent + " 127.0.0.1:" + std::to_string(standIn.port()));
    }

    ScreenFixture screens;
    PeerServer server;
    PeerServer coturn;
    FakeRelayServer standIn;
    FakeRelayServer mute;  // answers nothing
    ServerCache servers;
    std::unique_ptr<MainForm> form;

  private:
    String savedCodec_;
};

// Bob's receive side starts late, so neither side hears the other at first:
// alice moves to the public address coturn told her and then to her relay
// at the stand-in (bob, told of the same servers by hand, to his), and the
// tone crosses both ways through the relays. Without the service's lists
// her connection names a server that never answers, and she would have
// neither address.
TEST_F(RelayCall, CallUsesTheServersTheServiceNamed) {
    ASSERT_TRUE(server.ok()) << server.error();
    ASSERT_TRUE(coturn.ok()) << coturn.error();
    ASSERT_TRUE(standIn.ok());
    ASSERT_TRUE(mute.ok());
    mute.setFault(FakeRelayServer::Fault::kSilent);
    CreateZConnection();
    NameServers("127.0.0.1", std::to_string(mute.port()));

    auto service = std::make_unique<ContactPeer>("carol@localhost", "carolpw",
                                                 server.port("c2s_port"), server.value("ca_file"));
    ASSERT_FALSE(service->FullJid().empty());
    Endpoints::Set("ServiceBotJid", String::fromUtf8Bytes(service->FullJid()));
    const std::string tone = MakeTone(server);
    const std::string alicePlays = server.dir() + "/relay-alice.wav";
    const std::string bobPlays = server.dir() + "/relay-bob.wav";
    SetAudioChoice(AudioChoice{"wav", alicePlays, tone});
    form = LogInAlice(screens, servers, server.port("c2s_port"), server.value("ca_file"), kWaitMs);
    ASSERT_EQ(form->connectionState(), kReady);
    form->show(&screens.ui.previous);
    const std::string aliceJid = form->client().FullJid().toUtf8Bytes();

    // The registration reaches the service, whose answer names the servers.
    size_t mark = 0;
    std::string setmobile;
    ASSERT_TRUE(until([&] {
        if (setmobile.empty()) {
            setmobile = service->WaitStanza(mark, {"<body>setmobile "}, 50);
        }
        return !setmobile.empty();
    })) << Dump(*service);
    service->Send("<iq type='set' id='r1' to='" + aliceJid + "'><morvellink xmlns='" +
                  XmppClient::ServiceNamespace + "'><body>" + answer() +
                  "</body></morvellink></iq>");
    ASSERT_TRUE(until([&] { return !form->setmobilePending(); }));
    form->relayServers().waitForProbe();
    const std::string stunServer = Texts(true);
    EXPECT_TRUE(stunServer == "127.0.0.1:" + std::to_string(coturn.port("stun_port")) ||
                stunServer == "127.0.0.1:" + std::to_string(coturn.port("stun_alt_port")))
        << stunServer;
    EXPECT_EQ(Texts(false), "127.0.0.1:" + std::to_string(standIn.port()));

    auto bob = CallPeer(server, "bob");
    ASSERT_FALSE(bob->FullJid().empty());
    const bool compact = bob->FullJid().find("/zelvorant") != std::string::npos;
    Command(*bob, {"header", compact ? "3" : "2"});
    Command(*bob, {"audio", bobPlays, tone});
    // Bob learns his addresses from coturn and the stand-in as well.
    Command(*bob, {"servers", "127.0.0.1", std::to_string(coturn.port("stun_port")),
                   std::to_string(standIn.port())});
    Command(*bob, {"deaf", "6000"});
    size_t b = 0;
    Command(*bob, {"call", aliceJid, "PCMU"});
    const std::string id = FieldOf(bob->WaitAfter(b, "event\tOutgoingCall"), 2);
    ASSERT_FALSE(id.empty()) << Dump(*bob);
    ASSERT_TRUE(until([&] { return form->incomingCallForm() != nullptr; }));
    ASSERT_TRUE(form->handleCallCommand(MainForm::kAcceptVoiceCall));
    CallForm* screen = form->callForm();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(until([&] { return screen->state() == CallForm::Established; })) << Dump(*bob);
    ASSERT_FALSE(bob->WaitAfter(b, "event\tOutgoingEstablished", {id}).empty()) << Dump(*bob);

    // Alice's public address, then her relay: the last allocation, hers,
    // made when the call reached her. (Each of her candidates elements holds
    // one candidate.)
    EXPECT_TRUE(bob->Has("received\t", {id, "name='rtp'", "type='stun'", "generation='1'"}))
        << Dump(*bob);
    EXPECT_GE(standIn.allocations(), 2);
    EXPECT_TRUE(bob->Has("received\t", {id, "name='rtp'", "type='relay'", "generation='2'",
                                        "port='" + std::to_string(standIn.relayPort()) + "'"}))
        << Dump(*bob);
    const int relayedBefore = standIn.relayed();
    for (int waited = 0; waited < 4000; waited += 50) {
        screens.ui.gui.loop.waitForPosted(50);
        screens.ui.gui.pump();
    }
    // The 60 ms packets of 4 s go through the relays, less a few for the
    // edges.
    EXPECT_GE(standIn.relayed() - relayedBefore, 60);

    Command(*bob, {"hangup", id});
    ASSERT_TRUE(until([&] { return form->callState() == 0; }));
    ExpectTone(bobPlays, 50, 0.05);
    ExpectTone(alicePlays, 50, 0.05);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
