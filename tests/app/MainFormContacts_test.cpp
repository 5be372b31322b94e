// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "app/AppStartup.h"
#include "app/GatewayAccounts.h"
#include "calls/NotificationSounds.h"
#include "data/ContactResources.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"
#include "net/Endpoints.h"
#include "screens/ContactInfoForm.h"
#include "screens/ContactPresentation.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Contacts : public testing::Test, public MainFormSession {
  protected:
    Contacts() {
        settings.show_offline = false;
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.volumePopup = 50;
        settings.volumeChat = 50;
    }
    ~Contacts() override { StopSound(); }
};

struct Shown {
    const char* jid;  // the record's full JID
    int show;
};

// The record follows the best of a contact's resources: priority first,
// then show, then the later arrival.
TEST_F(Contacts, PresenceFollowsTheBestResource) {
    make();
    push("bob@localhost", "Bob", "");
    const struct Step {
        const char* what;
        const char* from;
        const char* inner;
        const char* type;
        Shown expected;
    } steps[] = {
        {"first resource",
         "bob@localhost/r1",
         "<priority>5</priority>",
         "",
         {"bob@localhost/r1", 1}},
        {"a second one, equal priority, busy",
         "bob@localhost/r2",
         "<show>dnd</show><priority>5</priority>",
         "",
         {"bob@localhost/r1", 1}},
        {"the first leaves", "bob@localhost/r1", "", "unavailable", {"bob@localhost/r2", 2}},
        {"the second leaves", "bob@localhost/r2", "", "unavailable", {"bob@localhost/r2", 0}},
        {"a higher priority wins over a better show",
         "bob@localhost/r3",
         "<show>xa</show><priority>9</priority>",
         "",
         {"bob@localhost/r3", 5}},
        {"a lower one does not",
         "bob@localhost/r4",
         "<show>chat</show><priority>1</priority>",
         "",
         {"bob@localhost/r3", 5}},
        {"a bare presence is taken as it is",
         "Bob@Localhost",
         "<show>away</show>",
         "",
         {"Bob@Localhost", 3}},
    };
    RosterItemInfo* bob = contact("bob@localhost");
    ASSERT_NE(bob, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        presence(step.from, step.inner, step.type);
        EXPECT_EQ(bob->activeJid, String(step.expected.jid));
        EXPECT_EQ(bob->show, step.expected.show);
        EXPECT_EQ(all()->indexOf(bob) >= 0, step.expected.show > 0);
    }
}

// A new session starts with every contact offline: a contact that left
// during the outage is not shown online, and its stale resource is not the
// one a chat or a call picks; the new session's presences then count alone.
TEST_F(Contacts, ANewSessionForgetsThePresencesOfTheOldOne) {
    make();
    RosterItemInfo* anna = online("anna@localhost", "Anna");
    presence("anna@localhost/r2", "<show>dnd</show><priority>9</priority>");
    RosterItemInfo* ben = online("ben@localhost", "Ben");
    ASSERT_EQ(anna->activeJid, String("anna@localhost/r2"));
    ChatPanel* view = form->openChat(ben);
    view->setLastResource("ben@localhost/r1");

    form->stubs().onXmppReady();
    run();
    for (RosterItemInfo* contact : {anna, ben}) {
        SCOPED_TRACE(contact->name.toUtf8Bytes());
        EXPECT_EQ(contact->show, 0);
        EXPECT_TRUE(form->contactResources(contact).empty());
        EXPECT_EQ(contact->activeJid, contact->jid);
        EXPECT_LT(all()->indexOf(contact), 0);
    }
    EXPECT_EQ(form->chatTargetJid(view, ben), String("ben@localhost"));

    presence("anna@localhost/r1");
    EXPECT_EQ(anna->activeJid, String("anna@localhost/r1"));
    EXPECT_EQ(anna->show, 1);
    EXPECT_GE(all()->indexOf(anna), 0);
    EXPECT_LT(all()->indexOf(ben), 0);
}

