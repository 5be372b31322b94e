// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// The main screen against real servers on loopback, with slixmpp clients as
// the contacts: a contact added through the add-contact form, a chat opened
// from the list and a line typed and sent by keys, a line to one chosen
// resource of two, and a contact renamed and removed by the commands.
#include <gtest/gtest.h>

#include <string>

#include "app/MainForm.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/ChoiceList.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "screens/AddContactForm.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormOverXmpp_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class MainScreenOverXmpp : public MainFormOverXmpp {
  protected:
    MainScreenOverXmpp() {
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.show_offline = true;
        settings.showTabs = true;
        settings.historyEnable = false;
        settings.sendTypingNotifications = false;
        settings.showMessageTime = false;
        settings.hideEditBox = false;
        settings.hideSearchBoxNew = true;
        settings.sendMessageByFire = true;
        settings.sendMessageByEnter = false;
    }
};

TEST_P(MainScreenOverXmpp, AddedContactGetsALineTypedOnTheMainScreen) {
    MainForm* main = login();
    auto bob = peer("bob");
    main->show(&screens.ui.previous);
    screens.ui.gui.pump();

    // Add bob by the form.
    main->onCommand(51019);
    AddContactForm* adding = main->addContactForm();
    ASSERT_NE(adding, nullptr);
    adding->kinds().select("Jabber");
    adding->addressField().setText("Bob@Localhost");
    adding->nicknameField().setText("Bob");
    main->onCommand(51077);
    ASSERT_FALSE(bob->WaitFor("presence", {"alice@localhost", "subscribe"}).empty());
    bob->Send("<presence to='alice@localhost' type='subscribed'/>");
    bob->Send("<presence/>");
    ASSERT_TRUE(until([&] {
        return recordHas("bob@localhost", [](auto& r) { return r.name == String("Bob"); });
    }));

    // Open his chat from the list and type a line by keys; Fire sends it.
    RosterListPanel* list = main->groupView(String());
    ASSERT_TRUE(until([&] { return list->indexOf(record("bob@localhost")) >= 0; }));
    list->select(list->indexOf(record("bob@localhost")), false);
    main->onCommand(51134);
    ASSERT_EQ(main->currentChatContact(), record("bob@localhost"));
    main->currentChatView()->setInputFocused(true);
    screens.ui.gui.pump();
    screens.ui.type(u"typed on the main screen");
    size_t mark = bob->LineCount();
    screens.ui.key(KeyCode::Fire);
    EXPECT_FALSE(
        bob->WaitAfter(mark, "message", {"alice@localhost", "typed on the main screen"}).empty());
    EXPECT_EQ(main->currentChatView()->input()->getText(), String());

    // Renamed by the commands: the server's roster says so.
    main->onCommand(51006);
    ASSERT_NE(main->inputDialog(), nullptr);
    main->inputDialog()->setText("Robert");
    main->onCommand(51067);
    ASSERT_TRUE(until([&] {
        return recordHas("bob@localhost", [](auto& r) { return r.name == String("Robert"); });
    }));
}

TEST_P(MainScreenOverXmpp, LineToAChosenResourceReachesOnlyIt) {
    auto bob1 = peer("bob");
    befriend(*bob1, "bob@localhost");
    auto bob2 = peer("bob");
    MainForm* main = login();
    bob1->Send("<presence/>");
    bob2->Send("<presence/>");
    ASSERT_TRUE(until([&] {
        return recordHas("bob@localhost", [](auto& r) {
            return r.resources != nullptr && r.resources->size() == 2;
        });
    }));
    RosterItemInfo* bob = record("bob@localhost");
    main->activateTab(String(), bob);
    // The second resource, by its row in the resources pop-up.
    const std::string second = bob2->FullJid();
    const std::string resource = second.substr(second.find('/') + 1);
    MenuPanel* popup = main->getSubmenu();
    popup->clear();
    AddButton(popup, 51231, "automatic", false, 0, false, nullptr);
    AddButton(popup, 51231, String::fromUtf8Bytes(resource), false, 0, false, nullptr);
    popup->select(1, false);
    main->onCommand(51231);
    size_t mark1 = bob1->LineCount();
    size_t mark2 = bob2->LineCount();
    main->currentChatView()->input()->setText("only for the second");
    main->onCommand(51062);
    EXPECT_FALSE(bob2->WaitAfter(mark2, "message", {"only for the second"}).empty());
    EXPECT_TRUE(bob1->WaitAfter(mark1, "message", {"only for the second"}, 2000).empty());

    // Removal: the server takes bob off the roster.
    main->activateTab(String(), nullptr);
    RosterListPanel* list = main->groupView(String());
    list->select(list->indexOf(bob), false);
    main->onCommand(51007);
    main->onCommand(51069);
    // The own account's roster, as the server keeps it, lists bob no more.
    auto elsewhere = peer("alice");
    bool gone = false;
    for (int i = 0; i < 20 && !gone; ++i) {
        RunTicksUntil(
            screens.ui.gui, [] { return false; }, 250);
        const std::string roster =
            elsewhere->Ask("roster", "get", "", "<query xmlns='jabber:iq:roster'/>");
        gone = roster.rfind("result", 0) == 0 && roster.find("bob@localhost") == std::string::npos;
    }
    EXPECT_TRUE(gone);
}

INSTANTIATE_TEST_SUITE_P(Servers, MainScreenOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         ServerName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
