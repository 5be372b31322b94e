// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calls/NotificationSounds.h"
#include "data/ContactResource.h"
#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/KeyCode.h"
#include "gui/MenuPanel.h"
#include "gui/TabStrip.h"
#include "platform/gui/GuiEvent.h"
#include "platform/gui/HeadlessWindow.h"
#include "screens/CallVolume.h"
#include "screens/FileTaskLabel.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainScreen_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The fixture fills the global settings in its constructor, before a test body runs. A test can
// therefore still change one ahead of make(), as the test of a list with nobody online does with
// show_offline. After make() the tests reach the window through form, and put contacts on the
// roster with push() or online().
class MainScreen : public MainScreenSession {
  protected:
    MainScreen() {
        settings.hideSearchBoxNew = true;
        settings.sendMessageByFire = true;
        settings.useSmiles = true;
        settings.enablePopup = true;
        settings.volumePopup = 50;
        settings.volumeChat = 50;
    }
    // callVolume is a global that outlives the fixture, and the volume test leaves it changed.
    // Putting it back to 80 keeps a test's outcome from depending on which ran before it.
    ~MainScreen() override { callVolume = 80; }

    // The commands of a menu panel, in order.
    static std::vector<int> Commands(MenuPanel* menu) {
        std::vector<int> ids;
        for (int i = 0; i < menu->count(); ++i) {
            // The cast is unchecked, so each row of the panel passed in must be a Button.
            ids.push_back(static_cast<Button*>(menu->get(i))->getCommand());
        }
        return ids;
    }
    void key(int code) { screens.ui.key(code); }
};

// In call state 3 a key moves the volume by 10 and the result is held within 0 to 100: 95 goes up
// to 100, not 105, and 5 goes down to 0. In states 0 and 1 the same keys must leave 50 as it is.
TEST_F(MainScreen, VolumeKeysStepOnlyInAnEstablishedCall) {
    make();
    showForm();
    const struct {
        int state;
        int before;
        int key;
        int after;
    } cases[] = {
        {3, 95, GuiKey::VolumeUp, 100},  {3, 5, GuiKey::VolumeDown, 0},
        {3, 100, GuiKey::VolumeUp, 100}, {3, 50, GuiKey::VolumeDown, 40},
        {0, 50, GuiKey::VolumeUp, 50},   {1, 50, GuiKey::VolumeDown, 50},
    };
    for (const auto& c : cases) {
        form->setCallState(c.state);
        callVolume = c.before;
        key(c.key);
        EXPECT_EQ(callVolume, c.after) << c.state << " " << c.before;
        // The status text must name the resulting volume even when the key changed nothing, as
        // with 100 and VolumeUp. For the other states the status is not looked at.
        if (c.state == 3) {
            EXPECT_NE(form->getStatus().toUtf8Bytes().find(std::to_string(c.after)),
                      std::string::npos);
        }
    }
}

// A drag over the menu, from its first row down two, scrolls nothing: the
// row the pen went down on stays chosen, and Select takes it rather than
// doing nothing.
TEST_F(MainScreen, SelectAfterADragOverTheMenuTakesTheRowPressed) {
    make();
    showForm();
    key(KeyCode::SoftLeft);
    ASSERT_TRUE(form->isMenuOpen());
    MenuPanel* menu = form->getMenu();
    // The drag below asks for the middle of rows 0, 1 and 2, so the menu needs at least three.
    ASSERT_GE(menu->count(), 3);
    // Gives the window y of a row's centre: the menu's top, its padding, the heights of the rows
    // above and half the row's own. With a padding of 4 and rows 20 high, row 2 is at menuY + 4 +
    // 40 + 10. No scroll offset is added, so it holds only while the menu stands at its top.
    auto middle = [&](int row) {
        int y = form->menuY() + menu->paddingTop();
        for (int i = 0; i < row; ++i) {
            y += menu->get(i)->getHeight();
        }
        return y + menu->get(row)->getHeight() / 2;
    };
    const int x = form->menuX() + 10;
    auto& window = *screens.ui.gui.headless;
    window.injectPen(GuiEvent::Type::PenDown, x, middle(0));
    window.injectPen(GuiEvent::Type::PenMove, x, middle(1));
    window.injectPen(GuiEvent::Type::PenMove, x, middle(2));
    // The pen comes up on row 2 although it went down on row 0, so the index 0 expected below
    // tells the row pressed from the row released.
    window.injectPen(GuiEvent::Type::PenUp, x, middle(2));
    screens.ui.gui.pump();
    ASSERT_TRUE(form->isMenuOpen());
    EXPECT_EQ(menu->selectedIndex(), 0);
    key(KeyCode::SoftLeft);
    // What Select does depends on the first row's command: it either closes the menu or opens a
    // submenu. Only a menu still open with no submenu would mean that the key did nothing.
    EXPECT_TRUE(!form->isMenuOpen() || form->isSubmenuOpen());
}

