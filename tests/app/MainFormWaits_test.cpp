// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
//
// Every wait of the main form that an answer ends, left before its answer
// comes: by Back, or by another screen taking its place (an incoming call,
// a notice). The answer must then open nothing: the screen the user went
// to stays. Answered while the wait is on show, the same answer opens its
// screen, so the table cannot pass by answers that never arrive.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/ChatConstants.h"
#include "app/SipLists.h"
#include "calls/FakeEngineClock.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/CallForm.h"
#include "screens/DiscoServersForm.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr const char* kService = "svc@call.example";
const std::string kInfoNs = "http://jabber.org/protocol/disco#info";
const std::string kItemsNs = "http://jabber.org/protocol/disco#items";
const std::string kCommandsNs = "http://jabber.org/protocol/commands";

// The id of the last stanza of stanzas (one a line) that holds marker;
// empty, with a failure, when none does.
std::string IdOf(const std::string& stanzas, const std::string& marker) {
    std::string found;
    size_t start = 0;
    while (start < stanzas.size()) {
        const size_t end = stanzas.find('\n', start);
        const std::string line = stanzas.substr(start, end - start);
        const size_t at = line.find("id='");
        if (line.find(marker) != std::string::npos && at != std::string::npos) {
            found = line.substr(at + 4, line.find('\'', at + 4) - at - 4);
        }
        start = end == std::string::npos ? stanzas.size() : end + 1;
    }
    EXPECT_FALSE(found.empty()) << marker << " not in:\n" << stanzas;
    return found;
}

// The engine's clock stands still: calls placed in the table are only
// screens, never reported by the engine.
// The table's steps reach the fixture's helpers: they are public.
class Waits : public testing::Test, private FakeEngineClockInPlace, public MainFormSession {
  public:
    Waits() : saved_(settings) {
        Endpoints::Set("ServiceBotJid", kService);
        Endpoints::Set("ServiceDomain", "call.example");
        settings.discoServers.clear();
        settings.show_offline = false;
        settings.showGroups = false;
        settings.phone = "15550001";
    }
    ~Waits() override {
        form.reset();
        DeleteWaitPopup();
        settings = saved_;
    }

    FormManager* forms() { return screens.ui.gui.forms.get(); }
    Screen* current() { return forms()->current(); }

    // What the form wrote since the last look is kept for the answer.
    void keepAsked() { asked += sent(); }
    // An iq result to the request of asked that holds marker.
    void result(const std::string& from, const std::string& marker, const std::string& inner) {
        feed("<iq type='result'" + (from.empty() ? std::string() : " from='" + from + "'") +
             " to='alice@localhost/r' id='" + IdOf(asked, marker) + "'>" + inner + "</iq>");
    }
    void reply(const std::string& body) {
        feed("<iq type='set' id='s" + std::to_string(++replies) + "' from='" + kService +
             "/bot'><morvellink xmlns='http://zelvorant.example/protocol/morvellink'><body>" +
             body + "</body></morvellink></iq>");
    }
    // Browses localhost as the service browser does, answered with the
    // features and items given: a browser of localhost on top.
    void browseLocalhost(const std::string& node, const std::string& info,
                         const std::string& items) {
        form->browse("localhost", String::fromUtf8Bytes(node));
        keepAsked();
        result("localhost", kInfoNs, "<query xmlns='" + kInfoNs + "'>" + info + "</query>");
        result("localhost", kItemsNs, "<query xmlns='" + kItemsNs + "'>" + items + "</query>");
        keepAsked();
    }
    // Chooses the row of the browser on top whose action is value.
    void chooseRow(const char* value) {
        auto* browser = static_cast<Form*>(form->topStackEntry().first);
        for (int row = 0; row < browser->contentCount(); ++row) {
            browser->selectContent(row);
            if (static_cast<SelectForm*>(browser)->selectedValue() == String(value)) {
                form->handleDiscoveryCommand(51164);
                keepAsked();
                return;
            }
        }
        ADD_FAILURE() << "no row " << value;
    }
    // The registration or search form of localhost, its answer in.
    void openServiceForm(const char* action, const std::string& ns, const std::string& fields) {
        browseLocalhost("", "<feature var='jabber:iq:register'/><feature var='jabber:iq:search'/>",
                        "");
        chooseRow(action);
        result("localhost", ns, "<query xmlns='" + ns + "'>" + fields + "</query>");
    }
    RosterItemInfo* person(const char* jid, const char* name, int kind) {
        RosterItemInfo* contact = online(jid, name);
        contact->kind = kind;
        contact->voice = true;
        all()->select(all()->indexOf(contact), false);
        return contact;
    }

    std::string asked;
    int replies = 0;

  private:
    Settings saved_;
};

struct Wait {
    const char* what;
    std::function<void(Waits&)> ask;     // from the main form on show
    std::function<void(Waits&)> answer;  // what ends the wait
};

