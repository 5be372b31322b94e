// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/GroupChoiceForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int ChoiceCommand = 51141;

class GroupChoice : public testing::Test {
  protected:
    ~GroupChoice() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    GroupChoiceForm* open(const std::map<String, int>& groups, const char* current) {
        form = std::make_unique<GroupChoiceForm>(screens.ui.gui.forms.get(), &screens.owner,
                                                 ChoiceCommand, groups, String(current));
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }

    ScreenFixture screens;
    std::unique_ptr<GroupChoiceForm> form;
};

TEST_F(GroupChoice, ItemsAndPreselection) {
    const std::map<String, int> groups{{"Work", 3}, {"", 1}, {"Family", 2}};
    struct Case {
        const char* what;
        std::map<String, int> groups;
        const char* current;
        std::vector<String> values;
        int selected;
    } cases[] = {
        {"no groups", {}, "", {"", "..."}, 0},
        {"groups in key order, empty name skipped",
         groups,
         "Work",
         {"", "Family", "Work", "..."},
         2},
        {"no group", groups, "", {"", "Family", "Work", "..."}, 0},
        {"a group not listed", groups, "Gone", {"", "Family", "Work", "..."}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.groups, c.current);
        std::vector<String> values;
        for (const SelectItem& item : form->items()) {
            values.push_back(item.value);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(form->items().front().label, GetLangString(250));
        EXPECT_EQ(form->items().back().label, GetLangString(248));
        EXPECT_EQ(form->selectedIndex(), c.selected);
        EXPECT_EQ(form->getTitle(), GetLangString(249));
    }
}

TEST_F(GroupChoice, ChosenByKeysAndStylus) {
    open({{"Family", 1}, {"Work", 1}}, "Family");
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{ChoiceCommand});
    EXPECT_EQ(form->selectedValue(), String("Work"));

    open({{"Family", 1}, {"Work", 1}}, "Work");
    int y = FormDriver::rowMiddle(*form, 0);
    screens.ui.tap(60, y);
    screens.ui.tap(60, y);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{ChoiceCommand});
    EXPECT_EQ(form->selectedValue(), String());
}

TEST_F(GroupChoice, Screen) {
    open({{"Family", 1}, {"Work", 1}}, "Work");
    EXPECT_TRUE(screens.ui.matchesReference("group-choice"));
}

// "New group..." asks for the group's name on one line, under a title
// without the dots.
TEST_F(GroupChoice, NewGroupAsksForItsName) {
    open({{"Family", 1}}, "Family");
    form->selectContent(form->indexOfValue("..."));
    screens.ui.key(KeyCode::Fire);
    InputDialog* dialog = form->getInputDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), dialog);
    EXPECT_EQ(dialog->getTitle(), String("New group"));
    EXPECT_EQ(dialog->getField().caption(), GetLangString(626));
    EXPECT_EQ(dialog->getField().lines(), 1);
    screens.ui.gui.advance(InputDialog::FocusDelayMs);
    EXPECT_TRUE(screens.ui.matchesReference("group-choice-new"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
