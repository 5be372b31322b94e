// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer settings_ui/LanguageFolder
// clang-format on
// The fonts and language pages acting on a main form logged in to a real
// server, with a slixmpp contact online so that the contact list has a row:
// the settings menu opened by the main form's command, a page changed and
// confirmed by keys, then the menu and the main form as the user sees them.
#include <gtest/gtest.h>

#include <string>

#include "app/MainForm.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/ChoiceList.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"
#include "settings_ui/SettingsForm.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/settings_ui/LanguageFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kOpenSettings = 51011;
const char* const kBob = "bob@localhost";

class SettingsOverXmpp : public MainFormOverXmpp {
  protected:
    SettingsOverXmpp() {
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.show_offline = true;
        settings.showTabs = true;
        settings.historyEnable = false;
        settings.showMessageTime = false;
        settings.hideSearchBoxNew = true;
    }

    // Alice logged in on the main form, shown, with bob online in her list;
    // once the wait for pictures is over, so the status line is settled.
    MainForm* loginWithBobOnline() {
        bob = peer("bob");
        befriend(*bob, kBob);
        MainForm* main = login();
        main->show(&screens.ui.previous);
        bob->Send("<presence/>");
        EXPECT_TRUE(until(
            [&] { return recordHas(kBob, [](auto& r) { return r.show != 0; }) && bobRow() >= 0; }));
        EXPECT_TRUE(until([&] { return main->duties().pendingAvatars().empty(); }));
        tick();
        return main;
    }
    // Bob's row in the list of all contacts; -1 when it has none.
    int bobRow() { return form->groupView(String())->indexOf(record(kBob)); }
    RosterRow* bobRowWidget() {
        return static_cast<RosterRow*>(form->groupView(String())->get(bobRow()));
    }
    // The caption of the main form's first tab, the contacts tab here.
    String contactsTab() {
        TabStrip* tabs = form->groupTabs();
        return tabs->count() > 0 ? static_cast<TabItem*>(tabs->get(0))->getCaption() : String();
    }
    void tick() {
        screens.ui.gui.advance(MainForm::kTickMs);
        screens.ui.gui.pump();
    }

    // The settings menu by the main form's command, with the page of key
    // opened from its row by Fire.
    Form* openPage(const char* key) {
        form->onCommand(kOpenSettings);
        screens.ui.gui.pump();
        SettingsForm* menu = form->settingsMenu();
        if (menu == nullptr || screens.ui.gui.forms->current() != menu) {
            ADD_FAILURE() << "no settings menu shown";
            return nullptr;
        }
        menu->selectContent(menu->indexOfValue(String(key)));
        screens.ui.key(KeyCode::Fire);
        Form* page = menu->openPage(String(key));
        EXPECT_NE(page, nullptr) << key;
        EXPECT_EQ(screens.ui.gui.forms->current(), page) << key;
        return page;
    }
    bool menuShown() { return screens.ui.gui.forms->current() == form->settingsMenu(); }
    bool mainShown() { return screens.ui.gui.forms->current() == form.get(); }
    // The menu's back, to the main form; the reload a page posted runs at
    // the next tick.
    void backToMain() {
        screens.ui.key(KeyCode::SoftRight);
        tick();
    }
    // Chooses the language of code on the language page.
    void chooseLanguage(const char* code) {
        auto* page = static_cast<SelectForm*>(openPage("language"));
        ASSERT_NE(page, nullptr);
        const int row = page->indexOfValue(String(code));
        ASSERT_GE(row, 0) << code;
        page->selectContent(row);
        screens.ui.key(KeyCode::Fire);
        EXPECT_EQ(CurrentLanguage(), String(code));
        EXPECT_TRUE(menuShown());
    }

    LanguageFolder languages{screens.ui.gui.scratch.file("assets/")};
    std::unique_ptr<ContactPeer> bob;
};

// Every list of the fonts page set to large: the menu comes back with taller
// rows, the main form's tab strip grows with the form's font and its
// contact rows with the contact-list font.
TEST_P(SettingsOverXmpp, FontsPageMeasuresTheMenuAndTheMainFormAgain) {
    loginWithBobOnline();
    ASSERT_TRUE(mainShown());
    ASSERT_GE(bobRow(), 0);
    const int rowBefore = bobRowWidget()->getHeight();
    const int tabsBefore = form->groupTabs()->stripHeight();
    EXPECT_TRUE(screens.ui.matchesReference("main-settings"));

    Form* page = openPage("fonts");
    ASSERT_NE(page, nullptr);
    const int menuRowBefore = form->settingsMenu()->getContentPanel()->get(0)->getHeight();
    for (int row = 0; row < 4; ++row) {
        page->selectContent(row);
        screens.ui.key(KeyCode::Fire);
        SelectForm* popup = OpenChoicePopup();
        ASSERT_NE(popup, nullptr) << "row " << row;
        popup->selectContent(popup->indexOfLabel(String("Large")));
        screens.ui.key(KeyCode::Fire);
    }
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(menuShown());
    EXPECT_EQ(settings.rosterFont, 16);
    EXPECT_GT(form->settingsMenu()->getContentPanel()->get(0)->getHeight(), menuRowBefore);
    EXPECT_TRUE(screens.ui.matchesReference("main-settings-menu-large"));

    backToMain();
    ASSERT_TRUE(mainShown());
    ASSERT_GE(bobRow(), 0);
    EXPECT_GT(bobRowWidget()->getHeight(), rowBefore);
    EXPECT_GT(form->groupTabs()->stripHeight(), tabsBefore);
    EXPECT_TRUE(screens.ui.matchesReference("main-settings-large"));
}

// Arabic and back to English: the menu, the main form's soft keys, its
// contacts tab and its contact's status line follow each time.
TEST_P(SettingsOverXmpp, LanguagePageRelabelsTheMenuAndTheMainForm) {
    loginWithBobOnline();
    ASSERT_TRUE(mainShown());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u"Menu");
    EXPECT_TRUE(screens.ui.matchesReference("main-settings"));

    chooseLanguage("ar");
    EXPECT_EQ(form->settingsMenu()->getTitle(), String::fromUtf8Bytes("الإعدادات"));
    // The menu over the main form looks as in the menu's own tests.
    EXPECT_TRUE(screens.ui.matchesReference("settings-menu-ar"));
    backToMain();
    ASSERT_TRUE(mainShown());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u"القائمة");
    EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), u"الإجراءات");
    EXPECT_EQ(contactsTab(), String::fromUtf8Bytes("جهات الاتصال"));
    ASSERT_GE(bobRow(), 0);
    EXPECT_EQ(bobRowWidget()->getStatusText(), String::fromUtf8Bytes("متصل"));
    EXPECT_TRUE(screens.ui.matchesReference("main-settings-ar"));

    chooseLanguage("en");
    EXPECT_EQ(form->settingsMenu()->getTitle(), String("Settings"));
    EXPECT_TRUE(screens.ui.matchesReference("settings-menu-en"));
    backToMain();
    ASSERT_TRUE(mainShown());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u"Menu");
    EXPECT_EQ(contactsTab(), String("Contacts"));
    // The same screen as before the change of language.
    EXPECT_TRUE(screens.ui.matchesReference("main-settings"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SettingsOverXmpp, testing::Values(ServerKind{"prosody"}),
                         ServerName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
