// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
//
// The main form's dialogue with the calling service over a scripted server:
// the commands it writes (their exact texts), the service's replies fed
// through the client, and what each reply does to the screens and the
// request state. Replies from anyone but the service, and replies after a
// cancel, change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GatewayAccounts.h"
#include "app/SipLists.h"
#include "calls/FakeEngineClock.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/Encoding.h"
#include "gui/ChoiceList.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/CallForm.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "settings_ui/BalanceForm.h"
#include "settings_ui/CallRouteForm.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "settings_ui/RatesForm.h"
#include "settings_ui/SipProviderListForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// How long a call through the calling service waits for its first word:
// 30 s, written out so that a longer wait in the code fails here.
constexpr int kServiceWaitMs = 30000;

constexpr const char* kService = "svc@call.example";
constexpr const char* kPhone = "15550001";

String L(int id) {
    return GetLangString(id);
}

// One call placed while the calling service answers with word ("" for
// nothing), and the state it must be in once the service's wait is over.
struct ServiceWaitCase {
    const char* what;
    bool phoneCall;
    const char* word;  // what the service says first; "" for nothing
    int state;
};

// The engine's manager thread would take a call request on its next pass,
// 200 ms of real time later, and report the call whenever that came; its
// clock stands still here, so that the engine's events come from the test
// alone. The clock is a base, so that it outlives the form and its engine.
class CallingService : public testing::Test,
                       private FakeEngineClockInPlace,
                       public MainFormSession {
  protected:
    void waitForTheService(const std::vector<ServiceWaitCase>& cases);

    CallingService() {
        Endpoints::Set("ServiceBotJid", kService);
        Endpoints::Set("ServiceDomain", "call.example");
        Endpoints::Set("AccountPageBase", "https://account.example/");
        Endpoints::Set("GizmoSipDomain", "gizmo.example");
        Endpoints::Set("YahooMailDomain", "mail.example");
        settings.show_offline = false;
        settings.showGroups = false;
        settings.phone = kPhone;
        make();
        form->setUrlOpener([this](const String& url) {
            opened.push_back(url.toUtf8Bytes());
            return 0;
        });
        showForm();
    }
    ~CallingService() override {
        StopWaitPopup();
        DeleteWaitPopup();
    }

    // The command texts written to the service since the last call.
    std::vector<std::string> commands() {
        std::vector<std::string> found;
        const std::string all = sent();
        const std::string to = std::string("to='") + kService + "'";
        size_t at = 0;
        while ((at = all.find("<body>", at)) != std::string::npos) {
            const size_t end = all.find("</body>", at);
            const size_t line = all.rfind('\n', at);
            const std::string stanza = all.substr(line == std::string::npos ? 0 : line, at);
            if (stanza.find(to) != std::string::npos) {
                found.push_back(Unescape(all.substr(at + 6, end - at - 6)));
            }
            at = end;
        }
        return found;
    }
    static std::string Unescape(std::string text) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                       {"&gt;", ">"},
                                       {"&quot;", "\""},
                                       {"&apos;", "'"},
                                       {"&amp;", "&"}}) {
            for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
                text.replace(at, from.size(), to);
            }
        }
        return text;
    }
    // A reply from (the service's bot by default), through the client.
    void reply(const std::string& body, const std::string& from = std::string(kService) + "/bot") {
        feed("<iq type='set' id='s" + std::to_string(++replies) + "' from='" + from +
             "'><morvellink xmlns='http://zelvorant.example/protocol/morvellink'><body>" + body +
             "</body></morvellink></iq>");
    }
    RosterItemInfo* person(const char* jid, const char* name, int kind) {
        RosterItemInfo* c = online(jid, name);
        c->kind = kind;
        c->voice = true;
        return c;
    }
    void select(RosterItemInfo* c) { all()->select(all()->indexOf(c), false); }
    Screen* current() { return screens.ui.gui.forms->current(); }
    bool command(int id) {
        const bool taken = form->handleServiceCommand(id);
        screens.ui.gui.pump();
        return taken;
    }

    std::vector<std::string> opened;
    int replies = 0;
};

using Commands = std::vector<std::string>;

