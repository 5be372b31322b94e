// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: screens data
#include "settings_ui/SettingsForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/Font.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "tests/gui/Reference_support.h"
#include "tests/settings_ui/SettingsFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Menu : public testing::Test {
  protected:
    // The body runs before the members are destroyed, so the form manager has already switched
    // back to the previous form when menu is deleted.
    ~Menu() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    SettingsForm& open(bool accountRows) {
        // The new form is built before the assignment deletes the old one, so on a second open()
        // both exist for a moment.
        menu = std::make_unique<SettingsForm>(screens.ui.gui.forms.get(), accountRows, &owner);
        menu->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return *menu;
    }
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        for (const SelectItem& item : menu->items()) {
            out.push_back(item.value.toUtf8Bytes());
        }
        return out;
    }

    ScreenFixture screens;
    FakeSettingsOwner owner;
    std::unique_ptr<SettingsForm> menu;
};

TEST_F(Menu, RowsWithAndWithoutTheAccountRows) {
    const std::vector<std::string> always = {"fonts",  "sounds", "language", "contacts",
                                             "chat",   "calls",  "history",  "avatars",
                                             "status", "notify", "other"};
    open(false);
    EXPECT_EQ(keys(), always);
    EXPECT_EQ(SettingsForm::current(), menu.get());
    EXPECT_EQ(menu->selectedIndex(), 0);

    // The account rows come first and leave the order of the other eleven unchanged, which makes
    // thirteen rows.
    std::vector<std::string> all = {"account", "connection"};
    all.insert(all.end(), always.begin(), always.end());
    open(true);
    EXPECT_EQ(keys(), all);
    EXPECT_EQ(menu->selectedLabel(), String("Account"));
    menu.reset();
    // Destroying the form must also clear the static pointer behind current().
    EXPECT_EQ(SettingsForm::current(), nullptr);
}

TEST_F(Menu, WrapsAroundBothWays) {
    SettingsForm& m = open(false);
    const int last = m.contentCount() - 1;
    // Up on row 0 wraps to the last row, index 10 of eleven; Down from there wraps back to 0, and
    // one more Down reaches "sounds" at index 1.
    screens.ui.key(KeyCode::Up);
    EXPECT_EQ(m.selectedIndex(), last);
    EXPECT_EQ(m.selectedValue(), String("other"));
    screens.ui.key(KeyCode::Down);
    EXPECT_EQ(m.selectedIndex(), 0);
    screens.ui.key(KeyCode::Down);
    EXPECT_EQ(m.selectedValue(), String("sounds"));
}

TEST_F(Menu, RowsMeasuredAgainInNewFontSizes) {
    SettingsForm& m = open(false);
    // Moves the selection off row 0, so the later check can tell a kept selection from one reset
    // to the start.
    screens.ui.key(KeyCode::Down);
    const int before = m.getContent(0)->getHeight();
    TheGuiSettings().defaultFont = Font::SizeLarge;
    m.applyFonts();
    // Still eleven rows: measuring again must neither add the rows a second time nor drop any.
    EXPECT_EQ(m.contentCount(), 11);
    EXPECT_GT(m.getContent(0)->getHeight(), before);
    EXPECT_EQ(m.selectedValue(), String("sounds"));
    // Refreshing the texts must likewise keep the row count, the title and the soft key label.
    m.refreshTexts();
    EXPECT_EQ(m.contentCount(), 11);
    EXPECT_EQ(m.getTitle(), String("Settings"));
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u"Select");
}

TEST_F(Menu, Screenshot) {
    open(true);
    EXPECT_TRUE(screens.ui.matchesReference("settings-menu"));
    // Up from the first row wraps to the last, so the second picture shows the end of the list.
    screens.ui.key(KeyCode::Up);
    EXPECT_TRUE(screens.ui.matchesReference("settings-menu-last"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