TEST_F(MainScreen, KeysMoveBetweenTheInputAndTheMessages) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    showForm();
    form->activateTab(String(), bob);
    feed("<message from='bob@localhost/r1' type='chat'><body>one</body></message>");
    ChatPanel* view = form->currentChatView();
    view->setInputFocused(true);
    view->input()->setLines(3);
    view->input()->setText("a\nb");
    key(KeyCode::Up);
    EXPECT_TRUE(view->isInputFocused());  // the caret moves within two lines
    // With a single line there is no line above for the caret, so the same key now leaves the
    // input for the messages.
    view->input()->setText("a");
    key(KeyCode::Up);
    EXPECT_FALSE(view->isInputFocused());
    // The last message is chosen first, so that Down has no further row to go to and must return
    // to the input. The message fed above makes sure there is a row.
    view->select(view->count() - 1, false);
    key(KeyCode::Down);
    EXPECT_TRUE(view->isInputFocused());

    // A letter with the input hidden shows it and lands in it.
    view->setInputFocused(false);
    // The input is made inactive and hidden as well as unfocused, so that both expectations after
    // the letter can only be met by the letter itself.
    view->input()->activate(false);
    view->showInput(false);
    screens.ui.type(u"x");
    EXPECT_TRUE(view->isInputShown());
    EXPECT_TRUE(view->isInputFocused());
}

TEST_F(MainScreen, LetterOnTheListOpensTheFilter) {
    make();
    online("bob@localhost", "Bob");
    showForm();
    ASSERT_FALSE(form->filterMode());
    screens.ui.type(u"b");
    EXPECT_TRUE(form->filterMode());
    EXPECT_TRUE(form->filterInputActive());
    EXPECT_EQ(form->focusedEdit(), &form->filterField());
    key(KeyCode::Down);
    EXPECT_FALSE(form->filterInputActive());
}

TEST_F(MainScreen, FireSendsTheTypedLineAndEndHangsUp) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    showForm();
    form->activateTab(String(), bob);
    ChatPanel* view = form->currentChatView();
    view->setInputFocused(true);
    screens.ui.gui.pump();
    screens.ui.type(u"typed by keys");
    // The result is dropped: this takes what the client wrote so far, and the next call is read
    // for what Fire caused.
    sent();
    key(KeyCode::Fire);
    const std::string written = sent();
    EXPECT_NE(written.find("<body>typed by keys</body>"), std::string::npos) << written;
    EXPECT_EQ(view->input()->getText(), String());
}

