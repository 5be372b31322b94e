// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "app/AppStartup.h"
#include "app/MainFormSettingsSide.h"
#include "app/UpdateForm.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Device.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"
#include "gui/ChatPanel.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/CaptchaForm.h"
#include "screens/ConnectivityTestForm.h"
#include "screens/RosterListPanel.h"
#include "settings_ui/AboutForm.h"
#include "settings_ui/AccountSettingsForm.h"
#include "settings_ui/CallsSettingsForm.h"
#include "settings_ui/PickListForm.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SmileyPickerForm.h"
#include "settings_ui/StatusForm.h"
#include "settings_ui/TrafficForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// How long a notice stays in the status line: 15 s, written out so that a
// longer stay in the code fails here.
constexpr int kStatusNoticeMs = 15000;

class AppCommands : public testing::Test, public MainFormSession {
  protected:
    AppCommands() {
        settings.account = "Jabber";
        settings.language = "en";
        make();
    }
    ~AppCommands() override { SetWindowShellHooks({}); }

    Screen* current() {
        screens.ui.gui.pump();
        return screens.ui.gui.forms->current();
    }
    // The settings as the file holds them now.
    static Settings Stored() {
        Settings stored;
        LoadSettingsFrom(ProgramFolder(), stored, String());
        return stored;
    }
    // Whether the form posted a rebuild of its lists (or anything else).
    bool postedCall() {
        form->callQueue().moveIncoming();
        const bool posted = form->callQueue().runCount() > 0;
        run();
        return posted;
    }
};