// A session that ends, by an error or a close, takes every presence with
// it: while the client reconnects nobody is shown online, on the list or in
// the title of an open chat.
TEST_F(Contacts, AnEndedSessionShowsNobodyOnline) {
    const struct Case {
        const char* what;
        void (EventStubs::*end)();
    } cases[] = {{"an error", &EventStubs::onXmppError}, {"a close", &EventStubs::onXmppClose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        form->shared().state = 4;
        RosterItemInfo* anna = online("anna@localhost", "Anna");
        RosterItemInfo* ben = online("ben@localhost", "Ben");
        form->activateTab(String(), nullptr);
        ASSERT_EQ(form->getTitle(), GetLangString(251));
        form->activateTab(String(), ben);
        ASSERT_NE(form->getTitle().indexOf(GetLangString(251)), -1)
            << form->getTitle().toUtf8Bytes();
        (form->stubs().*c.end)();
        run();
        for (RosterItemInfo* contact : {anna, ben}) {
            EXPECT_EQ(contact->show, 0);
            EXPECT_LT(all()->indexOf(contact), 0);
        }
        EXPECT_EQ(form->getTitle().indexOf(GetLangString(251)), -1)
            << form->getTitle().toUtf8Bytes();
        // The list's caption tells the connection, not the own presence,
        // at once and after the next tick.
        form->activateTab(String(), nullptr);
        EXPECT_EQ(form->getTitle().indexOf(GetLangString(251)), -1)
            << form->getTitle().toUtf8Bytes();
        screens.ui.gui.advance(MainForm::kTickMs);
        EXPECT_EQ(form->getTitle().indexOf(GetLangString(251)), -1)
            << form->getTitle().toUtf8Bytes();
    }
}

// A contact the server removes keeps her record while her chat is open: the
// chat's title, her row's status and her card say in words that she was
// removed, never her last presence nor the protocol's word.
TEST_F(Contacts, AContactRemovedOnTheServerIsShownAsRemoved) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    push("bob@localhost", "Bob", "", "remove");
    ASSERT_EQ(form->currentChatContact(), bob);
    const String removed = GetLangString(663);
    EXPECT_EQ(form->getTitle(), "Bob - " + removed);
    EXPECT_EQ(StatusLine(bob, 1), removed);
    const String card = ContactInfoForm::buildText(*bob);
    EXPECT_GE(card.indexOf(removed), 0) << card.toUtf8Bytes();
    EXPECT_LT(card.indexOf(GetLangString(251)), 0) << card.toUtf8Bytes();
    EXPECT_LT(card.indexOf("\nremove"), 0) << card.toUtf8Bytes();
}

TEST_F(Contacts, EqualResourcesInOneSecondGoByTheirAddresses) {
    make();
    push("bob@localhost", "Bob", "");
    presence("bob@localhost/b", "<status>b</status>");
    presence("bob@localhost/a", "<status>a</status>");
    RosterItemInfo* bob = contact("bob@localhost");
    ASSERT_NE(bob, nullptr);
    // Same weight, same second: the later one in the map's order wins.
    EXPECT_EQ(bob->activeJid, String("bob@localhost/b"));
    const std::vector<ContactResource> ranked = form->contactResources(bob);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked.back().jid, String("bob@localhost/b"));
}

// A contact flooding presences from thousands of resources: each presence
// costs a bounded number of ranking comparisons however many came before,
// the record keeps following the best one, at most 32 are kept,
// and when they all go the resource map goes with them.
TEST_F(Contacts, AFloodOfResourcesCostsLittleAndIsGivenBack) {
    make();
    push("bob@localhost", "Bob", "");
    constexpr int kFlood = 2000;
    const auto flooder = [](int i) { return "bob@localhost/f" + std::to_string(i); };
    presence("bob@localhost/main", "<priority>10</priority>");
    // The second resource makes the resource map.
    presence(flooder(0).c_str(), "<show>away</show>");
    RosterItemInfo* bob = contact("bob@localhost");
    ASSERT_NE(bob->resources, nullptr);
    const std::uint64_t before = bob->resources->comparisons();
    for (int i = 1; i < kFlood; ++i) {
        presence(flooder(i).c_str(), i % 2 == 0 ? "<show>away</show>" : "<priority>3</priority>");
    }
    for (int i = 0; i < kFlood; ++i) {
        presence(flooder(i).c_str(), "", "unavailable");
    }
    const double perPresence =
        static_cast<double>(bob->resources->comparisons() - before) / (2 * kFlood);
    EXPECT_LE(perPresence, 3 * std::log2(double{ContactResources::MaxResources}) + 4);
    EXPECT_EQ(bob->activeJid, String("bob@localhost/main"));
    EXPECT_EQ(bob->priority, 10);
    EXPECT_EQ(bob->resources->size(), 1u);

    for (int i = 0; i < kFlood; ++i) {
        presence(flooder(i).c_str(), "<priority>20</priority><show>chat</show>");
        ASSERT_LE(bob->resources->size(), 32u);
    }
    EXPECT_EQ(bob->resources->size(), 32u);
    EXPECT_EQ(bob->activeJid, form->contactResources(bob).back().jid);
    EXPECT_EQ(bob->priority, 20);
    EXPECT_EQ(bob->show, ShowChat);

    presence("bob@localhost/main", "", "unavailable");
    for (int i = 0; i < kFlood; ++i) {
        presence(flooder(i).c_str(), "", "unavailable");
    }
    EXPECT_EQ(bob->show, 0);
    EXPECT_EQ(bob->resources, nullptr);
    EXPECT_LT(all()->indexOf(bob), 0);
}

