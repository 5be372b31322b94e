// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// The main form's contacts and chats against real servers on loopback, with
// slixmpp clients as the contacts: subscriptions both ways, the presence of
// two resources of one account, roster pushes from the own account and from
// a stranger, messages and chat states both ways and a server's error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/MainForm.h"
#include "data/ChatHistory.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactInfoForm.h"
#include "screens/ContactPresentation.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char* const kChatStates = "http://jabber.org/protocol/chatstates";

class ContactsOverXmpp : public MainFormOverXmpp {
  protected:
    ContactsOverXmpp() {
        settings.showGroups = true;
        settings.show_offline = false;
        settings.historyEnable = true;
        settings.historyMessages = 10;
        settings.sendTypingNotifications = true;
        settings.showMessageTime = false;
        std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    }
    ~ContactsOverXmpp() override {
        form.reset();
        std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    }

    static std::string lastLine(ChatPanel* view) {
        if (view == nullptr || view->count() == 0) {
            return std::string();
        }
        return static_cast<Label*>(view->get(view->count() - 1))->getText().toUtf8Bytes();
    }
};

TEST_P(ContactsOverXmpp, SubscriptionsBothWaysAndTheBestOfTwoResources) {
    MainForm* main = login();
    auto bob1 = peer("bob");
    auto bob2 = peer("bob");
    auto carol = peer("carol");

    // Bob asks; the user accepts (the contact commands' own way).
    bob1->Send("<presence to='alice@localhost' type='subscribe'/>");
    ASSERT_TRUE(until(
        [&] { return recordHas("bob@localhost", [](auto& r) { return r.subscriptionRequest; }); }));
    EXPECT_GE(main->groupView(String())->indexOf(record("bob@localhost")), 0);
    main->client().ApproveAndSubscribe("bob@localhost");
    ASSERT_FALSE(bob1->WaitFor("presence", {"alice@localhost", "subscribe"}).empty());
    bob1->Send("<presence to='alice@localhost' type='subscribed'/>");
    ASSERT_TRUE(until(
        [&] { return recordHas("bob@localhost", [](auto& r) { return r.subscription == 3; }); }));

    // Two resources of equal priority: available beats busy; each leaving
    // hands the record to what is left.
    bob1->Send("<presence><priority>5</priority></presence>");
    bob2->Send("<presence><show>dnd</show><priority>5</priority></presence>");
    const String first = String::fromUtf8Bytes(bob1->FullJid());
    const String second = String::fromUtf8Bytes(bob2->FullJid());
    EXPECT_TRUE(until([&] {
        RosterItemInfo* bob = record("bob@localhost");
        return bob->resources != nullptr && bob->resources->size() == 2 &&
               bob->resources->byJid().at(second).show == 2 &&
               bob->resources->byJid().at(first).priority == 5;
    }));
    EXPECT_EQ(record("bob@localhost")->activeJid, first);
    EXPECT_EQ(record("bob@localhost")->show, 1);
    bob1.reset();
    EXPECT_TRUE(until([&] {
        return recordHas("bob@localhost",
                         [&](auto& r) { return r.activeJid == second && r.show == 2; });
    }));
    bob2.reset();
    EXPECT_TRUE(until([&] {
        return recordHas("bob@localhost",
                         [&](auto& r) { return r.activeJid == second && r.show == 0; });
    }));
    EXPECT_EQ(main->groupView(String())->indexOf(record("bob@localhost")), -1);

    // The user asks carol, who accepts.
    main->client().AddContact("carol@localhost", "Carol", "Friends");
    ASSERT_FALSE(carol->WaitFor("presence", {"alice@localhost", "subscribe"}).empty());
    carol->Send("<presence to='alice@localhost' type='subscribed'/>");
    EXPECT_TRUE(until([&] {
        return recordHas("carol@localhost", [](auto& r) {
            return r.subscription == 2 && r.name == String("Carol") && r.show > 0;
        });
    }));
    EXPECT_GE(main->groupView("Friends")->indexOf(record("carol@localhost")), 0);
}