const Wait kWaits[] = {
    {"the server chosen in Discovery servers",
     [](Waits& t) {
         t.form->handleDiscoveryCommand(51093);
         t.form->discoServersForm()->selectContent(
             t.form->discoServersForm()->indexOfValue("localhost"));
         t.form->handleDiscoveryCommand(51147);
         t.keepAsked();
     },
     [](Waits& t) {
         t.result("localhost", kInfoNs,
                  "<query xmlns='" + kInfoNs + "'><identity category='server' type='im'/></query>");
         t.result("localhost", kItemsNs,
                  "<query xmlns='" + kItemsNs + "'><item jid='conference.localhost'/></query>");
     }},
    {"a service's commands",
     [](Waits& t) {
         t.browseLocalhost("config",
                           "<feature var='" + kCommandsNs +
                               "'/><identity category='automation' type='command-node'/>",
                           "");
     },
     [](Waits& t) {
         t.result("localhost", kCommandsNs,
                  "<command xmlns='" + kCommandsNs +
                      "' node='config' status='executing' sessionid='s1'><x xmlns='jabber:x:data' "
                      "type='form'><field var='a' type='text-single'/></x></command>");
     }},
    {"the registration form",
     [](Waits& t) {
         t.browseLocalhost("", "<feature var='jabber:iq:register'/>", "");
         t.chooseRow("register");
     },
     [](Waits& t) {
         t.result("localhost", "jabber:iq:register",
                  "<query xmlns='jabber:iq:register'><username/></query>");
     }},
    {"the registration sent",
     [](Waits& t) {
         t.openServiceForm("register", "jabber:iq:register", "<username/>");
         t.form->handleDiscoveryCommand(51096);
         t.keepAsked();
     },
     [](Waits& t) { t.result("localhost", "jabber:iq:register", ""); }},
    {"the search form",
     [](Waits& t) {
         t.browseLocalhost("", "<feature var='jabber:iq:search'/>", "");
         t.chooseRow("search");
     },
     [](Waits& t) {
         t.result("localhost", "jabber:iq:search",
                  "<query xmlns='jabber:iq:search'><first/></query>");
     }},
    {"the search sent",
     [](Waits& t) {
         t.openServiceForm("search", "jabber:iq:search", "<first/>");
         t.form->handleDiscoveryCommand(51102);
         t.keepAsked();
     },
     [](Waits& t) {
         t.result("localhost", "jabber:iq:search",
                  "<query xmlns='jabber:iq:search'><item jid='bob@localhost'/></query>");
     }},
    {"a contact's client version",
     [](Waits& t) {
         t.form->requestClientVersion("bob@localhost/r1");
         t.keepAsked();
     },
     [](Waits& t) {
         t.result("bob@localhost/r1", "jabber:iq:version",
                  "<query xmlns='jabber:iq:version'><name>Peer</name></query>");
     }},
    {"the own vCard",
     [](Waits& t) {
         t.form->handleVCardCommand(MainForm::kOwnVCardCommand);
         t.keepAsked();
     },
     [](Waits& t) {
         t.result("", "vcard-temp", "<vCard xmlns='vcard-temp'><FN>Alice</FN></vCard>");
     }},
    {"the balance", [](Waits& t) { t.form->handleServiceCommand(kBalanceCommand); },
     [](Waits& t) { t.reply("*Your current balance is:* 3.10; *auth cookie is:* c"); }},
    {"a number's rates",
     [](Waits& t) {
         t.person("4930123@call.example", "Office", KindPhone);
         t.form->handleServiceCommand(kRatesCommand);
     },
     [](Waits& t) { t.reply("*Call to 4930123*\nvia *ACME* costs *0.2,* USD per minute"); }},
    {"the SIP accounts", [](Waits& t) { t.form->handleServiceCommand(SipLists::ListSipAccounts); },
     [](Waits& t) {
         t.reply("get_sip_providers_processed\n1;ann;sip.a.example;5060;pw;1;+;1;OK");
     }},
    {"the update check",
     [](Waits& t) {
         t.form->updateSource = [] { return String("up_to_date"); };
         t.form->handleAppCommand(51020);
     },
     // The reply is read at the first poll, half a second on.
     [](Waits& t) { t.screens.ui.gui.advance(500); }},
    {"a callback call the service refuses",
     [](Waits& t) {
         t.form->callbackCall(t.person("4930123@call.example", "Office", KindPhone), String(),
                              String());
     },
     [](Waits& t) { t.reply("Authentication failed: bad cookie"); }},
};

// Each wait left by Back or by another screen, then answered: the screen
// left to stays. Answered on show, it opens a screen of its own.
TEST_F(Waits, AnAnswerAfterTheWaitWasLeftOpensNothing) {
    enum Leave { kStay, kBack, kOtherScreen };
    for (const Wait& wait : kWaits) {
        for (Leave leave : {kStay, kBack, kOtherScreen}) {
            SCOPED_TRACE(std::string(wait.what) + (leave == kStay   ? ", answered on show"
                                                   : leave == kBack ? ", left by Back"
                                                                    : ", another screen over it"));
            make();
            showForm();
            asked.clear();
            wait.ask(*this);
            Screen* waiting = current();
            ASSERT_NE(waiting, form.get()) << "no wait shows";
            if (leave == kBack) {
                screens.ui.key(GuiKey::Back);
                ASSERT_NE(current(), waiting) << "Back leaves the wait";
            } else if (leave == kOtherScreen) {
                forms()->setNext(&screens.ui.previous);
                screens.ui.gui.pump();
            }
            Screen* left = current();
            wait.answer(*this);
            screens.ui.gui.pump();
            if (leave == kStay) {
                EXPECT_NE(current(), waiting) << "the answer opens its screen";
            } else {
                EXPECT_EQ(current(), left) << "the answer opened a screen over the one left to";
            }
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
