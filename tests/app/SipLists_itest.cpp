// links: xmpp
// clang-format off
// support: xmpp/ContactPeer xmpp/ServerLogin gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// clang-format on
//
// The calling service played by a slixmpp account: it answers the device's
// commands with canned lists, and checks the exact texts that arrive. The
// lists go through their screens: an account edited, a plan added with a
// provider picked from the service's names, a removal answered after the
// selection moved, and the Gizmo Project account check. On prosody and
// ejabberd.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/SipLists.h"
#include "data/Settings.h"
#include "foundation/Base64.h"
#include "foundation/EventLoop.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "screens/InfoForm.h"
#include "settings_ui/DialPlanForm.h"
#include "settings_ui/DialPlanListForm.h"
#include "settings_ui/SipAccountForm.h"
#include "settings_ui/SipProviderListForm.h"
#include "tests/gui/FormDriver_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The wait a request with the wait popup promises: 30 s.
constexpr int kAnswerWaitMs = 30000;

constexpr int WaitMs = 15000;

// The service's replies cross to the GUI thread and go to the lists, as the
// main form hands them on.
class ReplyWiring : public RecordingListener {
  public:
    explicit ReplyWiring(EventLoop& loop) : loop_(loop) {}
    void onXmppMorvellinkMessage(const String& body, const String& from) override {
        RecordingListener::onXmppMorvellinkMessage(body, from);
        loop_.post([this, body] {
            if (lists != nullptr && (lists->onReply(body) || lists->onGizmoReply(body))) {
                ++taken;
            }
        });
    }
    SipLists* lists = nullptr;  // GUI thread
    int taken = 0;              // GUI thread

  private:
    EventLoop& loop_;
};

class SipListsOverXmpp : public testing::TestWithParam<const char*> {
  protected:
    SipListsOverXmpp() : server(GetParam()) { settings = Settings(); }
    ~SipListsOverXmpp() override {
        wiring.lists = nullptr;
        lists.closeForms();
        settings = Settings();
        ui.gui.forms->setNext(&ui.previous);
        ui.gui.pump();
        client.Stop();
        ui.gui.pump();
        DeleteWaitPopup();
        TlsTrust::SetExtraTrustFile("");
        Endpoints::Reload();
    }
    bool until(const std::function<bool()>& done) { return ui.gui.pumpUntil(done, WaitMs); }
    // The next command that reaches the service, as its text.
    std::string command(ContactPeer& service, const std::string& text) {
        return service.WaitStanza(mark, {"<body>" + text + "</body>"});
    }
    // The service answers with a reply text (line breaks kept).
    void answer(ContactPeer& service, const std::string& body) {
        int before = wiring.taken;
        service.Send("<iq type='set' id='r" + std::to_string(++replies) + "' to='" + alice +
                     "'><morvellink xmlns='" + XmppClient::ServiceNamespace + "'><body>" + body +
                     "</body></morvellink></iq>");
        EXPECT_TRUE(until([&] { return wiring.taken > before; })) << body << EventDump(wiring);
    }
    Screen* current() { return ui.gui.forms->current(); }
    // The service account and the user log in; the lists hear the replies.
    void logIn() {
        ASSERT_TRUE(server.ok()) << server.error();
        servicePeer = std::make_unique<ContactPeer>(
            "bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
        serviceJid = servicePeer->FullJid();
        ASSERT_FALSE(serviceJid.empty());
        client.SetServiceAccount(String::fromUtf8Bytes(serviceJid));
        ASSERT_TRUE(LogIn(client, wiring, server)) << EventDump(wiring);
        alice = client.FullJid().toUtf8Bytes();
        wiring.lists = &lists;
    }

    PeerServer server;
    std::unique_ptr<ContactPeer> servicePeer;
    FormDriver ui;
    ReplyWiring wiring{ui.gui.loop};
    XmppClient client{&wiring};
    std::string serviceJid;
    std::string alice;
    size_t mark = 0;
    int replies = 0;
    SipLists lists{ui.gui.forms.get(), &ui.previous, [this](const String& text) {
                       client.SendMorvellinkSession(String::fromUtf8Bytes(serviceJid), text);
                   }};
};

TEST_P(SipListsOverXmpp, ListsEditedThroughTheirScreens) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    ContactPeer& service = *servicePeer;