TEST_P(ContactsOverXmpp, RosterPushesOfTheOwnAccountOnly) {
    auto carol = peer("carol");
    ASSERT_NO_FATAL_FAILURE(befriend(*carol, "carol@localhost"));
    MainForm* main = login();
    ASSERT_TRUE(
        until([&] { return recordHas("carol@localhost", [](auto& r) { return r.show > 0; }); }));
    RosterItemInfo* carolRecord = record("carol@localhost");

    // From another resource of the own account: renamed and regrouped.
    auto elsewhere = peer("alice");
    elsewhere->Ask("rename", "set", "",
                   "<query xmlns='jabber:iq:roster'><item jid='carol@localhost' "
                   "name='Caroline'><group>Work</group></item></query>");
    EXPECT_TRUE(until([&] {
        return carolRecord->name == String("Caroline") &&
               main->groupView("Work")->indexOf(carolRecord) >= 0;
    }));
    EXPECT_EQ(carolRecord->group, String("Work"));

    // From a contact, to the form's own resource: nothing changes.
    const std::string own = main->client().FullJid().toUtf8Bytes();
    carol->Send("<iq type='set' id='evil' to='" + own +
                "'><query xmlns='jabber:iq:roster'><item jid='carol@localhost' "
                "name='Evil'><group>Trap</group></item></query></iq>");
    carol->Send("<message to='" + own + "' type='chat'><body>after</body></message>");
    ASSERT_TRUE(until([&] { return lastLine(main->chatViewOf(carolRecord)) != ""; }));
    EXPECT_EQ(carolRecord->name, String("Caroline"));
    EXPECT_EQ(carolRecord->group, String("Work"));
    EXPECT_EQ(main->groupView("Trap")->count(), 0);
}

// Carol's card is open while another resource of the user's renames her
// and then removes her from the roster: the card shows each change, and her
// chat's tab the new name.
TEST_P(ContactsOverXmpp, AnOpenCardFollowsTheServersChanges) {
    settings.showTabs = true;
    auto carol = peer("carol");
    ASSERT_NO_FATAL_FAILURE(befriend(*carol, "carol@localhost"));
    MainForm* main = login();
    ASSERT_TRUE(
        until([&] { return recordHas("carol@localhost", [](auto& r) { return r.show > 0; }); }));
    RosterItemInfo* carolRecord = record("carol@localhost");
    main->activateTab(String(), carolRecord);
    main->activateTab(String(), nullptr);
    RosterListPanel* shown = main->groupView(main->currentGroup());
    ASSERT_GE(shown->indexOf(carolRecord), 0);
    shown->select(shown->indexOf(carolRecord), true);
    main->onCommand(51005);
    ContactInfoForm* card = main->contactInfoForm();
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->infoText().indexOf(ShowLabel(1)), -1) << card->infoText().toUtf8Bytes();

    auto elsewhere = peer("alice");
    elsewhere->Ask("rename", "set", "",
                   "<query xmlns='jabber:iq:roster'><item jid='carol@localhost' "
                   "name='Caroline'/></query>");
    ASSERT_TRUE(until([&] { return card->getTitle() == String("Caroline"); }));
    const int tab = main->chatTabs()->indexOf(carolRecord->name, carolRecord);
    ASSERT_GE(tab, 0);
    EXPECT_EQ(static_cast<TabItem*>(main->chatTabs()->get(tab))->getCaption(), String("Caroline"));

    elsewhere->Ask("remove", "set", "",
                   "<query xmlns='jabber:iq:roster'><item jid='carol@localhost' "
                   "subscription='remove'/></query>");
    EXPECT_TRUE(until([&] { return card->infoText().indexOf(GetLangString(663)) >= 0; }))
        << card->infoText().toUtf8Bytes();
    EXPECT_EQ(card->infoText().indexOf(ShowLabel(1)), -1) << card->infoText().toUtf8Bytes();
}