// The balance: asked, answered, shown with the access code; the account page
// opens at the https address with the code encoded, and the code reaches no
// log line.
TEST_F(CallingService, BalanceAndAccountPage) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(command(51017));
    EXPECT_EQ(commands(), Commands{"balance"});
    EXPECT_EQ(current(), TheWaitPopup());

    const std::string cookie = "k3y&x y+z";
    reply("*Your current balance is:* 3.10; *auth cookie is:* k3y&amp;x y+z");
    BalanceForm* balance = form->balanceForm();
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(current(), balance);
    EXPECT_EQ(balance->getBackTarget(), form.get());
    EXPECT_EQ(balance->line(1).getText(), String("3.10 USD\n "));
    EXPECT_EQ(balance->authCookie(), String::fromUtf8Bytes(cookie));
    EXPECT_FALSE(form->balancePending());

    EXPECT_TRUE(command(51071));
    EXPECT_EQ(current(), form.get());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://account.example/zelvo_auth.cgi?code=" +
                             UrlEncode(String::fromUtf8Bytes(cookie)).toUtf8Bytes());
    EXPECT_EQ(opened[0].find(cookie), std::string::npos);

    // A base address that is not https opens nothing.
    Endpoints::Set("AccountPageBase", "http://account.example/");
    command(51071);
    EXPECT_EQ(opened.size(), 1u);

    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("k3y"), std::string::npos) << log;
}

// A reply that comes after its request was cancelled, or from anyone but the
// service account, is dropped.
TEST_F(CallingService, SpoofedAndLateRepliesChangeNothing) {
    RosterItemInfo* bob = person("bob@localhost", "Bob", KindJabber);
    RosterItemInfo* number = person("4930123@call.example", "Office", KindPhone);
    command(51017);
    const String balanceReply("*Your current balance is:* 99.00; *auth cookie is:* forged");
    for (const char* sender :
         {"bob@localhost/r1", "svc@call.example.evil/bot", "call.example", "icq.gw"}) {
        SCOPED_TRACE(sender);
        form->onServiceReply(balanceReply, String(sender));
        EXPECT_EQ(form->balanceForm(), nullptr);
        EXPECT_TRUE(form->balancePending());
    }
    command(51072);
    EXPECT_EQ(current(), form.get());
    reply("*Your current balance is:* 3.10; *auth cookie is:* late");
    EXPECT_EQ(form->balanceForm(), nullptr);

    // A callback call in progress ignores a contact's progress text.
    form->callbackCall(number, String(), String());
    commands();
    form->onServiceReply(String("Now talking Cost = 9.99*"), String("bob@localhost/r1"));
    EXPECT_EQ(form->callForm()->state(), CallForm::Calling);
    EXPECT_TRUE(form->callbackPending());

    // The rate query: cancelled before its answer.
    select(bob);
    command(51190);
    EXPECT_EQ(commands(), Commands{std::string("COST ") + kPhone});
    command(51073);
    EXPECT_EQ(form->rateQueryState(), 0);
    reply("*Call to " + std::string(kPhone) + "*\nvia *ACME* costs *0.2,* USD");
    EXPECT_EQ(form->ratesForm(), nullptr);
    EXPECT_TRUE(commands().empty());
}

// Rates and routes: which numbers are priced, in which order, and the screen
// each query ends on.
TEST_F(CallingService, RateQueries) {
    RosterItemInfo* office = person("4930123@call.example", "Office", KindPhone);
    // A contact of the service's own network: no phone number.
    RosterItemInfo* bob = person("bob@localhost", "Bob", KindMobile);
    const std::string routes =
        "*Call to 4930123* is possible\nvia *CLICKATELL* costs *0.1,* USD per minute"
        "\nvia *ACME* costs *0.2,* USD per minute";
    const std::string ownRoutes = "*Call to 15550001*\nvia *HOMELINE* costs *0.05,* USD";

    // A phone number's rates: one query, no own number.
    select(office);
    command(51187);
    EXPECT_EQ(commands(), Commands{"COST 4930123"});
    reply(routes);
    ASSERT_NE(form->ratesForm(), nullptr);
    EXPECT_EQ(current(), form->ratesForm());
    EXPECT_EQ(form->destinationRoutes(), (ServiceRoutes{{String("ACME"), String("0.2")}}));
    EXPECT_EQ(form->ratesForm()->contentCount(), 2);
    EXPECT_EQ(form->rateQueryState(), 0);

    // Routes of a phone number: the destination, then the own number.
    form->activate();
    command(51190);
    EXPECT_EQ(commands(), Commands{"COST 4930123"});
    reply(routes);
    EXPECT_EQ(commands(), Commands{"COST 15550001"});
    EXPECT_EQ(current(), TheWaitPopup());
    reply(ownRoutes);
    EXPECT_EQ(form->ownNumberRoutes(), (ServiceRoutes{{String("HOMELINE"), String("0.05")}}));
    EXPECT_EQ(form->ratesForm()->contentCount(), 4);

    // Rates of a contact that is no phone number: the service's own
    // network, nothing asked.
    form->activate();
    select(bob);
    command(51187);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(form->destinationRoutes(), (ServiceRoutes{{String("MORVELLINK"), String("0.0000")}}));
    EXPECT_EQ(current(), form->ratesForm());

    // The route choice for such a contact prices the own number only, and
    // its free route is no particular route.
    form->activate();
    command(51194);
    EXPECT_EQ(commands(), Commands{"COST 15550001"});
    reply(ownRoutes);
    CallRouteForm* chooser = form->callRouteForm();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(current(), chooser);
    EXPECT_EQ(chooser->callbackRoute(), String("HOMELINE"));
    EXPECT_EQ(chooser->destinationRoute(), String());
    command(51197);
    EXPECT_EQ(commands(),
              Commands{"callback phone:15550001 zelvorant:bob@localhost empty HOMELINE "});
}