TEST_F(MainScreen, MenusFollowTheContactAndTheState) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    bob->voice = true;
    RosterItemInfo* talk = online("ann@gmail.com", "Ann");
    // Both gmail contacts have the same kind, so only the resource in activeJid separates them:
    // Talk.v1 loses command 51106, while desk keeps it.
    talk->kind = 6;
    talk->activeJid = "ann@gmail.com/Talk.v1";
    RosterItemInfo* other = online("cat@gmail.com", "Cat");
    other->kind = 6;
    other->activeJid = "cat@gmail.com/desk";
    showForm();

    using Ids = std::vector<int>;
    // Lists are compared whole and in order, so a command added, dropped or moved in a menu needs
    // its row here changed too. Call state 1 puts 51284 ahead of the contact's usual commands.
    const struct {
        const char* what;
        RosterItemInfo* contact;
        bool chat;
        int callState;
        Ids expected;
    } cases[] = {
        {"voice contact in the list", bob, false, 0, Ids{51005, 51131, 51106, 51006, 51033, 51007}},
        {"a /Talk. contact has no file item", talk, false, 0, Ids{51005, 51006, 51033, 51007}},
        {"the same network through another client", other, false, 0,
         Ids{51005, 51106, 51006, 51033, 51007}},
        {"in a call", talk, false, 1, Ids{51284, 51005, 51006, 51033, 51007}},
        {"chat", bob, true, 0, Ids{51057, 51212, 51214, 51106, 51005, 51223, 51008}},
    };
    for (const auto& c : cases) {
        form->setCallState(c.callState);
        if (c.chat) {
            form->activateTab(String(), c.contact);
            // No message row is chosen, so the expected list is that of the chat alone. A row can
            // bring commands of its own, as a file transfer does with 51110.
            form->currentChatView()->select(-1, false);
        } else {
            form->activateTab(String(), nullptr);
            selectRow(c.contact);
        }
        // Building fills the panel without opening it, so the commands can be read with no menu on
        // the screen.
        form->buildContextMenu();
        EXPECT_EQ(Commands(form->getMenu()), c.expected) << c.what;
    }
    form->setCallState(0);

    form->buildMainMenu();
    EXPECT_EQ(Commands(form->getMenu()),
              (Ids{51016, 51192, 51235, 51135, 51019, 51029, 51056, 51026, 51161, 51003, 51025}));
    form->activateTab(String(), nullptr);
    selectRow(bob);
    // This menu and those after it are built into the same submenu panel. Each builder has to
    // empty it first, since rows left from the menu before would break the exact comparison.
    form->buildCallMenu();
    EXPECT_EQ(Commands(form->getSubmenu()),
              (Ids{51131, 51187, 51188, 51181, 51194, 51190, 51191, 51189}));
    form->buildOptionsMenu();
    EXPECT_EQ(Commands(form->getSubmenu()).size(), 9u);
    form->buildSystemMenu();
    EXPECT_EQ(Commands(form->getSubmenu()), (Ids{51198, 51012, 51011, 51015, 51013, 51014}));
    form->buildExtrasMenu();
    EXPECT_EQ(Commands(form->getSubmenu()), (Ids{51058, 51059}));
    form->buildGatewaysMenu();
    EXPECT_EQ(Commands(form->getSubmenu()), (Ids{51136, 51137, 51138, 51139}));
    form->activateTab(String(), bob);
    form->buildChatOptionsMenu();
    EXPECT_EQ(Commands(form->getSubmenu()), (Ids{51006, 51033, 51009}));
}

// The soft keys' commands open their menus and the menu's pop-up commands
// their pop-ups; the contact menu only with a contact to act on.
TEST_F(MainScreen, MenuCommandsOpenTheirMenus) {
    make();
    showForm();
    // No contact has been added yet, so the command has nothing to act on and must not open an
    // empty menu.
    form->onCommand(51216);
    EXPECT_FALSE(form->isMenuOpen());

    form->onCommand(51130);
    ASSERT_TRUE(form->isMenuOpen());
    EXPECT_FALSE(Commands(form->getMenu()).empty());
    form->onCommand(51025);
    ASSERT_TRUE(form->isSubmenuOpen());
    EXPECT_EQ(Commands(form->getSubmenu()),
              (std::vector<int>{51198, 51012, 51011, 51015, 51013, 51014}));
    // The menu is closed here so that the open menu expected after the second 51216 is the work of
    // that command.
    form->showMenu(false, 0, 0);

    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), nullptr);
    selectRow(bob);
    form->onCommand(51216);
    EXPECT_TRUE(form->isMenuOpen());
    EXPECT_EQ(Commands(form->getMenu()).front(), 51005);
}

TEST_F(MainScreen, OpenChatsListNineAndPickOne) {
    make();
    std::vector<RosterItemInfo*> people;
    // Ten chats are opened, one more than the menu shows, so the count of nine checks the limit.
    for (int i = 0; i < 10; ++i) {
        char jid[32];
        char name[8];
        std::snprintf(jid, sizeof jid, "p%d@localhost", i);
        std::snprintf(name, sizeof name, "P%d", i);
        people.push_back(online(jid, name));
        form->openChat(people.back());
    }
    showForm();
    form->buildOpenChatsMenu();
    MenuPanel* menu = form->getSubmenu();
    ASSERT_EQ(menu->count(), 9);
    menu->select(4, false);
    form->onCommand(51165);
    ASSERT_NE(form->currentChatContact(), nullptr);
    // The chat is matched by name, not by position, so the test does not fix the order of the
    // menu. This works because the names P0 to P9 all differ, and because the panel still has its
    // rows after the command.
    EXPECT_EQ(form->currentChatContact()->name, static_cast<Button*>(menu->get(4))->getText());
}

