// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// The service browser of the main form against real servers on loopback,
// driven on the headless window: the server and its components browsed,
// the registration form fetched and submitted (also at a gateway component:
// refused, stored, the gateway a contact, removed), the server's commands
// listed and run, a peer's two-step command, search, error screens, Back
// through the screen stack and a late answer after a cancel; a peer's
// client version, and a slixmpp peer asking our features, version and idle
// time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/GatewayAccounts.h"
#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "screens/DiscoForm.h"
#include "screens/InfoForm.h"
#include "screens/XDataForm.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;

class ServicesOverXmpp : public testing::TestWithParam<const char*> {
  protected:
    ServicesOverXmpp() : server(GetParam()), servers(screens.ui.gui.scratch.folder()) {}
    ~ServicesOverXmpp() override {
        form.reset();
        DeleteWaitPopup();
        ShutdownSounds();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
        Endpoints::Reload();
        settings = Settings();
    }

    bool ejabberd() const { return std::string(GetParam()) == "ejabberd"; }
    int port() { return server.port("c2s_port"); }
    std::string ca() { return server.value("ca_file"); }

    MainForm* login() {
        EXPECT_TRUE(server.ok()) << server.error();
        TlsTrust::SetExtraTrustFile(ca());
        form = LoginAlice(screens.ui.gui, servers, port());
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }
    // The harness's component, known to the client as its ICQ gateway and
    // serving in-band registration; null (and the test failed) when it did
    // not join the server.
    std::unique_ptr<ContactPeer> gateway() {
        EXPECT_TRUE(server.ok()) << server.error();
        const std::string host = server.value("component_host");
        Endpoints::Set("IcqGatewayHost", String::fromUtf8Bytes(host));
        auto peer = std::make_unique<ContactPeer>(ContactPeer::Component{}, host,
                                                  server.value("component_secret"),
                                                  server.port("component_port"));
        EXPECT_EQ(peer->FullJid(), host);
        if (peer->FullJid() != host) {
            return nullptr;
        }
        peer->Command({"serve-registration"});
        EXPECT_FALSE(peer->WaitFor("serving").empty());
        return peer;
    }
    Screen* current() { return screens.ui.gui.forms->current(); }
    bool pending(MainForm::ServiceRequest which) { return form->serviceRequestPending(which); }
    // Waits for the request to be answered; the screen on top then.
    MainForm::StackEntry answered(MainForm::ServiceRequest which) {
        EXPECT_TRUE(until([&] { return !pending(which); })) << which;
        return form->topStackEntry();
    }
    DiscoForm* browser() {
        MainForm::StackEntry top = form->topStackEntry();
        return top.second == MainForm::kServiceBrowser ? static_cast<DiscoForm*>(top.first)
                                                       : nullptr;
    }
    // Selects the row of the browser on top whose action or address (and
    // node, when given) matches; whether there is one.
    bool select(const String& text, const String& node = String()) {
        DiscoForm* top = browser();
        if (top == nullptr) {
            return false;
        }
        for (int row = 0; row < top->contentCount(); ++row) {
            top->selectContent(row);
            if (top->selectedValue() == text ||
                (top->selectedJid() == text && (node.isEmpty() || top->selectedNode() == node))) {
                return true;
            }
        }
        return false;
    }
    // Chooses the row; a new browse or request starts.
    void choose(const String& text, const String& node = String()) {
        ASSERT_TRUE(select(text, node)) << text.toUtf8Bytes();
        form->handleDiscoveryCommand(51164);
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

TEST_P(ServicesOverXmpp, BrowseRegisterCommandsSearchAndErrors) {
    MainForm* main = login();
    ASSERT_NE(main, nullptr);

    // The server and its components.
    main->browse("localhost", String());
    MainForm::StackEntry top = answered(MainForm::kBrowseRequest);
    ASSERT_EQ(top.second, MainForm::kServiceBrowser);
    EXPECT_EQ(current(), top.first);
    DiscoForm* home = browser();
    ASSERT_TRUE(select("conference.localhost"));
    ASSERT_TRUE(select("proxy.localhost"));

    choose("conference.localhost");
    top = answered(MainForm::kBrowseRequest);
    ASSERT_EQ(top.second, MainForm::kServiceBrowser);
    EXPECT_NE(top.first, home);
    // A room service offers the join row.
    EXPECT_TRUE(select("join"));
    main->handleDiscoveryCommand(51146);
    EXPECT_EQ(current(), home);

    // The registration form, and its submit with the account's own login.
    choose("register");
    top = answered(MainForm::kRegisterFormRequest);
    ASSERT_EQ(top.second, MainForm::kRegistrationForm) << main->errorScreen();
    EXPECT_EQ(current(), top.first);
    main->handleDiscoveryCommand(51096);
    EXPECT_TRUE(main->registrationSubmitted());
    ASSERT_TRUE(until([&] { return !main->registrationSubmitted(); }));
    // The server takes the form back or refuses it; either way the answer
    // shows where the user is.
    if (main->topStackEntry().first == home) {
        EXPECT_EQ(current(), home);
    } else {
        ASSERT_NE(main->errorScreen(), nullptr);
        EXPECT_EQ(current(), main->errorScreen());
        main->handleDiscoveryCommand(51146);
    }
    EXPECT_EQ(main->topStackEntry().first, home);
    screens.ui.gui.forms->setNext(home);

    // The commands list, then a command node browsed: it runs at once and
    // its note shows.
    main->browse("localhost", "http://jabber.org/protocol/commands");
    top = answered(MainForm::kBrowseRequest);
    ASSERT_EQ(top.second, MainForm::kServiceBrowser);
    const String node = ejabberd() ? "ping" : "uptime";
    choose("localhost", node);
    ASSERT_TRUE(until([&] { return !pending(MainForm::kBrowseRequest); }));
    if (!ejabberd()) {
        // prosody has no items query for a command node: its error shows,
        // and the command is run as the browser's "execute" row does.
        ASSERT_NE(main->errorScreen(), nullptr);
        EXPECT_EQ(current(), main->errorScreen());
        main->executeCommand("localhost", node, "execute", String(), String());
    }
    ASSERT_TRUE(until([&] { return !pending(MainForm::kCommandRequest); }));
    ASSERT_NE(main->commandNoteScreen(), nullptr);
    EXPECT_EQ(current(), main->commandNoteScreen());
    EXPECT_FALSE(main->commandNoteScreen()->text().isEmpty());

    // An unknown command: the error screen over the stack's top.
    main->executeCommand("localhost", "no-such-command", "execute", String(), String());
    top = answered(MainForm::kCommandRequest);
    ASSERT_NE(main->errorScreen(), nullptr);
    EXPECT_EQ(current(), main->errorScreen());
    EXPECT_EQ(main->errorScreen()->getBackTarget(), top.first);

    // Search at the user directory: a data form at ejabberd, the old fields
    // at prosody.
    if (!ejabberd() && !std::filesystem::exists("/usr/lib/prosody/modules/mod_vjud")) {
        std::fprintf(stderr, "prosody's directory module is not installed: search skipped\n");
    } else {
        main->browse("vjud.localhost", String());
        ASSERT_EQ(answered(MainForm::kBrowseRequest).second, MainForm::kServiceBrowser);
        choose("search");
        top = answered(MainForm::kSearchFormRequest);
        ASSERT_EQ(top.second, MainForm::kSearchForm);
        main->handleDiscoveryCommand(51102);
        top = answered(MainForm::kSearchSubmitRequest);
        EXPECT_TRUE(top.second == MainForm::kSearchResult || current() == main->errorScreen())
            << top.second;
    }

    // Back through the stack to the first browser and on to the main form.
    while (main->stackSize() > 1) {
        main->handleDiscoveryCommand(51146);
    }
    EXPECT_EQ(current(), home);
    main->handleDiscoveryCommand(51146);
    EXPECT_EQ(current(), main);
}

TEST_P(ServicesOverXmpp, LateAnswersAfterCancelShowNothing) {
    MainForm* main = login();
    ASSERT_NE(main, nullptr);
    ContactPeer bob("bob@localhost", "bobpw", port(), ca());
    ASSERT_FALSE(bob.FullJid().empty());
    const String bobJid = String::fromUtf8Bytes(bob.FullJid());

    // Asked and cancelled at once: the answers come later.
    main->browse("localhost", String());
    main->handleDiscoveryCommand(51094);
    main->requestClientVersion(bobJid);
    main->cancelClientVersion();
    EXPECT_EQ(current(), main);
    // A request asked after both is answered after them.
    main->executeCommand("localhost", "no-such-command", "execute", String(), String());
    answered(MainForm::kCommandRequest);
    ASSERT_NE(main->errorScreen(), nullptr);
    for (int i = 0; i < 20; ++i) {
        screens.ui.gui.loop.waitForPosted(20);
        screens.ui.gui.advance(MainForm::kTickMs);
    }
    EXPECT_EQ(main->stackSize(), 0);
    EXPECT_EQ(main->browserFormCount(), 0);
    EXPECT_EQ(main->versionScreen(), nullptr);
    EXPECT_EQ(current(), main->errorScreen());

    // Asked and awaited: the peer's client shows.
    main->requestClientVersion(bobJid);
    ASSERT_TRUE(until([&] { return !main->versionRequested(); }));
    ASSERT_NE(main->versionScreen(), nullptr);
    EXPECT_EQ(current(), main->versionScreen());
    EXPECT_EQ(main->versionScreen()->text().indexOf("slixpeer\n1.0\n"), 0)
        << main->versionScreen()->text().toUtf8Bytes();

    // The peer's two-step command: a form with the submit key, the next
    // step, and the cancel.
    main->executeCommand(bobJid, "two-steps", "execute", String(), String());
    MainForm::StackEntry top = answered(MainForm::kCommandRequest);
    ASSERT_EQ(top.second, MainForm::kCommandForm);
    EXPECT_EQ(static_cast<Form*>(top.first)->getFormSoftKeys().getSoftKey(FormSoftKeys::Left).text,
              GetLangString(2));
    const String session = main->commandSession();
    EXPECT_FALSE(session.isEmpty());
    main->handleDiscoveryCommand(51105);
    top = answered(MainForm::kCommandRequest);
    ASSERT_EQ(top.second, MainForm::kCommandForm);
    EXPECT_EQ(main->stackSize(), 2);
    EXPECT_EQ(main->commandSession(), session);
}

TEST_P(ServicesOverXmpp, PeersAskOurFeaturesVersionAndIdleTime) {
    MainForm* main = login();
    ASSERT_NE(main, nullptr);
    ContactPeer bob("bob@localhost", "bobpw", port(), ca());
    ASSERT_FALSE(bob.FullJid().empty());
    const std::string alice = main->client().FullJid().toUtf8Bytes();

    std::string info = bob.Ask("info", "get", alice,
                               "<query xmlns='http://jabber.org/protocol/disco#info' node='n1'/>");
    EXPECT_EQ(info.rfind("result", 0), 0u) << info;
    EXPECT_NE(info.find("node=\"n1\""), std::string::npos) << info;
    for (const char* feature :
         {"jabber:iq:version", "jabber:iq:last",
          "http://jabber.org/protocol/si/profile/file-transfer", "http://jabber.org/protocol/ibb",
          "http://jabber.org/protocol/chatstates"}) {
        EXPECT_NE(info.find(feature), std::string::npos) << feature;
    }

    std::string version = bob.Ask("version", "get", alice, "<query xmlns='jabber:iq:version'/>");
    EXPECT_NE(version.find(">Zelvorant</"), std::string::npos) << version;

    // ejabberd answers a user's idle time itself to anybody who does not
    // share the user's presence: bob gets alice's first.
    if (ejabberd()) {
        bob.Send("<presence to='alice@localhost' type='subscribe'/>");
        ASSERT_TRUE(until([&] { return main->contacts().count("bob@localhost") != 0; }));
        main->client().ApproveAndSubscribe("bob@localhost");
        ASSERT_FALSE(bob.WaitFor("presence", {"alice@localhost", "subscribed"}).empty());
    }
    main->duties().noteActivity();
    screens.ui.gui.advance(42000);
    std::string last = bob.Ask("last", "get", alice, "<query xmlns='jabber:iq:last'/>");
    EXPECT_NE(last.find("seconds=\"42\""), std::string::npos) << last;
}

// The gateway commands at a gateway played by the harness's component: the
// account form opens, OK registers the saved login, Remove (which empties
// it first) leaves the gateway.
TEST_P(ServicesOverXmpp, GatewayCommandsAtTheComponent) {
    std::unique_ptr<ContactPeer> gateway = this->gateway();
    ASSERT_NE(gateway, nullptr);
    const std::string host = gateway->FullJid();
    MainForm* main = login();
    ASSERT_NE(main, nullptr);
    const std::string alice = main->client().FullJid().toUtf8Bytes();

    ASSERT_TRUE(main->handleDiscoveryCommand(51137));
    ASSERT_NE(main->gatewayScreen().form(), nullptr);
    EXPECT_EQ(current(), main->gatewayScreen().form());
    EXPECT_EQ(main->gatewayScreen().form()->gateway(), String("icq"));

    settings.icqEnable = true;
    settings.icqUsername = "123456";
    settings.icqPassword = "pw&1";
    ASSERT_TRUE(main->handleDiscoveryCommand(51027));
    EXPECT_EQ(current(), main);
    size_t at = 0;
    EXPECT_FALSE(gateway
                     ->WaitStanza(at, {alice, "jabber:iq:register", "<username>123456</username>",
                                       "<password>pw&amp;1<"})
                     .empty());
    EXPECT_FALSE(gateway->WaitFor("registered", {"alice@localhost", "123456", "pw&1"}).empty());
    ASSERT_TRUE(until([&] { return main->contacts().count(String::fromUtf8Bytes(host)) != 0; }));

    main->handleDiscoveryCommand(51137);
    settings.icqUsername = String();
    settings.icqPassword = String();
    ASSERT_TRUE(main->handleDiscoveryCommand(51173));
    EXPECT_FALSE(gateway->WaitStanza(at, {alice, "jabber:iq:register", "<remove"}).empty());
    EXPECT_FALSE(gateway->WaitFor("unregistered", {"alice@localhost"}).empty());
}

// The first item of the form of the widget type (an edit: with that
// caption, the legacy field's element name); null when none.
template <typename T>
T* Item(XDataForm* form, int type, const char* caption = nullptr) {
    for (int i = 0; i < form->contentCount(); ++i) {
        Widget* item = form->getContent(i);
        if (item->isKindOf(type) &&
            (caption == nullptr || static_cast<EditField*>(item)->caption() == String(caption))) {
            return static_cast<T*>(item);
        }
    }
    return nullptr;
}
EditField* LegacyField(XDataForm* form, const char* name) {
    return Item<EditField>(form, WidgetType::EditField, name);
}
CheckItem* RemoveBox(XDataForm* form) {
    return Item<CheckItem>(form, WidgetType::CheckItem);
}

// In-band registration at the gateway component through the service
// browser: a submit with a field left empty is refused and shows the error
// screen over the form; the filled form is stored at the component, which
// then asks for alice's presence as a gateway does, and the gateway joins
// her contact list. Asked again, the form comes filled and marked
// registered; its remove box leaves the gateway.
TEST_P(ServicesOverXmpp, RegistrationAtTheGatewayComponent) {
    std::unique_ptr<ContactPeer> gateway = this->gateway();
    ASSERT_NE(gateway, nullptr);
    const String host = String::fromUtf8Bytes(gateway->FullJid());
    MainForm* main = login();
    ASSERT_NE(main, nullptr);

    main->browse(host, String());
    ASSERT_EQ(answered(MainForm::kBrowseRequest).second, MainForm::kServiceBrowser)
        << main->errorScreen();
    DiscoForm* service = browser();
    choose("register");
    MainForm::StackEntry top = answered(MainForm::kRegisterFormRequest);
    ASSERT_EQ(top.second, MainForm::kRegistrationForm) << main->errorScreen();
    auto* registration = static_cast<XDataForm*>(top.first);
    EXPECT_EQ(current(), registration);
    EXPECT_TRUE(registration->isLegacy());
    EXPECT_EQ(registration->instructions(), String("Your network login\n"));
    EditField* username = LegacyField(registration, "username");
    EditField* password = LegacyField(registration, "password");
    ASSERT_NE(username, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(RemoveBox(registration), nullptr);

    // The password left empty: refused, and the error screen leads back to
    // the form as it was.
    username->setText("123456");
    main->handleDiscoveryCommand(51096);
    ASSERT_TRUE(until([&] { return !main->registrationSubmitted(); }));
    ASSERT_NE(main->errorScreen(), nullptr);
    EXPECT_EQ(current(), main->errorScreen());
    EXPECT_EQ(main->errorScreen()->getBackTarget(), registration);
    EXPECT_NE(main->errorScreen()->text().indexOf(GetLangString(624)), -1)
        << main->errorScreen()->text().toUtf8Bytes();
    EXPECT_EQ(main->topStackEntry().first, registration);
    EXPECT_FALSE(gateway->Has("registered"));
    main->errorScreen()->onCommand(ToolkitCommand::GoBack);
    screens.ui.gui.pump();
    EXPECT_EQ(current(), registration);
    EXPECT_EQ(username->getText(), String("123456"));

    // Filled: the component stores the login, and the browser shows again.
    password->setText("pw&1");
    main->handleDiscoveryCommand(51096);
    ASSERT_TRUE(until([&] { return !main->registrationSubmitted(); }));
    EXPECT_EQ(main->topStackEntry().first, service);
    EXPECT_EQ(current(), service);
    EXPECT_FALSE(gateway->WaitFor("registered", {"alice@localhost", "123456", "pw&1"}).empty());
    ASSERT_TRUE(until([&] {
        auto contact = main->contacts().find(host);
        return contact != main->contacts().end() &&
               contact->second->subscription == SubscriptionBoth;
    })) << "the gateway is not a contact with both subscriptions";

    // The form again: filled in, with the box that removes the login.
    choose("register");
    top = answered(MainForm::kRegisterFormRequest);
    ASSERT_EQ(top.second, MainForm::kRegistrationForm) << main->errorScreen();
    registration = static_cast<XDataForm*>(top.first);
    ASSERT_NE(LegacyField(registration, "username"), nullptr);
    EXPECT_EQ(LegacyField(registration, "username")->getText(), String("123456"));
    CheckItem* remove = RemoveBox(registration);
    ASSERT_NE(remove, nullptr);
    remove->setChecked(true);
    main->handleDiscoveryCommand(51096);
    ASSERT_TRUE(until([&] { return !main->registrationSubmitted(); }));
    EXPECT_EQ(current(), service);
    EXPECT_FALSE(gateway->WaitFor("unregistered", {"alice@localhost"}).empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, ServicesOverXmpp, testing::Values("prosody", "ejabberd"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
