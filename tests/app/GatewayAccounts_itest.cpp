// links: xmpp
// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference xmpp/ContactPeer xmpp/ServerLogin
// clang-format on
//
// A gateway played by a slixmpp component of the server as the ICQ gateway:
// the user's OK on the gateway account screen registers with the typed
// login, switching it off leaves the gateway, and the gateway's refusal of
// the login opens its screen again with a notice. The same words from a
// plain contact open nothing. On prosody and ejabberd.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/GatewayAccounts.h"
#include "data/ContactValues.h"
#include "data/Settings.h"
#include "foundation/EventLoop.h"
#include "gui/CommandListener.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "tests/app/FakeContactRecords.h"
#include "tests/gui/FormDriver_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int WaitMs = 15000;

// The client's events as the main form takes them: an error message crosses
// to the GUI thread and goes to the gateway screen first.
class ErrorWiring : public RecordingListener {
  public:
    explicit ErrorWiring(EventLoop& loop) : loop_(loop) {}
    void onXmppErrorMessage(const String& from, const String& code, const String& text) override {
        RecordingListener::onXmppErrorMessage(from, code, text);
        loop_.post([this, from, text] {
            if (screen != nullptr && !screen->openOnLoginFailure(from, text)) {
                ++ordinaryErrors;
            }
        });
    }
    GatewayAccountScreen* screen = nullptr;  // GUI thread
    int ordinaryErrors = 0;                  // GUI thread

  private:
    EventLoop& loop_;
};

// The main form's handler of the screen's two commands.
class Owner : public CommandListener {
  public:
    void onCommand(int) override { apply(); }
    std::function<void()> apply;
};

class GatewayOverXmpp : public testing::TestWithParam<const char*> {
  protected:
    GatewayOverXmpp() : server(GetParam()) { settings = Settings(); }
    ~GatewayOverXmpp() override {
        settings = Settings();
        holder.close();
        ui.gui.forms->setNext(&ui.previous);
        ui.gui.pump();
        client.Stop();
        ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
        Endpoints::Reload();
    }
    bool until(const std::function<bool()>& done) { return ui.gui.pumpUntil(done, WaitMs); }
    void type(int row, const std::u16string& text) {
        holder.form()->selectContent(row);
        ui.gui.pump();
        ui.type(text);
    }

    PeerServer server;
    FormDriver ui;
    ErrorWiring wiring{ui.gui.loop};
    XmppClient client{&wiring};
    FakeContactRecords contacts;
    Owner owner;
    GatewayAccountScreen holder{ui.gui.forms.get(), &owner};
};

TEST_P(GatewayOverXmpp, RegisterLeaveAndRefusedLogin) {
    ASSERT_TRUE(server.ok()) << server.error();
    std::string gatewayHost = server.value("component_host");
    Endpoints::Set("IcqGatewayHost", String::fromUtf8Bytes(gatewayHost));
    ContactPeer gateway(ContactPeer::Component{}, gatewayHost, server.value("component_secret"),
                        server.port("component_port"));
    ASSERT_EQ(gateway.FullJid(), gatewayHost);
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());

    ASSERT_TRUE(LogIn(client, wiring, server)) << EventDump(wiring);
    client.SendInitialPresence(1, "", 5);
    std::string alice = client.FullJid().toUtf8Bytes();
    wiring.screen = &holder;
    owner.apply = [this] {
        ApplyGatewayAccount(holder.form()->gateway(), settings, contacts, client);
    };

    // The user types a login and confirms: the gateway gets it as typed.
    settings.icqEnable = true;
    holder.open("icq", "");
    ui.gui.pump();
    ASSERT_NE(holder.form(), nullptr);
    type(1, u"123456");
    type(2, u"pw&1");
    ui.key(KeyCode::SoftLeft);
    size_t at = 0;
    std::string request = gateway.WaitStanza(
        at, {alice, "jabber:iq:register", "<username>123456</username>", "<password>pw&amp;1<"});
    ASSERT_FALSE(request.empty());
    gateway.Send("<iq type='result' id='" + ContactPeer::Attribute(request, "id") + "' from='" +
                 gatewayHost + "' to='" + alice + "'/>");
    RosterItemInfo* record = contacts.findRecord(String::fromUtf8Bytes(gatewayHost));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, KindIcq);
    EXPECT_FALSE(gateway.WaitFor("presence\t" + alice + "\t\t").empty());

    // Switched off: the account is left.
    holder.form()->selectContent(3);
    ui.key(KeyCode::Fire);
    ASSERT_FALSE(holder.form()->switchBox().isChecked());
    ui.key(KeyCode::SoftLeft);
    EXPECT_FALSE(gateway.WaitFor("presence\talice@localhost\tunsubscribe").empty());
    EXPECT_FALSE(gateway.WaitStanza(at, {alice, "jabber:iq:register", "<remove"}).empty());

    // Back on the earlier screen: the words of a refused login from a plain
    // contact are an ordinary error; from the gateway they open its screen.
    ui.key(KeyCode::SoftRight);
    ASSERT_EQ(ui.gui.forms->current(), &ui.previous);
    GatewayAccountsForm* before = holder.form();
    const std::string refusal =
        "' type='error'><error type='auth' code='401'><not-authorized "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Authentication Error</text></error>"
        "</message>";
    bob.Send("<message to='" + alice + refusal);
    ASSERT_TRUE(until([this] { return wiring.ordinaryErrors == 1; })) << EventDump(wiring);
    EXPECT_EQ(holder.form(), before);
    EXPECT_EQ(ui.gui.forms->current(), &ui.previous);

    gateway.Send("<message from='" + gatewayHost + "' to='" + alice + refusal);
    // (A fresh screen may take the freed one's address: its notice tells it.)
    ASSERT_TRUE(until([this] {
        return holder.form() != nullptr && ui.gui.forms->current() == holder.form() &&
               !holder.form()->noticeLine().getText().isEmpty();
    })) << EventDump(wiring);
    EXPECT_EQ(holder.form()->gateway(), String("icq"));
    EXPECT_EQ(holder.form()->noticeLine().getText(), String("Wrong password or username!"));
    EXPECT_EQ(wiring.ordinaryErrors, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, GatewayOverXmpp, testing::Values("prosody", "ejabberd"));

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