    // The account list: a nine-field line is skipped, a trailing ";" too.
    lists.onCommand(SipLists::ListSipAccounts);
    ASSERT_FALSE(command(service, "get_sip_providers").empty());
    answer(service,
           "get_sip_providers_processed\n1;ann;sip.a.example;5060;pw;1;+;1;OK;registered\n"
           "2;bob;sip.b.example;5060;;1;;1;OK\n3;cy;sip.c.example;5062;;0;;0;Failed;\n"
           "4;dee;sip.d.example;5060;x;1;;0;OK;;\n");
    SipProviderListForm* list = lists.sipListForm();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(current(), list);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->rowTexts(1), (std::vector<String>{"dee", "sip.d.example"}));

    // Edit the first account on its screen: the password travels in Base64.
    ui.key(KeyCode::Fire);
    SipAccountForm* editor = lists.sipAccountForm();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(current(), editor);
    editor->portField().setText("5070");
    editor->numberField().setText("");
    editor->optionBox().setChecked(false);
    ui.key(KeyCode::SoftLeft);
    std::string sent = Base64EncodeText("ann;sip.a.example;5070;pw;1;;0;1;").toUtf8Bytes();
    ASSERT_FALSE(command(service, "set_sip_provider " + sent).empty());
    answer(service, "set_sip_provider_processed");
    EXPECT_EQ(current(), list);

    // Remove the second; the user moves to the first before the reply.
    list->selectContent(1);
    lists.onCommand(SipLists::RemoveSipAccount);
    ASSERT_FALSE(command(service, "remove_sip_provider 4").empty());
    list->selectContent(0);
    answer(service, "remove_sip_provider_processed");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->rowTexts(0), (std::vector<String>{"ann", "sip.a.example"}));

    // Dial plans: seven fields skipped, a ninth ignored; a new plan with a
    // provider the service names for its pattern.
    lists.onCommand(SipLists::ListDialPlans);
    ASSERT_FALSE(command(service, "get_dial_plans").empty());
    answer(service,
           "getdialplans_processed\n3;+44*;Example;1;0;x;12;1\n4;+1*;Other;1;0;x;13\n"
           "5;00*;Third;0;2;;14;0;more\n");
    DialPlanListForm* plans = lists.dialPlanListForm();
    ASSERT_NE(plans, nullptr);
    ASSERT_EQ(plans->rowCount(), 2);
    lists.onCommand(SipLists::NewDialPlan);
    DialPlanForm* plan = lists.dialPlanForm();
    ASSERT_NE(plan, nullptr);
    plan->selectContent(1);
    ui.gui.pump();
    ui.type(u"+49*");
    plan->selectContent(2);
    ui.gui.pump();
    ui.key(KeyCode::Fire);
    ASSERT_FALSE(command(service, "get_voip_providers +49*").empty());
    answer(service, "get_voip_providers_processed\nCheap;1\nFast;2\n");
    ASSERT_NE(plan->picker(), nullptr);
    ASSERT_EQ(current(), plan->picker());
    ui.key(KeyCode::Down);
    ui.key(KeyCode::Down);
    ui.key(KeyCode::Fire);
    ASSERT_EQ(current(), plan);
    EXPECT_EQ(plan->providerChoice().text(), String("Fast"));
    ui.key(KeyCode::SoftLeft);
    sent = Base64EncodeText("1;+49*;Fast;1;0;;0;0;").toUtf8Bytes();
    ASSERT_FALSE(command(service, "set_dial_plan " + sent).empty());
    answer(service, "set_dial_plan_processed id=77;");
    EXPECT_EQ(current(), plans);
    ASSERT_EQ(plans->rowCount(), 3);
    EXPECT_EQ(plans->rowTexts(2), (std::vector<String>{"+49*", "Fast"}));
    EXPECT_EQ(lists.dialPlans()[2].id, 77);
}

TEST_P(SipListsOverXmpp, AGizmoProjectUserGetsTheProxyAccount) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    ContactPeer& service = *servicePeer;
    Endpoints::Set("GizmoSipProxyHost", "proxy.gizmo.test");
    settings.account = "Gizmo Project";
    settings.username = "ann@chat.gizmo.test";
    settings.password = "pw";

    lists.checkGizmoAccount();
    ASSERT_FALSE(command(service, "get_sip_providers").empty());
    answer(service, "get_sip_providers_processed\n5;ann;sip.other.test;5060;pw;1;+;1;OK;x\n");
    std::string sent = Base64EncodeText("ann;proxy.gizmo.test;5060;pw;1;+;1;0;").toUtf8Bytes();
    EXPECT_FALSE(command(service, "set_sip_provider " + sent).empty());
    EXPECT_EQ(current(), &ui.previous) << "no screen opens";
}

// The service account is online but never answers: the wait ends at its
// bound with a screen that says so.
TEST_P(SipListsOverXmpp, ASilentServiceEndsTheWait) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    lists.onCommand(SipLists::ListDialPlans);
    ASSERT_FALSE(command(*servicePeer, "get_dial_plans").empty());
    ui.gui.pump();
    EXPECT_EQ(current(), TheWaitPopup());
    ui.gui.advance(kAnswerWaitMs);
    ASSERT_NE(lists.noAnswerForm(), nullptr);
    EXPECT_EQ(current(), lists.noAnswerForm());
    EXPECT_EQ(lists.noAnswerForm()->text(), GetLangString(598));
    EXPECT_FALSE(lists.anyPending());
}

INSTANTIATE_TEST_SUITE_P(Servers, SipListsOverXmpp, testing::Values("prosody", "ejabberd"));

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
