// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: screens data
#include "settings_ui/LanguageSettingsForm.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/settings_ui/LanguageFolder_support.h"
#include "tests/settings_ui/PagesFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Calls = std::vector<std::string>;

class LanguagePage : public PagesFixture, public testing::Test {
  protected:
    LanguageSettingsForm& language() { return static_cast<LanguageSettingsForm&>(page()); }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const SelectItem& item : language().items()) {
            out.push_back(item.value.toUtf8Bytes() + " " + item.label.toUtf8Bytes());
        }
        return out;
    }

    LanguageFolder folder{screens.ui.gui.scratch.file("assets/")};
};

TEST_F(LanguagePage, ChoosingArabicRelabelsEverythingAndAlignsChatsRight) {
    open("language");
    EXPECT_EQ(rows(), (std::vector<std::string>{"ar العربية", "en English", "ru Русский"}));
    EXPECT_EQ(language().selectedValue(), String("en"));
    EXPECT_TRUE(screens.ui.matchesReference("settings-language"));

    language().selectContent(0);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(StoredText("language"), "ar");
    EXPECT_EQ(StoredText("chatTextAlignRight"), "yes");
    EXPECT_TRUE(TheGuiSettings().chatTextAlignRight);
    EXPECT_EQ(CurrentLanguage(), String("ar"));
    EXPECT_EQ(owner.take(), (Calls{"soft keys", "reload", "layout"}));
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
    EXPECT_EQ(menu->getTitle(), String::fromUtf8Bytes("الإعدادات"));
    EXPECT_EQ(menu->selectedLabel(), String::fromUtf8Bytes("اللغة"));
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u"اختيار");
    EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), u"رجوع");
    EXPECT_TRUE(screens.ui.matchesReference("settings-menu-ar"));

    // Back to English: the texts follow, the right alignment stays until the
    // chat page clears it.
    open("language");
    EXPECT_EQ(language().selectedValue(), String("ar"));
    language().selectContent(1);
    screens.ui.key(KeyCode::SoftLeft);  // the choose key
    EXPECT_EQ(StoredText("language"), "en");
    EXPECT_EQ(StoredText("chatTextAlignRight"), "yes");
    EXPECT_EQ(menu->getTitle(), String("Settings"));
    EXPECT_EQ(owner.take(), (Calls{"soft keys", "reload", "layout"}));
    EXPECT_TRUE(screens.ui.matchesReference("settings-menu-en"));
}

TEST_F(LanguagePage, AStoredLanguageNotListedSelectsNothingAndChooseDoesNothing) {
    settings.language = String("xx");
    SaveSettings();
    open("language");
    EXPECT_EQ(language().selectedValue(), String());
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_TRUE(pageShown());
    EXPECT_EQ(StoredText("language"), "xx");
    EXPECT_EQ(CurrentLanguage(), String("en"));
    EXPECT_TRUE(owner.take().empty());
}

// Opened from the account page before a main form exists: the texts and the
// menu change, no main-form step runs; the language in use is chosen again
// all the same.
TEST_F(LanguagePage, WithoutAMainFormOnlyTheTextsAndTheMenuChange) {
    owner.mainForm = false;
    open("language");
    language().selectContent(2);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(StoredText("language"), "ru");
    EXPECT_EQ(StoredText("chatTextAlignRight"), "no");
    EXPECT_EQ(menu->getTitle(), String::fromUtf8Bytes("Настройки"));
    EXPECT_TRUE(owner.take().empty());

    open("language");
    language().selectContent(2);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(StoredText("language"), "ru");
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