// "Wrong phone number" names the number refused: the destination, or the
// own number once that is being priced.
TEST_F(CallingService, WrongNumber) {
    RosterItemInfo* office = person("4930123@call.example", "Office", KindPhone);
    select(office);
    command(51190);
    commands();
    reply("Wrong phone number");
    ASSERT_NE(form->infoForm(), nullptr);
    EXPECT_EQ(current(), form->infoForm());
    EXPECT_EQ(form->infoForm()->text(), L(13) + " 4930123\n" + L(545));
    EXPECT_EQ(form->rateQueryState(), 0);

    form->activate();
    command(51190);
    reply("*Call to 4930123*\nvia *ACME* costs *0.2,* USD");
    reply("Wrong phone number");
    EXPECT_EQ(form->infoForm()->text(), String(L(13) + " " + kPhone + "\n") + L(545));
    EXPECT_EQ(commands(), (Commands{"COST 4930123", std::string("COST ") + kPhone}));
}

// How the service is told whom to call back, by contact kind; a contact it
// cannot call back gets a note that says why, and nothing is sent.
TEST_F(CallingService, CallbackParties) {
    const struct {
        const char* jid;
        int kind;
        bool online;
        bool voice;
        const char* party;  // null: nothing is sent
        int why;            // the note's text when nothing is sent
    } cases[] = {
        {"4930123@call.example", KindPhone, true, true, "phone:4930123", 0},
        {"ann@gizmo.example", KindGizmo, true, true, "sip:ann@gizmo.example", 0},
        {"ann%yahoo.example@yahoo.gw", KindYahoo, true, true, "yahoo:ann@yahoo.example", 0},
        {"ann_at_y.example@yahoo.gw", KindYahoo, true, true, "yahoo:ann@y.example", 0},
        {"ann@yahoo.gw", KindYahoo, true, true, "yahoo:ann@mail.example", 0},
        {"ann@gmail.example", KindGTalk, true, true, "gtalk:ann@gmail.example", 0},
        {"ann%hot.example@msn.gw", KindMsn, true, true, "msn:ann@hot.example", 0},
        {"ann_at_sip.example@sip.gw", KindSip, true, true, "sip:ann@sip.example", 0},
        {"svc@call.example", KindJabber, true, true, "test:test", 0},
        {"ann@localhost", KindJabber, true, true, nullptr, 676},
        {"4930999@call.example", KindPhone, false, true, nullptr, 675},
        {"4930888@call.example", KindPhone, true, false, nullptr, 516},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jid);
        RosterItemInfo* who = person(c.jid, "Who", c.kind);
        who->show = c.online ? 1 : 0;
        who->voice = c.voice;
        form->activate();
        form->callbackCall(who, String(), String());
        if (c.party == nullptr) {
            EXPECT_TRUE(commands().empty());
            ASSERT_NE(form->infoForm(), nullptr);
            EXPECT_EQ(current(), form->infoForm());
            EXPECT_EQ(form->infoForm()->text(), L(c.why));
        } else {
            EXPECT_EQ(commands(),
                      Commands{std::string("callback phone:15550001 ") + c.party + " empty  "});
            EXPECT_EQ(current(), form->callForm());
        }
    }
    // Without a stored phone nothing stands between "phone:" and the space.
    settings.phone = String();
    form->callbackCall(form->findContact(String("4930123@call.example")), String("A"), String("B"));
    EXPECT_EQ(commands(), Commands{"callback phone: phone:4930123 empty A B"});
}