// A contact with more resources than are kept stays online while any is:
// the highest ones leaving leaves it online with the others, the next
// presence of one of those makes it the one shown, and only the last
// leaving takes the contact offline and its resources with it.
TEST_F(Contacts, AContactWithResourcesPastTheBoundIsNeverShownOffline) {
    make();
    push("bob@localhost", "Bob", "");
    constexpr int kResources = 100;
    const auto at = [](int i) { return "bob@localhost/r" + std::to_string(i); };
    for (int i = 0; i < kResources; ++i) {
        presence(at(i).c_str(), ("<priority>" + std::to_string(i) + "</priority>").c_str());
    }
    RosterItemInfo* bob = contact("bob@localhost");
    ASSERT_EQ(bob->activeJid, String::fromUtf8Bytes(at(kResources - 1)));
    const int kept = 32;  // the resources kept with their presence
    for (int i = kResources - 1; i >= kResources - kept; --i) {
        presence(at(i).c_str(), "", "unavailable");
    }
    EXPECT_EQ(bob->show, ShowAvailable);
    EXPECT_GE(all()->indexOf(bob), 0);

    presence(at(3).c_str(), "<show>away</show><priority>3</priority>");
    EXPECT_EQ(bob->activeJid, String::fromUtf8Bytes(at(3)));
    EXPECT_EQ(bob->show, ShowAway);
    presence(at(3).c_str(), "", "unavailable");
    EXPECT_EQ(bob->show, ShowAvailable);

    for (int i = 0; i < kResources - kept; ++i) {
        ASSERT_GE(all()->indexOf(bob), 0) << i;
        presence(at(i).c_str(), "", "unavailable");
    }
    EXPECT_EQ(bob->show, 0);
    EXPECT_EQ(bob->resources, nullptr);
    EXPECT_LT(all()->indexOf(bob), 0);
}

TEST_F(Contacts, PresenceOfAStrangerMakesNoRecord) {
    make();
    presence("eve@localhost/x", "<show>chat</show>");
    EXPECT_EQ(form->contacts().count("eve@localhost"), 0u);
}