TEST_F(MainScreen, ResourcesMenuChecksTheAutomaticChoice) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    presence("bob@localhost/r2");
    showForm();
    form->activateTab(String(), bob);
    form->buildResourceMenu();
    MenuPanel* menu = form->getSubmenu();
    // One row for the automatic choice comes first, then one for each of the two resources, r1 and
    // r2.
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(static_cast<Button*>(menu->get(1))->getText(), String("r1"));
    EXPECT_EQ(static_cast<Button*>(menu->get(2))->getText(), String("r2"));
    form->buildContextMenu();
    const std::vector<int> ids = Commands(form->getMenu());
    // The command 51230 belongs to a contact with several resources: the chat menu expected for
    // bob with one resource, in the menus test above, does not have it.
    EXPECT_NE(std::find(ids.begin(), ids.end(), 51230), ids.end());
}

TEST_F(MainScreen, Screens) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    online("ann@localhost", "Ann");
    // Carl is pushed to the roster but gets no presence, so he stays offline beside two contacts
    // who are online.
    push("carl@localhost", "Carl", "");
    showForm();
    EXPECT_TRUE(screens.ui.matchesReference("main-list"));
    screens.ui.type(u"a");
    EXPECT_TRUE(screens.ui.matchesReference("main-filter-bar"));
    key(KeyCode::Down);
    // The filter is closed before the chat opens, so that its bar does not carry over into the
    // later pictures.
    form->closeFilter();
    form->activateTab(String(), bob);
    feed("<message from='bob@localhost/r1' type='chat'><body>hello there</body></message>");
    form->currentChatView()->input()->setText("my answer");
    EXPECT_TRUE(screens.ui.matchesReference("main-chat"));
    form->buildContextMenu();
    // The menu has to be built before it is shown, as showMenu() is told only where and whether to
    // show it, not which commands it has.
    form->showMenu(true, 1, 0);
    EXPECT_TRUE(screens.ui.matchesReference("main-chat-menu"));
    form->showMenu(false, 0, 0);
    form->activateTab(String(), nullptr);
    form->buildMainMenu();
    form->showMenu(true, 0, 0);
    EXPECT_TRUE(screens.ui.matchesReference("main-menu"));
}

// A list with no contact on it says that nobody is online, and answers the
// keys; the first contact online takes the text's place.
TEST_F(MainScreen, NoContactOnlineIsSaid) {
    // This must come before make(). With offline contacts hidden, carl is on the roster but has no
    // row, which gives a list that is empty though the roster is not.
    settings.show_offline = false;
    make();
    push("carl@localhost", "Carl", "");
    showForm();
    EXPECT_TRUE(screens.ui.matchesReference("main-list-none-online"));
    // With no row to choose, the moves must do no harm and Fire must open no chat: the form stays
    // current and there is no chat contact.
    for (int code : {KeyCode::Down, KeyCode::Down, KeyCode::Up, KeyCode::Fire}) {
        key(code);
    }
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    EXPECT_EQ(form->currentChatContact(), nullptr);
    online("bob@localhost", "Bob");
    showForm();
    EXPECT_TRUE(screens.ui.matchesReference("main-list-one-online"));
}

TEST_F(MainScreen, TransferRowOffersItsCancel) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    showForm();
    form->activateTab(String(), bob);
    // The row is handed the address of this local task, so the task has to outlive the row.
    FileTask task("sid1", bob, "photo.jpg", 1000, "offer1");
    auto* row = new FileTaskLabel();  // the chat view owns its rows
    row->init(form->currentChatView(), &task);
    form->currentChatView()->addWidget(row);
    const auto has = [](const std::vector<int>& ids, int id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    form->buildContextMenu();
    EXPECT_TRUE(has(Commands(form->getMenu()), 51110));
    task.SetState(FileTask::StateDone);
    // The menu is built again because its commands are settled at building time. A transfer that
    // is done has nothing to cancel, so 51110 must be gone.
    form->buildContextMenu();
    EXPECT_FALSE(has(Commands(form->getMenu()), 51110));
    // The row goes before its task.
    form->closeChat(bob);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