// Call back through a route choice, for a contact the service cannot call
// back: the menu's command says why at once, without pricing routes; a
// contact who went offline while the routes were shown is refused by Call
// in words, not by a key that does nothing.
TEST_F(CallingService, CallbackWithRoutesRefusedInWords) {
    RosterItemInfo* ann = person("ann@localhost", "Ann", KindJabber);
    select(ann);
    command(51194);
    EXPECT_TRUE(commands().empty());
    ASSERT_NE(form->infoForm(), nullptr);
    EXPECT_EQ(current(), form->infoForm());
    EXPECT_EQ(form->infoForm()->text(), L(676));
    EXPECT_EQ(form->rateQueryState(), 0);

    RosterItemInfo* bob = person("bob@localhost", "Bob", KindMobile);
    form->activate();
    select(bob);
    command(51194);
    EXPECT_EQ(commands(), Commands{std::string("COST ") + kPhone});
    reply("*Call to 15550001*\nvia *HOMELINE* costs *0.05,* USD");
    ASSERT_NE(form->callRouteForm(), nullptr);
    ASSERT_EQ(current(), form->callRouteForm());
    bob->show = 0;
    command(51197);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(current(), form->infoForm());
    EXPECT_EQ(form->infoForm()->text(), L(675));
}

// A callback call's progress on its screen: talking with its price, the
// charged time, the end; the hang-up reaches the service.
TEST_F(CallingService, CallbackProgress) {
    RosterItemInfo* office = person("4930123@call.example", "Office", KindPhone);
    select(office);
    command(51181);
    EXPECT_EQ(commands(), Commands{"callback phone:15550001 phone:4930123 empty  "});
    CallForm* call = form->callForm();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->state(), CallForm::Calling);
    EXPECT_EQ(call->statusText(), L(195));
    EXPECT_EQ(call->getTitle(), String("Office"));

    reply("Now talking to 4930123. Cost = 0.02* per minute");
    EXPECT_EQ(call->state(), CallForm::Established);
    EXPECT_EQ(call->statusText(), L(473));

    // The callback screen's keypad sends no keys: the DTMF command finds
    // none pressed and sends nothing.
    screens.ui.key(KeyCode::Right);
    ASSERT_TRUE(call->onDtmfTab());
    screens.ui.type(u"#");
    command(51202);
    EXPECT_TRUE(commands().empty());

    reply("Call ended. Charged time: 65 secs");
    EXPECT_EQ(call->state(), CallForm::Ended);
    EXPECT_EQ(call->statusText(),
              L(216) + ": 0.02 " + L(217) + "\n" + L(218) + ": 65 " + L(219) + ".");
    EXPECT_FALSE(form->callbackPending());
    reply("Now talking Cost = 1.00*");
    EXPECT_EQ(call->state(), CallForm::Ended);

    // A new call that never connects ends with the older price; hang-up
    // ends the screen first and tells the service.
    form->activate();
    command(51181);
    call = form->callForm();
    command(51070);
    EXPECT_EQ(call->state(), CallForm::Ended);
    EXPECT_EQ(commands(), (Commands{"callback phone:15550001 phone:4930123 empty  ", "hangup"}));
    reply("No providers found");
    EXPECT_EQ(call->statusText(), L(221));
    EXPECT_FALSE(form->callbackPending());
}

// A calling service that never answers: a callback and a call to a phone
// number end, saying so, once the wait is over; any word from the service
// before that keeps the call. Each form places one phone call: the engine's
// manager thread, which takes a call request, stands still here, and a
// second request while one waits is refused.
void CallingService::waitForTheService(const std::vector<ServiceWaitCase>& cases) {
    RosterItemInfo* office = person("4930123@call.example", "Office", KindPhone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->activate();
        if (c.phoneCall) {
            form->placeVoiceCall(office);
        } else {
            form->callbackCall(office, String(), String());
        }
        CallForm* call = form->callForm();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->state(), CallForm::Calling);
        if (*c.word != 0) {
            reply(c.word);
        }
        screens.ui.gui.advance(kServiceWaitMs - 1);
        EXPECT_NE(call->statusText(), L(598));
        screens.ui.gui.advance(1);
        EXPECT_EQ(call->state(), c.state);
        EXPECT_EQ(call->statusText() == L(598), *c.word == 0);
        EXPECT_EQ(form->callbackPending() || form->phoneCallPending(), *c.word != 0);
        form->onCommand(c.phoneCall ? MainForm::kHangUpVoiceCall : 51070);
        form->setPhoneCallPending(false);
        commands();
    }
}

