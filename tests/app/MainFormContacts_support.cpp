#include "tests/app/MainFormContacts_support.h"

#include <gtest/gtest.h>

#include "calls/NotificationSounds.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "tests/xmpp/LoggedInClient_support.h"

bool RunTicksUntil(GuiFixture& gui, const std::function<bool()>& done, int waitMs) {
    for (int waited = 0; !done() && waited < waitMs; waited += 50) {
        gui.loop.waitForPosted(50);
        gui.advance(MainForm::kTickMs);
    }
    return done();
}

std::unique_ptr<MainForm> LogInAlice(ScreenFixture& screens, ServerCache& servers, int port,
                                     const std::string& caFile, int waitMs) {
    TlsTrust::SetExtraTrustFile(caFile);
    return LoginAlice(screens.ui.gui, servers, port, false, waitMs);
}

std::unique_ptr<MainForm> LoginAlice(GuiFixture& gui, ServerCache& servers, int port, bool ssl,
                                     int waitMs) {
    settings.account = "Jabber";
    settings.username = "alice@localhost";
    settings.password = "alicepw";
    settings.connection_type = ssl ? "SSL socket" : "TCP socket";
    settings.host = "localhost";
    settings.port = String() + port;
    settings.useTLS = !ssl;
    return ConnectMainForm(gui, servers, waitMs);
}

std::unique_ptr<MainForm> ConnectMainForm(GuiFixture& gui, ServerCache& servers, int waitMs) {
    auto form = std::make_unique<MainForm>(gui.forms.get(), gui.clock, servers);
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->connect();
    constexpr int kReady = 4;
    EXPECT_TRUE(RunTicksUntil(
        gui, [&] { return form->connectionState() == kReady; }, waitMs));
    return form;
}

MainFormSession::MainFormSession()
    : servers(screens.ui.gui.scratch.folder()), savedAppFolder_(AppFolder) {
    Endpoints::Set("AimGatewayHost", "aim.gw");
    Endpoints::Set("IcqGatewayHost", "icq.gw");
    Endpoints::Set("MsnGatewayHost", "msn.gw");
    Endpoints::Set("YahooGatewayHost", "yahoo.gw");
    Endpoints::Set("ServiceBotJid", "");
    AppFolder = screens.ui.gui.scratch.folder();
    settings.hideSearchBoxNew = true;
}

MainFormSession::~MainFormSession() {
    form.reset();
    // The tick may have started the sound queue's thread.
    ShutdownSounds();
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    AppFolder = savedAppFolder_;
    Endpoints::Reload();
}

MainForm* MainFormSession::make() {
    form.reset();
    form = std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
    server = std::make_shared<ScriptedTransport>();
    ScriptAliceLogin(*server);
    XmppClient& client = form->client();
    client.SetTransportFactory(
        [this](const TransportSetup&) { return ScriptedTransport::Share(server); });
    client.SetSrvResolver([](const String&, String*, String*) { return -1; });
    client.Connect("Jabber", "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "5222", "", "",
                   1, 0, 0, "", "");
    EXPECT_TRUE(server->WaitUntilBlocked(10000));
    run();
    sent();
    return form.get();
}

void MainFormSession::deliver(const std::string& stanza) {
    const String text = String::fromUtf8Bytes(stanza);
    XmlView view;
    view.Init(text.c_str(), 0, text.length());
    form->client().OnElement(view);
}

void MainFormSession::feed(const std::string& stanza) {
    deliver(stanza);
    run();
}

void MainFormSession::runQueue(CallQueue& queue) {
    queue.moveIncoming();
    while (queue.runOne(*form)) {
    }
}

void MainFormSession::run() {
    runQueue(form->callQueue());
    runQueue(form->rosterQueue());
    // A body may have posted to the call queue (an error line).
    runQueue(form->callQueue());
}

std::string MainFormSession::sent() {
    const std::vector<String> all = server->Sent();
    std::string fresh;
    for (size_t i = seen_; i < all.size(); ++i) {
        fresh += all[i].toUtf8Bytes() + "\n";
    }
    seen_ = all.size();
    return fresh;
}

RosterItemInfo* MainFormSession::contact(const char* key) {
    auto it = form->contacts().find(key);
    EXPECT_NE(it, form->contacts().end()) << key;
    return it == form->contacts().end() ? nullptr : it->second;
}

void MainFormSession::push(const char* jid, const char* name, const char* group,
                           const char* subscription) {
    std::string item = std::string("<item jid='") + jid + "' subscription='" + subscription + "'";
    if (*name != '\0') {
        item += std::string(" name='") + name + "'";
    }
    item += ">";
    if (*group != '\0') {
        item += std::string("<group>") + group + "</group>";
    }
    feed("<iq type='set' id='push1'><query xmlns='jabber:iq:roster'>" + item +
         "</item></query></iq>");
}

void MainFormSession::presence(const char* from, const char* inner, const char* type) {
    std::string stanza = std::string("<presence from='") + from + "'";
    if (*type != '\0') {
        stanza += std::string(" type='") + type + "'";
    }
    feed(stanza + ">" + inner + "</presence>");
}

RosterItemInfo* MainFormSession::online(const char* key, const char* name, const char* group) {
    push(key, name, group);
    presence((std::string(key) + "/r1").c_str());
    return contact(key);
}

void MainFormSession::rosterBody(const std::string& stanza) {
    const String text = String::fromUtf8Bytes(stanza);
    XmlView view;
    view.Init(text.c_str(), 0, text.length());
    RpcCall call(&EventBodies::rpcOnXmppRoster, "MainForm::rpcOnXmppRoster");
    call.addXml(view);
    form->rpcOnXmppRoster(call);
    run();
}

RosterListPanel* MainFormSession::all() {
    return form->groupView(String());
}

void MainFormSession::showForm() {
    form->show(&screens.ui.previous);
    screens.ui.gui.pump();
}