TEST_P(ContactsOverXmpp, MessagesAndChatStatesBothWays) {
    auto bob = peer("bob");
    ASSERT_NO_FATAL_FAILURE(befriend(*bob, "bob@localhost"));
    MainForm* main = login();
    ASSERT_TRUE(
        until([&] { return recordHas("bob@localhost", [](auto& r) { return r.show > 0; }); }));
    RosterItemInfo* bobRecord = record("bob@localhost");
    const std::string own = main->client().FullJid().toUtf8Bytes();

    // Bob types, then writes.
    bob->Send("<message to='" + own + "' type='chat'><composing xmlns='" + kChatStates +
              "'/></message>");
    main->openChat(bobRecord);
    ASSERT_TRUE(until([&] {
        bool on = false;
        int show = 0;
        String status;
        main->chatViewOf(bobRecord)->getComposing(on, show, status);
        return on;
    }));
    bob->Send("<message to='alice@localhost' type='chat'><body>hello alice</body><active xmlns='" +
              std::string(kChatStates) + "'/></message>");
    ASSERT_TRUE(until([&] { return lastLine(main->chatViewOf(bobRecord)) == "bob: hello alice"; }));
    EXPECT_EQ(bobRecord->unreadMessages, 1);
    bool typing = true;
    int show = 0;
    String status;
    main->chatViewOf(bobRecord)->getComposing(typing, show, status);
    EXPECT_FALSE(typing);

    // Alice types and writes; leaving the chat says she is back.
    size_t mark = bob->LineCount();
    main->activateTab(String(), bobRecord);
    EXPECT_EQ(bobRecord->unreadMessages, 0);
    main->currentChatView()->input()->setText("h");
    main->currentChatView()->input()->setText("hi");
    EXPECT_FALSE(bob->WaitAfter(mark, "message", {"alice@localhost", "composing"}).empty());
    const String target = main->chatTargetJid(main->currentChatView(), bobRecord);
    // One resource seen, no resource map: the bare address.
    EXPECT_EQ(target, String("bob@localhost"));
    main->client().SendChatMessage(target, "hi bob");
    main->showOutgoingMessage(bobRecord, "hi bob");
    EXPECT_FALSE(bob->WaitAfter(mark, "message", {"alice@localhost", "hi bob"}).empty());
    main->activateTab(String(), nullptr);
    EXPECT_FALSE(bob->WaitAfter(mark, "message", {"alice@localhost", "active"}).empty());
    // One "composing" for the two keystrokes.
    int composing = 0;
    for (const std::string& line : bob->Lines()) {
        composing += line.rfind("message\t", 0) == 0 && line.find("composing") != std::string::npos;
    }
    EXPECT_EQ(composing, 1);

    // Both lines are in the history.
    const std::vector<HistoryMessage> stored = ReadHistory("bob@localhost", true);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].text, String("hello alice"));
    EXPECT_EQ(stored[1].text, String("hi bob"));
}

TEST_P(ContactsOverXmpp, ServerErrorForAnAccountThatIsNotThere) {
    MainForm* main = login();
    main->client().AddContact("ghost@localhost", "Ghost", "");
    ASSERT_TRUE(until([&] { return record("ghost@localhost") != nullptr; }));
    main->client().SendChatMessage("ghost@localhost", "anyone?");
    ASSERT_TRUE(until([&] { return lastLine(main->chatViewOf(record("ghost@localhost"))) != ""; }));
    const std::string line = lastLine(main->chatViewOf(record("ghost@localhost")));
    // The server does not say whether the account is there: the words say both.
    const String words = "[" + GetLangString(339) + "] " + GetLangString(236);
    EXPECT_NE(line.find(words.toUtf8Bytes()), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Servers, ContactsOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         ServerName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