// Voice and video are read from the capabilities however prefixed, and
// never from an element of another namespace.
TEST_F(Contacts, CapabilitiesAreReadByNamespace) {
    const struct {
        const char* what;
        const char* caps;
        bool voice;
        bool video;
    } cases[] = {
        {"unprefixed", "<c xmlns='http://jabber.org/protocol/caps' ext='voice-v1 video-v1'/>", true,
         true},
        {"prefixed", "<k:c xmlns:k='http://jabber.org/protocol/caps' ext='voice-v1'/>", true,
         false},
        {"another namespace", "<c xmlns='urn:x' ext='voice-v1 video-v1'/>", false, false},
        {"another namespace before ours",
         "<c xmlns='urn:x' ext='video-v1'/><c xmlns='http://jabber.org/protocol/caps' "
         "ext='voice-v1'/>",
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        push("bob@localhost", "Bob", "");
        presence("bob@localhost/r1", c.caps);
        run();
        RosterItemInfo* bob = contact("bob@localhost");
        EXPECT_EQ(bob->voice, c.voice);
        EXPECT_EQ(bob->video, c.video);
    }
}

// A contact's name from the server is kept to 200 units, the rest cut with
// an ellipsis, for the rows and the caption of her chat alike; a typing
// notice then rebuilds the caption from the kept name only.
TEST_F(Contacts, NamesFromTheServerAreCutToTheirBound) {
    make();
    const struct Case {
        const char* jid;
        int units;
        int kept;  // -1: cut
    } cases[] = {
        {"a@localhost", 200, 200},
        {"b@localhost", 201, -1},
        {"c@localhost", 1000000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const std::string name(static_cast<size_t>(c.units), 'n');
        push(c.jid, name.c_str(), "");
        RosterItemInfo* record = contact(c.jid);
        const std::string cut = std::string(200, 'n') + "\u2026";
        EXPECT_EQ(record->name.toUtf8Bytes(), c.kept < 0 ? cut : name);
        form->setActiveChat(record);
        feed(std::string("<message from='") + c.jid +
             "/r' type='chat'><composing xmlns='http://jabber.org/protocol/chatstates'/>"
             "</message>");
        EXPECT_EQ(form->getTitle().indexOf(record->name), 0);
        EXPECT_LE(form->getTitle().length(), 200 + 1 + 200);
    }
}

TEST_F(Contacts, RosterPushesOnlyFromTheOwnAccountOrAGateway) {
    make();
    const struct {
        const char* what;
        const char* from;
        bool taken;
    } cases[] = {
        {"no sender", "", true},
        {"the own bare JID in other case", " from='Alice@Localhost'", true},
        {"a gateway", " from='icq.gw'", true},
        {"another user", " from='mallory@localhost'", false},
        {"another resource of someone else", " from='mallory@localhost/alice'", false},
        {"a look-alike of a gateway", " from='evilicq.gw'", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string jid = "c";
        jid += std::to_string(++n);
        jid += "@localhost";
        std::string stanza = "<iq type='set' id='p'";
        stanza += c.from;
        stanza += "><query xmlns='jabber:iq:roster'><item jid='";
        stanza += jid;
        stanza += "' name='Pushed' subscription='both'/></query></iq>";
        // Straight to the form: the client passes the own account's only.
        rosterBody(stanza);
        EXPECT_EQ(form->contacts().count(String::fromUtf8Bytes(jid)), c.taken ? 1u : 0u);
    }
}

// The list and its entries are read by namespace, however prefixed; an
// element of another namespace is not one of them.
TEST_F(Contacts, RosterPushesAreReadByNamespace) {
    settings.showGroups = true;
    make();
    const struct {
        const char* what;
        const char* query;
        const char* name;  // null: no record
        const char* group;
    } cases[] = {
        {"prefixed",
         "<r:query xmlns:r='jabber:iq:roster'><r:item jid='c1@localhost' name='One'><r:group>G"
         "</r:group></r:item></r:query>",
         "One", "G"},
        {"a list of another namespace",
         "<query xmlns='urn:x'><item jid='c2@localhost' name='Two'/></query>", nullptr, nullptr},
        {"an entry of another namespace",
         "<query xmlns='jabber:iq:roster'><x:item xmlns:x='urn:x' jid='c3@localhost' "
         "name='Three'/></query>",
         nullptr, nullptr},
        {"a group of another namespace",
         "<query xmlns='jabber:iq:roster'><item jid='c4@localhost' name='Four'><group "
         "xmlns='urn:x'>X</group></item></query>",
         "Four", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rosterBody(std::string("<iq type='set' id='p") + std::to_string(++n) + "'>" + c.query +
                   "</iq>");
        auto found =
            form->contacts().find(String::fromUtf8Bytes("c" + std::to_string(n) + "@localhost"));
        const RosterItemInfo* contact = found == form->contacts().end() ? nullptr : found->second;
        EXPECT_EQ(contact != nullptr, c.name != nullptr);
        if (contact != nullptr) {
            EXPECT_EQ(contact->name, String(c.name));
            EXPECT_EQ(contact->group, String(c.group));
        }
    }
}

TEST_F(Contacts, PushRenamesAndRegroupsButAForeignPushChangesNothing) {
    settings.showGroups = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    ASSERT_NE(bob, nullptr);
    EXPECT_GE(form->groupView("Friends")->indexOf(bob), 0);

    rosterBody(
        "<iq type='set' id='f' from='mallory@localhost'><query xmlns='jabber:iq:roster'><item "
        "jid='bob@localhost' name='Evil' subscription='both'><group>Work</group></item></query>"
        "</iq>");
    EXPECT_EQ(bob->name, String("Bob"));
    EXPECT_EQ(bob->group, String("Friends"));

    push("bob@localhost", "Robert", "Work");
    EXPECT_EQ(bob->name, String("Robert"));
    EXPECT_EQ(form->groupView("Friends")->indexOf(bob), -1);
    EXPECT_GE(form->groupView("Work")->indexOf(bob), 0);
    EXPECT_GE(form->groupTabs()->indexOf("Work", nullptr), 0);
}

TEST_F(Contacts, RosterResultShowsOfflineRowsOnlyWithShowOffline) {
    for (bool showOffline : {false, true}) {
        SCOPED_TRACE(showOffline);
        settings.show_offline = showOffline;
        make();
        std::string items;
        for (int i = 0; i < 30; ++i) {
            items += "<item jid='u" + std::to_string(i) + "@localhost' subscription='both'/>";
        }
        feed("<iq type='result' id='r'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>");
        EXPECT_EQ(form->contacts().size(), 30u);
        EXPECT_EQ(all()->count(), showOffline ? 30 : 0);
        presence("u7@localhost/x");
        EXPECT_EQ(all()->count(), showOffline ? 30 : 1);
    }
}

// What the user sees of the contacts: each record not removed, with its
// name, group, subscription and request, and whether the all-contacts view
// lists it.
std::vector<std::string> ContactsShown(MainForm& form) {
    std::vector<std::string> shown;
    for (const auto& [key, contact] : form.contacts()) {
        if (contact->subscription == SubscriptionRemove) {
            continue;
        }
        shown.push_back(key.toUtf8Bytes() + "|" + contact->name.toUtf8Bytes() + "|" +
                        contact->group.toUtf8Bytes() + "|" + std::to_string(contact->subscription) +
                        (contact->subscriptionRequest ? "|asks" : "") +
                        (form.groupView(String())->indexOf(contact) >= 0 ? "|listed" : ""));
    }
    return shown;
}

// The whole roster a new login brings leaves the contacts as a fresh start
// with it would: who left it while the client was away leaves the list and
// keeps its chat, a name taken off falls back to the address, a request
// answered from another resource waits no more. A result without items (the
// version held is current) changes nothing.
TEST_F(Contacts, AWholeRosterAfterAnAbsenceShowsWhatAFreshStartWould) {
    settings.show_offline = true;
    const std::string after =
        "<iq type='result' id='r2'><query xmlns='jabber:iq:roster' ver='2'>"
        "<item jid='bob@localhost' name='Bob' subscription='both'><group>Work</group></item>"
        "<item jid='dora@localhost' subscription='to'/>"
        "<item jid='eve@else' subscription='from'/>"
        "<item jid='fred@localhost' name='Fred' subscription='none'/></query></iq>";
    make();
    feed(
        "<iq type='result' id='r1'><query xmlns='jabber:iq:roster' ver='1'>"
        "<item jid='bob@localhost' name='Bob' subscription='both'><group>Friends</group></item>"
        "<item jid='carol@localhost' name='Carol' subscription='both'/>"
        "<item jid='dora@localhost' name='Dora' subscription='to'/></query></iq>");
    feed("<presence from='eve@else' type='subscribe'/>");
    RosterItemInfo* carol = contact("carol@localhost");
    ASSERT_NE(form->openChat(carol), nullptr);
    feed(after);
    EXPECT_EQ(carol->subscription, SubscriptionRemove);
    EXPECT_NE(form->chatViewOf(carol), nullptr);
    EXPECT_EQ(all()->indexOf(carol), -1);
    const std::vector<std::string> reconnected = ContactsShown(*form);

    make();
    feed(after);
    const std::vector<std::string> fresh = ContactsShown(*form);
    EXPECT_EQ(reconnected, fresh);
    feed("<iq type='result' id='r3'/>");
    EXPECT_EQ(ContactsShown(*form), fresh);
}

// The version named at the next login is that of the last whole roster and
// the pushes after it; an edit sent from here holds none until the next
// whole roster, as does a push without one.
TEST_F(Contacts, TheRosterVersionHeldFollowsWholeRostersAndPushes) {
    make();
    const struct Step {
        const char* what;
        std::string stanza;  // empty: rename bob
        const char* held;
    } steps[] = {
        {"whole roster",
         "<iq type='result' id='r'><query xmlns='jabber:iq:roster' ver='7'><item "
         "jid='bob@localhost' subscription='both'/></query></iq>",
         "7"},
        {"push",
         "<iq type='set' id='p'><query xmlns='jabber:iq:roster' ver='8'><item "
         "jid='ann@localhost' subscription='none'/></query></iq>",
         "8"},
        {"nothing new", "<iq type='result' id='r'/>", "8"},
        {"rename sent", "", ""},
        {"push after it",
         "<iq type='set' id='p'><query xmlns='jabber:iq:roster' ver='9'><item "
         "jid='bob@localhost' name='B' subscription='both'/></query></iq>",
         ""},
        {"whole roster", "<iq type='result' id='r'><query xmlns='jabber:iq:roster' ver='10'/></iq>",
         "10"},
        {"push without a version",
         "<iq type='set' id='p'><query xmlns='jabber:iq:roster'><item "
         "jid='ann@localhost' subscription='remove'/></query></iq>",
         ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.stanza.empty()) {
            form->renameContact(contact("bob@localhost"), "B");
        } else {
            feed(step.stanza);
        }
        EXPECT_EQ(form->heldRosterVersion(), String(step.held));
    }
}

TEST_F(Contacts, QueuedUpdateOfARemovedContactIsSkipped) {
    settings.show_offline = true;
    make();
    feed(
        "<iq type='set' id='p'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
        "subscription='both'/></query></iq>");
    // The same push again, but the record goes before the roster queue runs.
    deliver(
        "<iq type='set' id='q'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
        "name='B' subscription='both'/></query></iq>");
    runQueue(form->callQueue());
    form->removeContactRecord("bob@localhost");
    run();
    EXPECT_EQ(form->contacts().count("bob@localhost"), 0u);
    EXPECT_EQ(all()->count(), 0);
}

TEST_F(Contacts, SubscriptionRequests) {
    make();
    feed("<presence from='icq.gw' type='subscribe'/>");
    EXPECT_EQ(sent(),
              "<presence to='icq.gw' type='subscribe'/><presence to='icq.gw' "
              "type='subscribed'/>\n");
    EXPECT_TRUE(CurrentPendingSound().file.isEmpty());
    EXPECT_FALSE(contact("icq.gw")->subscriptionRequest);

    feed("<presence from='Carol@Localhost/home' type='subscribe'/>");
    RosterItemInfo* carol = contact("carol@localhost");
    ASSERT_NE(carol, nullptr);
    EXPECT_TRUE(carol->subscriptionRequest);
    EXPECT_EQ(carol->show, 1);
    EXPECT_GE(all()->indexOf(carol), 0);
    EXPECT_FALSE(CurrentPendingSound().file.isEmpty());
    EXPECT_EQ(sent(), "");
    StopSound();
    feed("<presence from='carol@localhost' type='subscribe'/>");
    EXPECT_TRUE(CurrentPendingSound().file.isEmpty());
}

// Requests from strangers: the newest fifty have a row among the contacts,
// ten from the addresses of one server; past a bound the oldest row of that
// bound goes, its request still waiting, and the user is told how many
// wait. Nothing is answered for the user; a sender asking again (the server
// sends its stored requests at each login) changes nothing; a contact on
// the roster is never bounded; a stranger the user refuses is answered and
// leaves nothing behind.
TEST_F(Contacts, StrangersRequestsPastTheRowsStillWait) {
    make();
    push("bob@localhost", "Bob", "", "none");
    const auto address = [](int server, int i) {
        return "s" + std::to_string(i) + "@server" + std::to_string(server) + ".example";
    };
    // Twelve from each of five servers: the first two of each lose their rows.
    for (int server = 0; server < 5; ++server) {
        for (int i = 0; i < 12; ++i) {
            deliver("<presence from='" + address(server, i) + "/x' type='subscribe'/>");
        }
    }
    // Fifty rows: the oldest of all goes for a sender of another server.
    deliver("<presence from='late@other.example' type='subscribe'/>");
    deliver("<presence from='bob@localhost/home' type='subscribe'/>");
    run();
    EXPECT_EQ(sent().find("unsubscribed"), std::string::npos);
    for (int server = 0; server < 5; ++server) {
        for (int i = 0; i < 12; ++i) {
            const String key = String::fromUtf8Bytes(address(server, i));
            SCOPED_TRACE(address(server, i));
            const bool rowless = i < 2 || (server == 0 && i == 2);
            EXPECT_EQ(form->contacts().count(key), rowless ? 0u : 1u);
            EXPECT_TRUE(form->strangerRequests().contains(key));
        }
    }
    EXPECT_TRUE(contact("late@other.example")->subscriptionRequest);
    EXPECT_TRUE(contact("bob@localhost")->subscriptionRequest);
    EXPECT_EQ(form->strangerRequests().waiting(), 61);
    EXPECT_EQ(form->strangerRequests().rows(), 50);
    EXPECT_EQ(form->getStatus(), GetLangStringWithCount(756, 61));

    // Sent again, as at a new login: each keeps its place, row or none.
    StopSound();
    deliver("<presence from='s0@server0.example' type='subscribe'/>");
    deliver("<presence from='s3@server0.example' type='subscribe'/>");
    run();
    EXPECT_EQ(form->contacts().count("s0@server0.example"), 0u);
    EXPECT_EQ(form->strangerRequests().waiting(), 61);
    EXPECT_EQ(form->strangerRequests().rows(), 50);
    EXPECT_TRUE(CurrentPendingSound().file.isEmpty());

    // The user refuses one with a row: answered, its record and row go.
    form->openSubscriptionQuestion(contact("s3@server0.example"));
    form->handleContactCommand(51066);  // no
    EXPECT_EQ(sent(), "<presence to='s3@server0.example' type='unsubscribed'/>\n");
    EXPECT_EQ(form->contacts().count("s3@server0.example"), 0u);
    EXPECT_EQ(form->strangerRequests().waiting(), 60);
    feed("<presence from='new@fresh.example' type='subscribe'/>");
    EXPECT_TRUE(contact("new@fresh.example")->subscriptionRequest);
    EXPECT_EQ(sent(), "");
}

// A stranger's row stands a day at most; its request still waits, listed.
TEST_F(Contacts, StrangersRowsGoAfterADayTheirRequestsStay) {
    constexpr int kDayMs = 24 * 60 * 60 * 1000;
    make();
    const auto address = [](int i) {
        return "s" + std::to_string(i) + "@server" + std::to_string(i % 10) + ".example";
    };
    for (int i = 0; i < 40; ++i) {
        deliver("<presence from='" + address(i) + "' type='subscribe'/>");
    }
    run();
    screens.ui.gui.advance(kDayMs / 2);
    for (int i = 40; i < 50; ++i) {
        deliver("<presence from='" + address(i) + "' type='subscribe'/>");
    }
    run();
    EXPECT_EQ(form->strangerRequests().rows(), 50);
    screens.ui.gui.advance(kDayMs / 2 - 2 * MainForm::kTickMs);
    EXPECT_EQ(form->strangerRequests().rows(), 50) << "just before a day";
    screens.ui.gui.advance(2 * MainForm::kTickMs);
    run();
    EXPECT_EQ(form->strangerRequests().rows(), 10) << "the first forty went after a day";
    EXPECT_EQ(form->contacts().count(String::fromUtf8Bytes(address(0))), 0u);
    EXPECT_EQ(form->strangerRequests().waiting(), 50);
    screens.ui.gui.advance(kDayMs / 2);
    run();
    EXPECT_EQ(form->strangerRequests().rows(), 0);
    EXPECT_EQ(form->strangerRequests().waiting(), 50);
    EXPECT_EQ(form->contacts().size(), 0u);
    EXPECT_EQ(sent().find("subscribe"), std::string::npos);
}

// Every place that shows a contact follows it while it is open: the card
// (its presence, its name, the server's removal of it) and the tab of its
// chat, renamed by the user or by the server.
TEST_F(Contacts, OpenCardsAndTabsShowTheContactAsItIs) {
    settings.showTabs = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    showForm();
    form->activateTab(String(), bob);
    form->activateTab(String(), nullptr);
    const auto tab = [&] {
        const int index = form->chatTabs()->indexOf(bob->name, bob);
        return index < 0 ? std::string()
                         : static_cast<TabItem*>(form->chatTabs()->get(index))
                               ->getCaption()
                               .toUtf8Bytes();
    };
    ASSERT_EQ(tab(), "Bob");
    all()->select(all()->indexOf(bob), true);
    form->onCommand(51005);
    ContactInfoForm* card = form->contactInfoForm();
    ASSERT_NE(card, nullptr);
    const auto cardHas = [&](const String& text) { return card->infoText().indexOf(text) >= 0; };
    EXPECT_TRUE(cardHas(ShowLabel(1)));

    presence("bob@localhost/r1", "<show>away</show>");
    EXPECT_TRUE(cardHas(ShowLabel(3))) << card->infoText().toUtf8Bytes();

    form->activate();
    all()->select(all()->indexOf(bob), true);
    form->onCommand(51006);
    form->inputDialog()->setText("Robert");
    form->onCommand(51067);
    EXPECT_EQ(tab(), "Robert");
    push("bob@localhost", "Bobby", "");
    EXPECT_EQ(tab(), "Bobby");
    EXPECT_EQ(card->getTitle(), String("Bobby"));

    push("bob@localhost", "Bobby", "", "remove");
    EXPECT_TRUE(cardHas(GetLangString(663))) << card->infoText().toUtf8Bytes();
    EXPECT_FALSE(cardHas(ShowLabel(3))) << card->infoText().toUtf8Bytes();
}

// Every stanza dropped for its size is told in the status line, never over
// the chat: the count so far and the last sender, when it could be read.
TEST_F(Contacts, EveryDroppedStanzaIsToldWithItsCountAndSender) {
    make();
    const struct Step {
        int count;
        const char* from;
        int told;
        const char* named;
    } steps[] = {
        {1, "bob@x/r", 1, " (bob@x/r)"},
        {2, "eve@y/z", 3, " (eve@y/z)"},
        {1, "", 4, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.told);
        form->stubs().onXmppStanzaDropped(step.count, step.from);
        run();
        EXPECT_EQ(form->getStatus(), GetLangStringWithCount(638, step.told) + step.named);
        EXPECT_EQ(form->infoForm(), nullptr);
    }
}

TEST_F(Contacts, FirstRosterResultAddsTheServiceBotAndSendsThePhoneOnce) {
    Endpoints::Set("ServiceBotJid", "bot@service.example");
    settings.phone = "+44 20";
    make();
    const std::string result =
        "<iq type='result' id='r'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
        "subscription='both'/></query></iq>";
    feed(result);
    const std::string first = sent();
    EXPECT_NE(first.find("<presence to='bot@service.example' type='subscribe'/>"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("<body>setmobile +44 20 "), std::string::npos) << first;
    feed(result);
    const std::string second = sent();
    EXPECT_NE(second.find("type='subscribe'"), std::string::npos) << second;
    EXPECT_EQ(second.find("setmobile"), std::string::npos) << second;
    // On the roster it is not asked again; gone from it (taken off while
    // the client was away), it is, as at a fresh start.
    feed(
        "<iq type='result' id='r'><query xmlns='jabber:iq:roster'><item jid='bob@localhost' "
        "subscription='both'/><item jid='bot@service.example' subscription='both'/></query></iq>");
    EXPECT_EQ(sent().find("type='subscribe'"), std::string::npos);
    feed(result);
    EXPECT_NE(sent().find("<presence to='bot@service.example' type='subscribe'/>"),
              std::string::npos);
}

TEST_F(Contacts, GatewayComingOnlineIsHeardOnce) {
    make();
    push("icq.gw", "", "");
    presence("icq.gw");
    EXPECT_FALSE(CurrentPendingSound().file.isEmpty());
    // Never listed itself.
    EXPECT_EQ(all()->indexOf(contact("icq.gw")), -1);
    StopSound();
    presence("icq.gw", "", "unavailable");
    presence("icq.gw");
    EXPECT_TRUE(CurrentPendingSound().file.isEmpty());
}

// The gateways in use are probed a minute after the start, then every three
// minutes.
TEST_F(Contacts, GatewaysAreProbedAfterAMinuteThenEveryThreeMinutes) {
    settings.icqUsername = "123";
    settings.icqPassword = "pw";
    settings.icqEnable = true;
    make();
    sent();
    std::vector<int> probes;  // the seconds after the start at which one went
    for (int second = 1; second <= 240; ++second) {
        screens.ui.gui.advance(1000);
        const std::string out = sent();
        if (out.find("type='probe'") != std::string::npos &&
            out.find("icq.gw") != std::string::npos) {
            probes.push_back(second);
        }
    }
    EXPECT_EQ(probes, (std::vector<int>{60, 240}));
    settings.icqUsername = String();
    settings.icqPassword = String();
}

// Damage the start found in the stored settings, not told by an account
// page, is told once when the main form is first ready.
TEST_F(Contacts, StartupNoticeIsShownOnceOverTheReadyMainForm) {
    make();
    SetStartupNotice("settings damaged");
    form->activateMainForm();
    ASSERT_NE(form->infoForm(), nullptr);
    EXPECT_EQ(form->infoForm()->text(), String("settings damaged"));
    EXPECT_EQ(screens.ui.gui.forms->current(), form->infoForm());
    form->activateMainForm();
    EXPECT_NE(screens.ui.gui.forms->current(), form->infoForm());
}

TEST_F(Contacts, RenameAndRegroupWriteTheRoster) {
    make();
    push("bob@localhost", "Bob", "Friends");
    push("123@icq.gw", "Ann", "");
    sent();
    RosterItemInfo* bob = contact("bob@localhost");
    form->renameContact(bob, "");
    EXPECT_EQ(bob->name, String("bob@localhost"));
    EXPECT_NE(sent().find("<item jid='bob@localhost' name='' ><group>Friends</group>"),
              std::string::npos);
    form->setContactGroup(contact("123@icq.gw"), "Work");
    EXPECT_EQ(contact("123@icq.gw")->group, String("Work"));
    const std::string written = sent();
    EXPECT_NE(written.find("icq.gw"), std::string::npos) << written;
    EXPECT_NE(written.find("Work"), std::string::npos) << written;
}

TEST_F(Contacts, ChatTargetIsAResourceTheContactStillHas) {
    make();
    push("bob@localhost", "Bob", "");
    presence("bob@localhost/r1");
    presence("bob@localhost/r2");
    RosterItemInfo* bob = contact("bob@localhost");
    ChatPanel* view = form->openChat(bob);
    view->setLastResource("bob@localhost/r1");
    EXPECT_EQ(form->chatTargetJid(view, bob), String("bob@localhost/r1"));
    view->setChosenResource("bob@localhost/r2");
    EXPECT_EQ(form->chatTargetJid(view, bob), String("bob@localhost/r2"));
    presence("bob@localhost/r2", "", "unavailable");
    EXPECT_EQ(form->chatTargetJid(view, bob), String("bob@localhost"));
    EXPECT_EQ(form->chatTargetJid(view, nullptr), String());
}

TEST_F(Contacts, RemovedRecordLeavesNothingNamingIt) {
    settings.sendTypingNotifications = true;
    make();
    settings.enablePopup = true;
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    RosterItemInfo* ann = online("ann@localhost", "Ann");
    online("carl@localhost", "Carl");
    // A notice about carl in ann's chat; bob's chat current and typed in.
    form->activateTab(String(), ann);
    feed("<message from='carl@localhost/r1' type='chat'><body>hi</body></message>");
    ChatPanel* annView = form->chatViewOf(ann);
    ASSERT_EQ(annView->count(), 1);
    form->activateTab(String(), bob);
    form->openChat(bob)->input()->setText("hi");
    ASSERT_EQ(form->composingContact(), bob);
    form->removeContactRecord("carl@localhost");
    EXPECT_EQ(annView->count(), 0);
    form->removeContactRecord("bob@localhost");
    EXPECT_EQ(form->currentChatContact(), nullptr);
    EXPECT_EQ(form->composingContact(), nullptr);
    EXPECT_EQ(form->chatViewOf(bob), nullptr);
    for (int i = 0; i < form->chatTabs()->count(); ++i) {
        EXPECT_NE(static_cast<TabItem*>(form->chatTabs()->get(i))->getContact(), bob);
    }
    EXPECT_EQ(form->getContentPanel(), all());
    // Later events about the address find nothing.
    presence("bob@localhost/r1", "<show>away</show>");
    feed("<message from='bob@localhost/r1' type='chat'><body>late</body></message>");
    EXPECT_EQ(form->contacts().count("bob@localhost"), 0u);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