TEST_F(CallingService, CallEndsWhenTheServiceNeverAnswers) {
    waitForTheService({
        {"silent service, callback", false, "", CallForm::Ended},
        {"silent service, call", true, "", CallForm::Ended},
        {"answered callback", false, "Now talking to 4930123. Cost = 0.02* per minute",
         CallForm::Established},
    });
}

TEST_F(CallingService, CallAnsweredByTheServiceOutlivesTheWait) {
    waitForTheService({{"answered call", true,
                        "Calling phone: 4930123 via ACME at Cost = 0.05, USD", CallForm::Calling}});
}

// The service refuses: the call ends under the refusal screen, whose left
// key asks for the balance.
TEST_F(CallingService, RefusedCallbackCall) {
    for (const char* refusal : {"Authentication failed: bad cookie", "Please, buy more credits"}) {
        SCOPED_TRACE(refusal);
        RosterItemInfo* office = person("4930123@call.example", "Office", KindPhone);
        form->activate();
        form->callbackCall(office, String(), String());
        commands();
        reply(refusal);
        EXPECT_EQ(form->callForm()->state(), CallForm::Ended);
        InfoForm* info = form->infoForm();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(current(), info);
        EXPECT_EQ(info->getTitle(), L(606));
        EXPECT_EQ(info->text(), L(220));
        EXPECT_EQ(info->getBackTarget(), form->callForm());
        EXPECT_EQ(info->getFormSoftKeys().getCommand(FormSoftKeys::Left), 51017);
        EXPECT_FALSE(form->callbackPending());
    }
}