// Each screen opens over the main form, so its back returns there.
TEST_F(AppCommands, ScreensOpenOverTheMainForm) {
    const struct {
        const char* name;
        int command;
        const char* account;
        std::function<Form*(MainForm&)> made;
    } cases[] = {
        {"settings", 51011, "Jabber", [](MainForm& f) { return f.settingsMenu(); }},
        {"about", 51012, "Jabber", [](MainForm& f) { return f.aboutForm(); }},
        {"smileys", 51057, "Jabber", [](MainForm& f) { return f.smileyPicker(); }},
        {"status", 51135, "Jabber", [](MainForm& f) { return f.statusForm(); }},
        {"status from the title", 51001, "Jabber", [](MainForm& f) { return f.statusForm(); }},
        {"quick status", 51135, "Google Talk", [](MainForm& f) { return f.quickStatusForm(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.account = c.account;
        form->activate();
        ASSERT_TRUE(form->handleAppCommand(c.command));
        Form* made = c.made(*form);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(current(), made);
        EXPECT_EQ(made->getBackTarget(), form.get());
    }
    // Google Talk never gets the full status screen and the others never
    // the quick list: the status screen above is the one of "Jabber".
    form->closeSubForms();
    settings.account = "Google Talk";
    form->handleAppCommand(51135);
    EXPECT_EQ(form->statusForm(), nullptr);
    EXPECT_FALSE(form->handleAppCommand(51999));
}

// The picture chosen in the picker goes into the chat's input at its
// cursor, and the chat shows again.
TEST_F(AppCommands, ChosenSmileyGoesIntoTheChatInput) {
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    EditField* input = form->currentChatView()->input();
    input->setText("see you");
    input->setCaret(3);
    ASSERT_TRUE(form->handleAppCommand(51057));
    ASSERT_EQ(current(), form->smileyPicker());
    screens.ui.key(KeyCode::Right);
    const String code = form->smileyPicker()->selectedCode();
    ASSERT_FALSE(code.isEmpty());
    screens.ui.key(KeyCode::Fire);
    run();
    EXPECT_EQ(current(), form.get());
    EXPECT_EQ(input->getText().toUtf8Bytes(), ("see " + code + " you").toUtf8Bytes());
    EXPECT_EQ(input->caret(), 4 + code.length());
}

// Opened from the main form, the menu lists the account rows, and its pages
// act on this form.
TEST_F(AppCommands, SettingsMenuHasTheAccountRowsAndActsOnTheMainForm) {
    form->handleAppCommand(51011);
    SettingsForm* menu = form->settingsMenu();
    ASSERT_NE(menu, nullptr);
    SettingsForm fromAccountPage(screens.ui.gui.forms.get(), false, nullptr);
    EXPECT_GT(menu->contentCount(), fromAccountPage.contentCount());

    SettingsOwner& owner = form->settingsOwner();
    EXPECT_TRUE(owner.hasMainForm());
    owner.setHeaderVisible(false);
    EXPECT_FALSE(form->isHeaderVisible());
    owner.setHeaderVisible(true);
    EXPECT_TRUE(form->isHeaderVisible());
    run();
    owner.reload();
    EXPECT_TRUE(postedCall());
    EXPECT_TRUE(owner.relayProbe());

    // A second menu replaces the first.
    form->handleAppCommand(51011);
    EXPECT_NE(form->settingsMenu(), nullptr);
    EXPECT_EQ(SettingsForm::current(), form->settingsMenu());
}

// The status screen stores show, text and priority and sends them; the
// quick list sends the chosen show and text with the priority in use and
// stores nothing.
TEST_F(AppCommands, StatusScreenStoresAndSendsQuickListOnlySends) {
    form->handleAppCommand(51135);
    StatusForm* status = form->statusForm();
    ASSERT_NE(status, nullptr);
    status->showList().select("2");
    status->textField().setText("Lunch");
    status->priorityField().setText("300");
    sent();
    ASSERT_TRUE(form->handleAppCommand(51162));
    const std::string presence = sent();
    EXPECT_NE(presence.find("<show>dnd</show>"), std::string::npos) << presence;
    EXPECT_NE(presence.find("<status>Lunch</status>"), std::string::npos) << presence;
    EXPECT_NE(presence.find("<priority>127</priority>"), std::string::npos) << presence;
    const Settings stored = Stored();
    EXPECT_EQ(stored.lastStatus, 2);
    EXPECT_EQ(stored.lastStatusText, String("Lunch"));
    EXPECT_EQ(stored.lastStatusPriority, 127);
    EXPECT_EQ(current(), form.get());

    settings.account = "Google Talk";
    form->handleAppCommand(51135);
    PickListForm* quick = form->quickStatusForm();
    ASSERT_NE(quick, nullptr);
    const int away = 3;
    for (int i = 0; i < quick->contentCount(); ++i) {
        quick->selectContent(i);
        if (quick->selectedType() == away) {
            break;
        }
    }
    ASSERT_EQ(quick->selectedType(), away);
    ASSERT_TRUE(form->handleAppCommand(51068));
    const std::string quickPresence = sent();
    EXPECT_NE(quickPresence.find("<show>away</show>"), std::string::npos) << quickPresence;
    EXPECT_NE(quickPresence.find("<priority>127</priority>"), std::string::npos) << quickPresence;
    EXPECT_EQ(Stored().lastStatus, 2);
    EXPECT_EQ(current(), form.get());
}

// Each toggle flips its setting in the file; all but the pop-ups rebuild
// the contact lists.
TEST_F(AppCommands, TogglesStoreTheirSettingAndReloadButThePopups) {
    const struct {
        int command;
        bool Settings::*value;
        bool reloads;
    } cases[] = {
        {51166, &Settings::show_offline, true},
        {51167, &Settings::sortStatus, true},
        {51236, &Settings::showPhoneBook, true},
        {51248, &Settings::enablePopup, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        run();
        const bool before = settings.*c.value;
        ASSERT_TRUE(form->handleAppCommand(c.command));
        EXPECT_EQ(settings.*c.value, !before);
        EXPECT_EQ(Stored().*c.value, !before);
        EXPECT_EQ(postedCall(), c.reloads);
    }
}

// Three characters within 400 ms filter once, 400 ms after the last; an
// emptied field closes the filter after the same pause.
TEST_F(AppCommands, FilterWaitsForThePauseAfterTheLastKey) {
    online("anna@x.org", "Anna");
    online("bob@x.org", "Bob");
    ASSERT_TRUE(form->handleAppCommand(51253));
    EXPECT_TRUE(form->filterMode());
    EXPECT_TRUE(form->filterInputActive());

    const int unfiltered = form->filterResults()->count();
    ASSERT_EQ(unfiltered, 2);
    for (const char* typed : {"a", "an", "ann"}) {
        screens.ui.gui.advance(150);
        form->filterField().setText(typed);
        form->handleAppCommand(51155);
    }
    screens.ui.gui.advance(399);
    EXPECT_EQ(form->filterResults()->count(), unfiltered);
    screens.ui.gui.advance(1);
    EXPECT_EQ(form->filterResults()->count(), 1);
    EXPECT_EQ(form->getContentPanel(), form->filterResults());

    form->filterField().setText("");
    form->handleAppCommand(51155);
    screens.ui.gui.advance(399);
    EXPECT_EQ(form->getContentPanel(), form->filterResults());
    screens.ui.gui.advance(1);
    EXPECT_NE(form->getContentPanel(), form->filterResults());
}

// The totals are the stored counters plus the running connection's; reset
// zeroes and stores them with the date and time, and the open screen shows
// it. Figures beyond 2 GiB stay right.
TEST_F(AppCommands, TrafficShowsTheTotalsAndResetStampsTheDate) {
    settings.inCounter = 3 * 1024LL * 1024 * 1024;  // beyond 32 bits
    settings.outCounter = 2048;
    settings.dateCounter = "2026-12-01 08:15";
    settings.compression = false;
    const std::int64_t running = form->connector().sessionBytesReceived();
    ASSERT_TRUE(form->handleAppCommand(51021));
    TrafficForm* traffic = form->trafficForm();
    ASSERT_NE(traffic, nullptr);
    EXPECT_EQ(current(), traffic);
    EXPECT_EQ(traffic->line(1).getText(),
              GetLangString(72) + " " + FormatFileSize(settings.inCounter + running));
    EXPECT_EQ(traffic->contentCount(), 3);

    ASSERT_TRUE(form->handleAppCommand(51022));
    const Settings stored = Stored();
    EXPECT_EQ(stored.inCounter, 0);
    EXPECT_EQ(stored.outCounter, 0);
    EXPECT_EQ(stored.uncompressedInCounter, 0);
    EXPECT_EQ(stored.uncompressedOutCounter, 0);
    const std::string date = stored.dateCounter.toUtf8Bytes();
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)"))) << date;
    EXPECT_EQ(traffic->line(0).getText(), GetLangString(71) + "\n" + stored.dateCounter + "\n ");
    EXPECT_EQ(traffic->line(1).getText(), GetLangString(72) + " 0 bytes");

    // Reset by its key says so each time, a second reset within the same
    // minute too.
    for (int press = 1; press <= 2; ++press) {
        const std::uint64_t shown = traffic->messagesShown();
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(current(), traffic) << press;
        EXPECT_EQ(traffic->getStatus(), GetLangString(673)) << press;
        EXPECT_EQ(traffic->messagesShown(), shown + 1) << press;
    }
}

// Log-out stops the session for good and opens the account page; exit does
// the same and closes the window, whose end closes the loop.
TEST_F(AppCommands, LogOutAndExitStopForGood) {
    std::vector<String> accountPages;
    SetAccountFormFactory([&](FormManager*, const String& message) -> Form* {
        accountPages.push_back(message);
        return nullptr;
    });
    auto startup = std::make_unique<AppStartup>(screens.ui.gui.forms.get());
    ASSERT_TRUE(form->handleAppCommand(51013));
    EXPECT_TRUE(form->shared().stop);
    EXPECT_EQ(form->connectionState(), 0);
    EXPECT_FALSE(form->client().IsConnected());
    EXPECT_EQ(accountPages, std::vector<String>{String()});

    make();
    int closes = 0;
    std::vector<std::string> shell;
    WindowShellHooks hooks;
    hooks.closeMainWindow = [&] { ++closes; };
    hooks.setTopMost = [&](bool on) { shell.push_back(on ? "top" : "not top"); };
    hooks.sendToBackground = [&] { shell.push_back("background"); };
    SetWindowShellHooks(hooks);
    ASSERT_TRUE(form->handleAppCommand(51015));
    EXPECT_EQ(shell, (std::vector<std::string>{"not top", "background"}));
    EXPECT_EQ(closes, 0);
    ASSERT_TRUE(form->handleAppCommand(51014));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(form->shared().stop);
    EXPECT_FALSE(form->client().IsConnected());
    EXPECT_EQ(accountPages.size(), 1u);

    form.reset();
    startup.reset();
    SetAccountFormFactory(nullptr);
}

TEST_F(AppCommands, HelpPageUnderTheSiteOfTheLanguage) {
    Endpoints::Set("HelpSite", "https://help.example/");
    Endpoints::Set("HelpSiteRussian", "https://help.example/ru/");
    std::vector<String> opened;
    form->openUrl = [&](const String& url) {
        opened.push_back(url);
        return 0;
    };
    for (const char* language : {"en", "ru", "de"}) {
        settings.language = language;
        ASSERT_TRUE(form->handleAppCommand(51198));
    }
    EXPECT_EQ(opened, (std::vector<String>{"https://help.example/howto.shtml",
                                           "https://help.example/ru/howto.shtml",
                                           "https://help.example/howto.shtml"}));
    EXPECT_EQ(form->getStatus(), String());
}

// The user learns why no help page opened: no address is set, or nothing
// could open it; the notice goes by itself.
TEST_F(AppCommands, HelpThatCannotOpenSaysWhy) {
    settings.language = "en";
    settings.showAvatarsLoadInfo = false;
    int opens = 0;
    form->openUrl = [&](const String&) {
        ++opens;
        return -1;
    };
    Endpoints::Set("HelpSite", "");
    ASSERT_TRUE(form->handleAppCommand(51198));
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(form->getStatus(), String("No help address is set"));

    Endpoints::Set("HelpSite", "https://help.example/");
    ASSERT_TRUE(form->handleAppCommand(51198));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(form->getStatus(), String("The help page could not be opened"));
    // The notice goes by itself.
    screens.ui.gui.advance(kStatusNoticeMs - 1);
    EXPECT_EQ(form->getStatus(), String("The help page could not be opened"));
    screens.ui.gui.advance(1);
    EXPECT_EQ(form->getStatus(), String());
}

// An update source in place of the server is asked once, at the check, and
// its reply shows as a server's would: on the first poll, 500 ms later.
TEST_F(AppCommands, UpdateSourceRepliesOnTheFirstPoll) {
    int asked = 0;
    form->updateSource = [&] {
        ++asked;
        return String("up_to_date");
    };
    ASSERT_TRUE(form->handleAppCommand(51020));
    EXPECT_EQ(asked, 1);
    screens.ui.gui.advance(499);
    EXPECT_EQ(form->updateForm(), nullptr);
    EXPECT_TRUE(form->updateCheckRunning());
    screens.ui.gui.advance(1);
    ASSERT_NE(form->updateForm(), nullptr);
    EXPECT_EQ(form->updateForm()->summary(), GetLangString(105));
    EXPECT_FALSE(form->updateCheckRunning());
    EXPECT_EQ(asked, 1);
    DeleteWaitPopup();
}

// Back in the screen stack shows the entry below, then the main form.
TEST_F(AppCommands, BackWalksDownTheScreenStack) {
    Form servers(screens.ui.gui.forms.get());
    Form command(screens.ui.gui.forms.get());
    form->pushScreen(&servers, MainForm::kServerList);
    form->pushScreen(&command, MainForm::kCommandForm);
    ASSERT_TRUE(form->handleAppCommand(51146));
    EXPECT_EQ(current(), &servers);
    EXPECT_EQ(form->stackSize(), 1);
    form->handleAppCommand(51146);
    EXPECT_EQ(current(), form.get());
    form->handleAppCommand(51146);
    EXPECT_EQ(current(), form.get());
    EXPECT_EQ(form->stackSize(), 0);
}

// The CAPTCHA screen's picture, as the service's page would give it.
String CaptchaPicture(const String&) {
    const std::string bytes =
        ReadFile(std::string(ZEL_SOURCE_DIR) + "/tests/screens/pictures/captcha.png");
    return String(bytes.data(), 0, static_cast<int>(bytes.size()));
}

// An answer goes with the token to a new login; an empty one takes the
// refused login's path with the stored token cleared, and nothing
// reconnects.
TEST_F(AppCommands, CaptchaAnswerLogsInAgainAnEmptyOneIsRefused) {
    SetHttpGetFunction(&CaptchaPicture);
    std::vector<String> accountPages;
    SetAccountFormFactory([&](FormManager*, const String& message) -> Form* {
        accountPages.push_back(message);
        return nullptr;
    });
    auto startup = std::make_unique<AppStartup>(screens.ui.gui.forms.get());

    ASSERT_TRUE(form->showCaptcha("token/1"));
    ASSERT_NE(form->captchaForm(), nullptr);
    EXPECT_EQ(current(), form->captchaForm());
    screens.ui.type(u"w7kq");
    EXPECT_EQ(form->captchaForm()->answer(), String("w7kq"));
    const int attempts = form->connector().attempts();
    ASSERT_TRUE(form->handleAppCommand(51078));
    EXPECT_EQ(form->connector().attempts(), attempts + 1);
    EXPECT_TRUE(accountPages.empty());
    form->disconnect();

    make();
    settings.account = "Google Talk";
    settings.cookie = "stored-token";
    ASSERT_TRUE(form->showCaptcha("token/2"));
    ASSERT_TRUE(form->handleAppCommand(51078));
    EXPECT_EQ(form->connector().attempts(), 0);
    EXPECT_TRUE(settings.cookie.isEmpty());
    EXPECT_TRUE(Stored().cookie.isEmpty());
    EXPECT_EQ(accountPages, std::vector<String>{GetLangString(212)});

    form.reset();
    startup.reset();
    SetAccountFormFactory(nullptr);
    SetHttpGetFunction(nullptr);
}

// The account page from the settings menu refuses a field in words each
// time OK is pressed, the same words again included, and stays.
TEST_F(AppCommands, AccountPageRefusesEachOk) {
    settings.username = "alice@localhost";
    settings.password = "alicepw";
    settings.phone = "15551234567";
    auto startup = std::make_unique<AppStartup>(screens.ui.gui.forms.get());
    form->handleAppCommand(51011);
    SettingsForm* menu = form->settingsMenu();
    ASSERT_NE(menu, nullptr);
    menu->selectContent(menu->indexOfValue("account"));
    screens.ui.key(KeyCode::Fire);
    auto* page = dynamic_cast<AccountSettingsForm*>(menu->openPage("account"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(current(), page);
    page->passwordField().setText(String());
    for (int press = 1; press <= 2; ++press) {
        const std::uint64_t shown = page->messagesShown();
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(current(), page) << press;
        EXPECT_EQ(page->passwordField().note(), GetLangString(122)) << press;
        EXPECT_EQ(page->messagesShown(), shown + 1) << press;
    }
    EXPECT_EQ(settings.password, String("alicepw"));
    form.reset();
    startup.reset();
}

// A main form replaced while its menu, a page and the page's connectivity
// test are open takes them along.
TEST_F(AppCommands, MenuAndPageGoWithTheMainForm) {
    form->handleAppCommand(51011);
    SettingsForm* menu = form->settingsMenu();
    ASSERT_EQ(SettingsForm::current(), menu);
    EXPECT_EQ(current(), menu);
    menu->selectContent(menu->indexOfValue("calls"));
    screens.ui.key(KeyCode::Fire);
    auto* calls = static_cast<CallsSettingsForm*>(menu->openPage("calls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(current(), calls);
    screens.ui.type(u"9");
    calls->selectContent(3);
    screens.ui.key(KeyCode::Fire);
    ASSERT_NE(calls->connectivityTest(), nullptr);
    EXPECT_EQ(current(), calls->connectivityTest());

    screens.ui.gui.forms->setNext(&screens.ui.previous);
    make();
    EXPECT_EQ(SettingsForm::current(), nullptr);
    screens.ui.gui.pump();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
