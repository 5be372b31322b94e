// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <string>

#include "app/IntentCheck.h"
#include "data/Settings.h"
#include "gui/Button.h"
#include "gui/FormManager.h"
#include "gui/MenuPanel.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kContactMenu = 51216;

class IntentCheckTest : public testing::Test, public MainFormSession {
  protected:
    IntentCheckTest() {
        settings.show_offline = false;
        settings.showGroups = false;
        settings.showIMGroups = false;
    }

    // Ada, Sam and Zoe online on the list of all contacts, Sam selected.
    void setUpList() {
        make();
        online("ada@localhost", "Ada", "Friends");
        online("sam@localhost", "Sam", "Work");
        online("zoe@localhost", "Zoe", "Work");
        showForm();
        select("sam@localhost");
        check = std::make_unique<IntentCheck>(*screens.ui.gui.forms, [this] { return form.get(); });
    }

    void select(const char* jid) {
        const int row = all()->indexOf(contact(jid));
        ASSERT_GE(row, 0) << jid;
        all()->select(row, true);
    }

    // The menu's item that sends command, chosen as Select does.
    void choose(int command) {
        MenuPanel* menu = form->getMenu();
        for (int i = 0; i < menu->count(); ++i) {
            Widget* item = menu->get(i);
            if (item->isKindOf(WidgetType::Button) &&
                static_cast<Button*>(item)->getCommand() == command) {
                menu->select(i, false);
                form->onCommand(ToolkitCommand::MenuItemChosen);
                return;
            }
        }
        ADD_FAILURE() << "no menu item sends " << command;
    }

    // What the check says of the round that just ended.
    std::string round() {
        run();
        return check->afterRound(true);
    }

    std::unique_ptr<IntentCheck> check;
};

// Each contact command of the main form's menu passes when it acts on the
// contact selected as the menu opened, though a notice came above it since;
// one that reads the list's row only when it runs, after the selection
// moved, is named with the contact it acted on and the one chosen.
TEST_F(IntentCheckTest, ACommandOnAnotherContactThanTheOneChosenIsNamed) {
    const struct Command {
        const char* what;
        int item;
        const char* fault;
    } commands[] = {
        {"Information", 51005, "the card shows "},
        {"Rename", 51006, "the new name goes to "},
        {"Remove", 51007, "the removal asks about "},
        {"Move to group", 51033, "the move to a group acts on "},
    };
    for (const Command& command : commands) {
        for (bool elsewhere : {false, true}) {
            SCOPED_TRACE(std::string(command.what) + (elsewhere ? ", on another" : ", held"));
            setUpList();
            form->onCommand(kContactMenu);
            ASSERT_TRUE(form->isMenuOpen());
            EXPECT_EQ(round(), "");
            if (elsewhere) {
                // The menu closes and lets its contact go; the command then
                // takes whatever row is selected.
                form->showMenu(false, 1, 0);
                select("zoe@localhost");
                form->onCommand(command.item);
            } else {
                feed("<message from='ada@localhost/r1' type='chat'><body>hi</body></message>");
                choose(command.item);
            }
            EXPECT_NE(screens.ui.gui.forms->current(), form.get());
            EXPECT_EQ(round(), elsewhere ? std::string(command.fault) +
                                               "zoe@localhost, not sam@localhost chosen"
                                         : std::string());
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