// The progress of a voice call to a phone number, as the service reports it
// on the call's own screen.
TEST_F(CallingService, PhoneCallProgress) {
    RosterItemInfo* office = person("4930123@call.example", "Office", KindPhone);
    form->callbackCall(office, String(), String());
    reply("Charged time: 0 secs");  // the callback leg is over; its screen stays
    CallForm* call = form->callForm();
    const struct {
        const char* reply;
        const char* before;
        std::string after;
    } cases[] = {
        {"Calling phone: 4930123 via ACME at Cost = 0.05, USD", "Calling",
         "Calling\n" + L(59).toUtf8Bytes() + " ACME " + L(60).toUtf8Bytes() + " $0.05"},
        {"*Reason = EndedByRemoteUser*", "Up", "Up"},
        {"*Reason = NoRoute*", "Up", "Up ... failed (NoRoute)"},
        {"Charged time: 30 secs. Call cost: $0.10. Your balance: $-1.25. Reason = "
         "EndedByLocalUser*",
         "Up",
         "Up\n\n" + L(218).toUtf8Bytes() + ": 30 " + L(219).toUtf8Bytes() + "\n" +
             L(163).toUtf8Bytes() + ": $0.10\n" + L(51).toUtf8Bytes() + " -$1.25\n"},
        {"Charged time: 30 secs. Your balance: $3.10. Reason = ", "Up",
         "Up\n\n" + L(218).toUtf8Bytes() + ": 30 " + L(219).toUtf8Bytes() + "\n" +
             L(51).toUtf8Bytes() + " $3.10\n"},
        {"No providers found", "Up", L(221).toUtf8Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        form->setPhoneCallPending(true);
        call->setStatusText(String(c.before));
        reply(c.reply);
        EXPECT_EQ(call->statusText().toUtf8Bytes(), c.after);
    }
    EXPECT_FALSE(form->phoneCallPending());

    form->setPhoneCallPending(true);
    call->setState(CallForm::Calling);
    reply("Now talking");
    EXPECT_EQ(call->state(), CallForm::Established);
    reply("Please, buy more credits");
    EXPECT_FALSE(form->phoneCallPending());
    EXPECT_EQ(current(), form->infoForm());
}

// The phone number registers once, after the first roster: "####" without a
// stored number. Its answer is taken once, and a Gizmo Project user's SIP
// accounts are asked for.
TEST_F(CallingService, PhoneNumberRegistration) {
    const String device = UrlEncode(DeviceDescription(PlatformTypeText()));
    for (const char* phone : {"", kPhone}) {
        SCOPED_TRACE(phone);
        settings.phone = String(phone);
        settings.account = String(*phone == '\0' ? "Gizmo Project" : "Jabber");
        make();
        rosterBody("<iq type='result' id='roster'><query xmlns='jabber:iq:roster'/></iq>");
        const std::string number = *phone == '\0' ? "####" : phone;
        EXPECT_EQ(commands(), Commands{"setmobile " + number + " " + device.toUtf8Bytes()});
        rosterBody("<iq type='result' id='roster'><query xmlns='jabber:iq:roster'/></iq>");
        EXPECT_TRUE(commands().empty());
        EXPECT_TRUE(form->setmobilePending());

        reply("setmobile_response x eA== eA== eA== eA==");
        EXPECT_FALSE(form->setmobilePending());
        EXPECT_EQ(commands(), *phone == '\0' ? Commands{"get_sip_providers"} : Commands{});
        reply("setmobile_response x eA== eA== eA== eA==");
        EXPECT_TRUE(commands().empty());
    }
}

// The IM gateways' notices: only from the gateway itself, and only while the
// user's login there is on.
TEST_F(CallingService, GatewayNotices) {
    settings.icqEnable = true;
    settings.icqUsername = String("me");
    settings.icqPassword = String("pw");
    reply("AlreadyConnected jid=me@icq.example", "svc@call.example/bot");
    reply("AlreadyConnected jid=me@icq.example", "someone@icq.gw");
    EXPECT_EQ(form->gatewayScreen().form(), nullptr);

    reply("AlreadyConnected jid=me@icq.example", "icq.gw");
    ASSERT_NE(form->gatewayScreen().form(), nullptr);
    EXPECT_EQ(form->gatewayScreen().form()->noticeLine().getText(),
              L(486) + " (JID: me@icq.example)");

    sent();
    reply("ErrorNotRegistered", "icq.gw");
    const std::string registration = sent();
    EXPECT_NE(registration.find("to='icq.gw'"), std::string::npos) << registration;
    EXPECT_NE(registration.find("<username>me</username>"), std::string::npos) << registration;

    settings.icqEnable = false;
    form->activate();
    reply("ConnectionFailed Wrong", "icq.gw");
    reply("ErrorNotRegistered", "icq.gw");
    EXPECT_EQ(current(), form.get());
    EXPECT_EQ(sent().find("jabber:iq:register"), std::string::npos);
}

// The SIP lists' commands and replies pass through the main form, under the
// same sender check.
TEST_F(CallingService, SipListsThroughTheForm) {
    EXPECT_TRUE(command(51058));
    EXPECT_EQ(commands(), Commands{"get_sip_providers"});
    const String list("get_sip_providers_processed\n1;ann;sip.a.example;5060;pw;1;+;1;OK;ok\n");
    form->onServiceReply(list, String("bob@localhost/r1"));
    EXPECT_EQ(form->sipLists().sipListForm(), nullptr);
    form->onServiceReply(list, String("SVC@call.example/bot"));
    ASSERT_NE(form->sipLists().sipListForm(), nullptr);
    EXPECT_EQ(form->sipLists().sipAccounts().size(), 1u);
    EXPECT_FALSE(form->handleServiceCommand(51401));
}

// A typed number is called back by its digits only; a text without digits
// calls nobody.
TEST_F(CallingService, CallbackToATypedNumber) {
    command(51191);
    auto* dialog = dynamic_cast<InputDialog*>(current());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getFormSoftKeys().getCommand(FormSoftKeys::Left), 51200);
    EXPECT_EQ(dialog->getField().caption(), GetLangString(15));
    EXPECT_EQ(dialog->getField().lines(), 1);
    dialog->setText(String("+1 (555) 12-34'/>"));
    command(51200);
    EXPECT_EQ(commands(), Commands{"callback phone:15550001 phone:15551234 empty  "});

    command(51191);
    static_cast<InputDialog*>(current())->setText(String("abc"));
    command(51200);
    EXPECT_TRUE(commands().empty());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
