// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
#include "app/AppStartup.h"

#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/WaitPopup.h"
#include "platform/gui/GuiEvent.h"
#include "settings_ui/AccountSettingsForm.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class AppStartupTest : public testing::Test {
  protected:
    ~AppStartupTest() override {
        startup.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        DeleteWaitPopup();
    }

    // A main form for a stored account, connecting to a loopback port that
    // refuses at once; null when none was made.
    MainForm* showMainForm() {
        settings.host = "127.0.0.1";
        settings.port = "1";
        settings.username = "alice@localhost";
        ShowMainForm();
        screens.ui.gui.pump();
        return startup->mainForm();
    }

    AccountSettingsForm* accountPage() {
        return static_cast<AccountSettingsForm*>(startup->accountForm());
    }

    ScreenFixture screens;
    std::unique_ptr<AppStartup> startup = std::make_unique<AppStartup>(screens.ui.gui.forms.get());
};

// No user name at the first start: the account page; confirming it makes a
// connecting main form at the next turn of the loop, and the page goes.
TEST_F(AppStartupTest, AccountPageConfirmedStartsTheMainForm) {
    startup->flow().start();
    AccountSettingsForm* page = accountPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), page);
    EXPECT_EQ(startup->mainForm(), nullptr);
    EXPECT_EQ(startup->accountPagesAsked(), 1);

    // A server on loopback that refuses at once, never the network.
    settings.host = "127.0.0.1";
    settings.port = "1";
    page->typeList().select(String("Jabber"));
    page->onCommand(AccountSettingsForm::TypeChanged);
    page->userNameField().setText("alice@localhost");
    page->passwordField().setText("secret");
    page->phoneField().setText("+420 123 456");
    page->onCommand(AccountSettingsForm::StoreAndConnect);
    EXPECT_EQ(settings.username, String("alice@localhost"));
    EXPECT_EQ(startup->mainForm(), nullptr);

    screens.ui.gui.pump();
    ASSERT_NE(startup->mainForm(), nullptr);
    EXPECT_EQ(TheApplication, startup->mainForm());
    EXPECT_EQ(startup->mainForm()->connector().attempts(), 1);
    EXPECT_EQ(startup->accountForm(), nullptr);
}

// Damage the start found in the stored settings is told once, on the first
// account page, below the page's own message.
TEST_F(AppStartupTest, StartupNoticeIsToldOnceByTheAccountPage) {
    SetStartupNotice("settings damaged");
    startup->openAccountForm("wrong password");
    ASSERT_NE(accountPage(), nullptr);
    EXPECT_EQ(accountPage()->messageRow().getText(), String("wrong password\nsettings damaged"));
    startup->openAccountForm(String());
    EXPECT_EQ(accountPage()->messageRow().getText(), String());
    EXPECT_EQ(TakeStartupNotice(), String());
}

// The notice names the copy the damaged file was kept as, or says that none
// could be made.
TEST_F(AppStartupTest, SettingsDamageNoticeNamesTheCopy) {
    const String copied = String(
        "The settings file was damaged: what could be read is kept, "
        "and the damaged file is kept as settings.txt.damaged.3.");
    const String notCopied = GetLangString(636);
    const String secrets = GetLangString(612);
    struct Case {
        SettingsDamage damage;
        String notice;
    } cases[] = {
        {{.file = false, .copy = String()}, String()},
        {{.file = true, .copy = "settings.txt.damaged.3"}, copied},
        {{.file = true, .copy = String()}, notCopied},
        {{.secrets = true, .copy = String()}, secrets},
        {{.file = true, .secrets = true, .copy = "settings.txt.damaged.3"},
         copied + "\n" + secrets},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsDamageNotice(c.damage), c.notice) << c.notice.toUtf8Bytes();
    }
    EXPECT_EQ(notCopied.indexOf("%FILE%"), -1);
}

// A second main form replaces the first, which goes before the next is made.
TEST_F(AppStartupTest, ShowMainFormReplacesTheMainForm) {
    ASSERT_NE(showMainForm(), nullptr);
    ASSERT_NE(showMainForm(), nullptr);
    EXPECT_EQ(TheApplication, startup->mainForm());
    startup.reset();
    EXPECT_EQ(TheApplication, nullptr);
}

// After Log out the account page is the main screen: Back there sends the
// window away, as on the main form, rather than going to the main form
// left behind it with no session.
TEST_F(AppStartupTest, BackOnTheAccountPageAfterLogOutSendsTheWindowAway) {
    ASSERT_NE(showMainForm(), nullptr);
    startup->mainForm()->activate();
    startup->mainForm()->onCommand(51013);  // Log out
    screens.ui.gui.pump();
    ASSERT_NE(accountPage(), nullptr);
    ASSERT_EQ(screens.ui.gui.forms->current(), accountPage());
    accountPage()->getContentPanel()->select(-1, false);
    accountPage()->syncFocus();
    screens.ui.key(GuiKey::Back);
    EXPECT_EQ(screens.ui.gui.forms->current(), accountPage());
    EXPECT_TRUE(screens.ui.gui.headless->minimised());
}

// The program's end takes the sound workers with it: their threads read
// the engine's clock, which static destruction takes away afterwards.
TEST_F(AppStartupTest, EndStopsTheSoundWorkers) {
    SoundSettings sounds;
    sounds.vibratePopup = true;
    sounds.volumePopup = 0;
    PlayPopupMessageSound(1, sounds);
    PlayPendingSound();
    ASSERT_NE(SoundVibrator(), nullptr);
    startup.reset();
    EXPECT_EQ(SoundVibrator(), nullptr);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
