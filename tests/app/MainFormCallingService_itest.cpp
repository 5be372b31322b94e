// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// The main form and the calling service played by a slixmpp account (bob)
// on prosody and ejabberd: a script of commands, whose exact texts the
// service checks, and of the replies it gives, with what each leaves on the
// form's screens. Another account (carol) fakes a reply; a reply after a
// cancel is late.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/Encoding.h"
#include "gui/GuiValues.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "screens/CallForm.h"
#include "screens/InfoForm.h"
#include "settings_ui/BalanceForm.h"
#include "settings_ui/RatesForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;

struct ServerKind {
    const char* name;
};

class CallingServiceOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    CallingServiceOverXmpp() : server(GetParam().name), servers(screens.ui.gui.scratch.folder()) {
        settings.show_offline = false;
        settings.phone = String();
        // The fake clock runs ahead while the peers work: no keep-alive then.
        settings.pingTimeout = 3600 * 1000;
        settings.autoAwayEnable = false;
        Endpoints::Set("ServiceDomain", "call.localhost");
        Endpoints::Set("AccountPageBase", "https://account.localhost/");
    }
    ~CallingServiceOverXmpp() override {
        StopWaitPopup();
        form.reset();
        DeleteWaitPopup();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
        settings.phone = String();
        Endpoints::Reload();
    }

    std::unique_ptr<ContactPeer> peer(const char* user) {
        auto contact = std::make_unique<ContactPeer>(
            std::string(user) + "@localhost", std::string(user) + "pw", server.port("c2s_port"),
            server.value("ca_file"));
        EXPECT_FALSE(contact->FullJid().empty()) << user;
        return contact;
    }
    void login() {
        ASSERT_TRUE(server.ok()) << server.error();
        form =
            LogInAlice(screens, servers, server.port("c2s_port"), server.value("ca_file"), kWaitMs);
        ASSERT_EQ(form->connectionState(), kReady);
        form->setUrlOpener([this](const String& url) {
            opened = url.toUtf8Bytes();
            return 0;
        });
        form->show(&screens.ui.previous);
        alice = form->client().FullJid().toUtf8Bytes();
    }
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }
    // The next command that reaches the service is exactly text.
    void expectCommand(const std::string& text) {
        // The form runs meanwhile: a command may follow a reply in flight.
        std::string stanza;
        until([&] {
            if (stanza.empty()) {
                stanza = service->WaitStanza(mark, {"<body>"}, 50);
            }
            return !stanza.empty();
        });
        const size_t at = stanza.find("<body>");
        const size_t end = stanza.find("</body>");
        ASSERT_NE(at, std::string::npos)
            << "no command; expected " << text << " in " << stanza << Dump();
        EXPECT_EQ(stanza.substr(at + 6, end - at - 6), text);
    }
    std::string Dump() {
        std::string all;
        for (const std::string& line : service->Lines()) {
            all += line.substr(0, 300) + "\n";
        }
        return all;
    }
    void answer(ContactPeer& from, const std::string& body) {
        from.Send("<iq type='set' id='r" + std::to_string(++replies) + "' to='" + alice +
                  "'><morvellink xmlns='" + XmppClient::ServiceNamespace + "'><body>" + body +
                  "</body></morvellink></iq>");
    }
    // Lets replies in flight arrive and run: the service's next reply,
    // recognised by done, comes after them.
    void settle(const std::function<bool()>& done) { ASSERT_TRUE(until(done)); }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<ContactPeer> service;
    std::string alice;
    std::string opened;
    size_t mark = 0;
    int replies = 0;
};

TEST_P(CallingServiceOverXmpp, CommandAndReplyScripts) {
    service = peer("bob");
    auto carol = peer("carol");
    // An iq to a bare JID is the server's to answer: the service is reached
    // at its resource.
    Endpoints::Set("ServiceBotJid", String::fromUtf8Bytes(service->FullJid()));
    ASSERT_NO_FATAL_FAILURE(login());

    // After the first roster, without a stored phone.
    expectCommand("setmobile #### " +
                  UrlEncode(DeviceDescription(PlatformTypeText())).toUtf8Bytes());
    answer(*service, "setmobile_response x eA== eA== eA== eA==");
    settle([&] { return !form->setmobilePending(); });
    settings.phone = String("15550001");

    // The balance: a faked answer from carol first, the service's after it.
    form->handleServiceCommand(51017);
    expectCommand("balance");
    answer(*carol, "*Your current balance is:* 99.00; *auth cookie is:* forged");
    answer(*service, "*Your current balance is:* 3.10; *auth cookie is:* c0de=1&amp;2");
    settle([&] { return form->balanceForm() != nullptr; });
    EXPECT_EQ(form->balanceForm()->line(1).getText(), String("3.10 USD\n "));
    form->handleServiceCommand(51071);
    EXPECT_EQ(opened, "https://account.localhost/zelvo_auth.cgi?code=c0de%3d1%262");

    // A late balance after its cancel, then routes of a typed number.
    form->handleServiceCommand(51017);
    expectCommand("balance");
    form->handleServiceCommand(51072);
    answer(*service, "*Your current balance is:* 1.00; *auth cookie is:* late");
    RosterItemInfo* number = form->makeTemporaryPhoneContact(String("493-0123"));
    ASSERT_NE(number, nullptr);
    form->startRateQuery(51190, number);
    expectCommand("COST 4930123");
    answer(*service,
           "*Call to 4930123*\nvia *CLICKATELL* costs *0.1,* USD\nvia *ACME* costs *0.2,* USD");
    expectCommand("COST 15550001");
    answer(*service, "*Call to 15550001*\nvia *HOMELINE* costs *0.05,* USD");
    settle([&] { return form->ratesForm() != nullptr; });
    EXPECT_EQ(form->balanceForm()->line(1).getText(), String("3.10 USD\n "));
    EXPECT_EQ(form->destinationRoutes(), (ServiceRoutes{{String("ACME"), String("0.2")}}));
    EXPECT_EQ(form->ownNumberRoutes(), (ServiceRoutes{{String("HOMELINE"), String("0.05")}}));

    // A wrong number.
    form->startRateQuery(51187, number);
    expectCommand("COST 4930123");
    answer(*service, "Wrong phone number");
    settle([&] { return form->infoForm() != nullptr; });
    EXPECT_EQ(form->infoForm()->text(), GetLangString(13) + " 4930123\n" + GetLangString(545));

    // A callback call's progress, and a refused one.
    form->callbackCall(number, String(), String());
    expectCommand("callback phone:15550001 phone:4930123 empty  ");
    answer(*service, "Now talking. Cost = 0.02*");
    settle([&] { return form->callForm()->state() == CallForm::Established; });
    answer(*service, "Charged time: 65 secs");
    settle([&] { return !form->callbackPending(); });
    EXPECT_EQ(form->callForm()->state(), CallForm::Ended);
    EXPECT_NE(form->callForm()->statusText().toUtf8Bytes().find(": 65 "), std::string::npos);

    form->callbackCall(number, String(), String());
    expectCommand("callback phone:15550001 phone:4930123 empty  ");
    form->handleServiceCommand(51070);
    expectCommand("hangup");
    answer(*service, "Please, buy more credits");
    settle([&] { return !form->callbackPending(); });
    EXPECT_EQ(form->infoForm()->getTitle(), GetLangString(606));
    EXPECT_EQ(form->infoForm()->text(), GetLangString(220));
}

INSTANTIATE_TEST_SUITE_P(Servers, CallingServiceOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
