// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: app screens data
#include "settings_ui/AccountSettingsForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "settings_ui/SettingsForm.h"
#include "tests/gui/Reference_support.h"
#include "tests/settings_ui/AccountHost_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char* const Register = "Register new Zelvorant account";

// The host is given the address of page, so it can empty the pointer in the middle of a test. A
// reference returned by open() is dead from then on; check page or shown() before using it. The
// page is declared last and so would also be destroyed before the host and the screens it uses.
class Account : public testing::Test {
  protected:
    Account() {
        Endpoints::Set("ProductDomain", "service.test");
        Endpoints::Set("GoogleTalkDefaultDomain", "talk.test");
        Endpoints::Set("GizmoDomain", "gizmo.test");
        host.page = &page;
    }
    ~Account() override {
        // Another form becomes current before the page is deleted, so the form manager isn't left
        // showing a deleted form. The endpoints and the language are set through static calls and
        // outlast the fixture, hence their restoring afterwards.
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        page.reset();
        Endpoints::Reload();
        LoadLanguage("en");
    }
    // Any earlier page is deleted before the new one is built, which ends the references that
    // earlier calls returned. The fields are filled from the settings, so a test sets those first.
    AccountSettingsForm& open(const String& message = String(), bool fromMenu = false) {
        page.reset();
        page = std::make_unique<AccountSettingsForm>(screens.ui.gui.forms.get(), &host, message,
                                                     fromMenu);
        page->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return *page;
    }
    // Call this before typing by row number, because the type decides the rows: Register puts the
    // confirmation in row 4 and moves the phone from 4 to 5.
    void choose(const char* type) {
        page->typeList().select(String(type));
        page->onCommand(AccountSettingsForm::TypeChanged);
        screens.ui.gui.pump();
    }
    // Taps the row and types into its field.
    void typeInto(int row, const std::u16string& text) {
        // With an empty text the row isn't even tapped, so the field and the selection stay as
        // they were.
        if (!text.empty()) {
            screens.ui.tap(120, FormDriver::rowMiddle(*page, row));
            screens.ui.type(text);
        }
    }
    // The null check keeps a deleted page from counting as shown when the manager has no current
    // form either.
    bool shown() { return page != nullptr && screens.ui.gui.forms->current() == page.get(); }

    ScreenFixture screens;
    AccountHost host;
    std::unique_ptr<AccountSettingsForm> page;
};

// Row 2 is the user name and row 3 the password. Row 4 is the phone, or the confirmation when
// registering, with the phone then in row 5. Each refused case has one faulty field, and the page
// must put the note on that field and select it.
TEST_F(Account, EachProblemNotedUnderItsFieldInOrder) {
    struct Case {
        const char* what;
        const char* type;
        std::u16string user, password, confirmation, phone;
        int langId;  // 0: stored
        int row;
    } cases[] = {
        {"Jabber without a name", "Jabber", u"", u"pw", u"", u"74951234567", 117, 2},
        {"no name", "Zelvorant", u"", u"pw", u"", u"74951234567", 118, 2},
        {"Jabber without '@'", "Jabber", u"bob", u"pw", u"", u"74951234567", 119, 2},
        {"Jabber address", "Jabber", u"bob@example.org", u"pw", u"", u"15550100", 0, 0},
        {"own service at another domain", "Zelvorant", u"bob@other.test", u"pw", u"", u"15550100",
         120, 2},
        {"registering at another domain", Register, u"bob@other.test", u"pw", u"pw", u"15550100",
         120, 2},
        {"own service at its domain", "Zelvorant", u"bob@service.test", u"pw", u"", u"15550100", 0,
         0},
        {"Google Talk bare name", "Google Talk", u"bob", u"pw", u"", u"15550100", 0, 0},
        {"Google Talk bad name", "Google Talk", u"bo b", u"pw", u"", u"15550100", 121, 2},
        {"Gizmo bad name", "Gizmo Project", u"bo b", u"pw", u"", u"15550100", 260, 2},
        {"no password", "Jabber", u"bob@example.org", u"", u"", u"15550100", 122, 3},
        {"accented password", "Jabber", u"bob@example.org", u"p\u00e4ss", u"", u"15550100", 123, 3},
        {"confirmation differs", Register, u"bob", u"pw", u"px", u"15550100", 124, 4},
        {"no phone", "Jabber", u"bob@example.org", u"pw", u"", u"", 125, 4},
        {"no phone, registering", Register, u"bob", u"pw", u"pw", u"", 125, 5},
        {"unknown prefix", "Jabber", u"bob@example.org", u"pw", u"", u"0123", 126, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted case leaves its account in the shared settings. Without this reset the next
        // page would start with filled fields, and the check that a refusal leaves the user name
        // empty would fail.
        settings = Settings();
        host.stores = 0;
        host.mainForms.clear();
        // The reference p is good only for the refused cases; after an accepted one the host has
        // deleted the page.
        AccountSettingsForm& p = open();
        choose(c.type);
        const bool registering = String(c.type) == String(Register);
        typeInto(2, c.user);
        typeInto(3, c.password);
        if (registering) {
            typeInto(4, c.confirmation);
        }
        // The phone's row depends on the type, as the confirmation takes row 4 when registering.
        typeInto(registering ? 5 : 4, c.phone);
        screens.ui.key(KeyCode::SoftRight);
        if (c.langId == 0) {
            EXPECT_EQ(host.stores, 1);
            ASSERT_EQ(host.mainForms.size(), 1u);
            // The name is stored as typed: a bare "bob" for Google Talk gets no domain added.
            EXPECT_EQ(host.mainForms[0].username, String(c.user.c_str(), c.user.size()));
            EXPECT_EQ(page, nullptr);  // replaced by the main form
            continue;
        }
        ASSERT_TRUE(shown());
        // The cast holds because every refused case names a row from 2 to 5, and all of these are
        // edit fields.
        auto* field = static_cast<EditField*>(p.getContent(c.row));
        EXPECT_EQ(field->note(), GetLangString(c.langId));
        EXPECT_EQ(p.selectedIndex(), c.row);
        EXPECT_EQ(host.stores, 0);
        EXPECT_TRUE(host.mainForms.empty());
        EXPECT_TRUE(settings.username.isEmpty());
    }
}

TEST_F(Account, ConfirmStoresThenStartsTheMainFormOnce) {
    // The server, port and cookie of an earlier account are filled in to show that confirming
    // clears them, so that the new account doesn't connect with the old one's values.
    settings.srvHost = "old.example.org";
    settings.srvPort = "5223";
    settings.cookie = "token";
    settings.firstRun30016 = false;
    open(String("Wrong password"));
    choose("Google Talk");
    typeInto(2, u"bob");
    typeInto(3, u"secret");
    // Only the digits of the number are kept, so this is stored as 15550100.
    typeInto(4, u"+1 555-0100");
    // By the stylus this time: the right soft key.
    screens.ui.gui.headless->injectSoftKeyTap(KeyCode::SoftRight);
    screens.ui.gui.pump();
    // The host posts the deletion of the page while the tap is being handled; the second pump
    // gives that call its turn.
    screens.ui.gui.pump();

    ASSERT_EQ(host.mainForms.size(), 1u);
    const Settings& s = host.mainForms[0];
    EXPECT_EQ(s.username, String("bob"));
    EXPECT_EQ(s.password, String("secret"));
    EXPECT_EQ(s.account, String("Google Talk"));
    EXPECT_EQ(s.phone, String("15550100"));
    EXPECT_TRUE(s.srvHost.isEmpty());
    EXPECT_TRUE(s.srvPort.isEmpty());
    EXPECT_TRUE(s.cookie.isEmpty());
    // Read back separately from the copy the host recorded, to show that the account was saved as
    // well as held in memory.
    const Settings saved = SavedSettings();
    EXPECT_EQ(saved.username, String("bob"));
    EXPECT_EQ(saved.password, String("secret"));
    EXPECT_EQ(saved.phone, String("15550100"));
    EXPECT_EQ(page, nullptr);
}

TEST_F(Account, NothingOfThePageRunsAfterTheMainFormIsAskedFor) {
    // A complete, valid account is needed here: if a field were refused, the host would never be
    // asked for the main form and the deletion would not happen.
    settings.username = "bob@example.org";
    settings.password = "secret";
    settings.phone = "15550100";
    settings.account = "Jabber";
    open();
    host.deleteAtOnce = true;
    // The page is destroyed while its own onCommand is still running, so the command may not touch
    // a member once the host's call returns.
    page->onCommand(AccountSettingsForm::StoreAndConnect);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(host.mainForms.size(), 1u);
}

TEST_F(Account, TypeChangeKeepsWhatWasTyped) {
    AccountSettingsForm& p = open();
    choose("Jabber");
    typeInto(2, u"bob@example.org");
    typeInto(3, u"secret");
    typeInto(4, u"4930123");
    EXPECT_EQ(p.userNameField().caption(), GetLangString(106));
    // The type list's pop-up opened by the stylus, the last type chosen
    // there by keys.
    screens.ui.tap(120, FormDriver::rowMiddle(p, 1));
    ASSERT_NE(screens.ui.gui.forms->current(), page.get());
    // The list opens on Jabber. Two steps down pass Zelvorant and end on Register, the last type.
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    screens.ui.gui.pump();
    ASSERT_TRUE(shown());

    EXPECT_EQ(p.typeList().text(), String(Register));
    // Six contents instead of five: the confirmation has been inserted above the phone.
    EXPECT_EQ(p.contentCount(), 6);
    EXPECT_EQ(p.selectedIndex(), 1);
    EXPECT_EQ(p.userNameField().getText(), String("bob@example.org"));
    EXPECT_EQ(p.userNameField().caption(), GetLangString(128));
    EXPECT_EQ(p.passwordField().getText(), String("secret"));
    // The confirmation was never typed. It takes over the password entered for Jabber, so changing
    // the type alone doesn't cause a mismatch.
    EXPECT_EQ(p.confirmationField().getText(), String("secret"));
    EXPECT_EQ(p.getContent(4), &p.confirmationField());
    EXPECT_EQ(p.getContent(5), &p.phoneField());
    EXPECT_EQ(p.phoneField().getText(), String("4930123"));
    // The note follows the number's prefix: 4930123 begins with 49, which the prefix table gives
    // as Germany.
    EXPECT_EQ(p.phoneField().note(), GetLangString(27) + " (49) Germany");
}

// The switch needs both a first run and a number beginning with 7. The second case lacks the first
// run and the third has prefix 49, so both keep English.
TEST_F(Account, FirstRunRussianNumberSwitchesTheLanguage) {
    struct Case {
        bool firstRun;
        std::u16string phone;
        const char* language;
    } cases[] = {
        {true, u"+7 495 123-45-67", "ru"},
        {false, u"+7 495 123-45-67", "en"},
        {true, u"+49 30 123", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.firstRun ? " first run" : " later"));
        settings = Settings();
        settings.firstRun30016 = c.firstRun;
        LoadLanguage("en");
        // Cleared for each case, so that one entry means this confirmation alone asked for the
        // main form.
        host.mainForms.clear();
        open();
        choose("Jabber");
        typeInto(2, u"bob@example.org");
        typeInto(3, u"secret");
        typeInto(4, c.phone);
        screens.ui.key(KeyCode::SoftRight);
        ASSERT_EQ(host.mainForms.size(), 1u);
        EXPECT_EQ(host.mainForms[0].language, String(c.language));
        EXPECT_EQ(SavedSettings().language, String(c.language));
        // No Russian texts are delivered: English stays loaded, never empty.
        EXPECT_EQ(CurrentLanguage(), String("en"));
        EXPECT_EQ(GetLangString(4), String("Cancel"));
    }
}

TEST_F(Account, FromTheMenuOkStoresAndReturnsWithoutConnecting) {
    settings.username = "old@example.org";
    settings.password = "old";
    settings.phone = "15550100";
    settings.account = "Jabber";
    AccountSettingsForm& p = open(String(), true);
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(6).units());
    EXPECT_EQ(p.userNameField().getText(), String("old@example.org"));
    // The stored password also fills the confirmation field.
    EXPECT_EQ(p.confirmationField().getText(), String("old"));
    p.userNameField().setText(String("new@example.org"));
    // Opened from the menu, the page has OK on the left soft key. It stores and goes back, and the
    // host is not asked for the main form, so the page is not deleted.
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
    EXPECT_EQ(settings.username, String("new@example.org"));
    EXPECT_EQ(SavedSettings().username, String("new@example.org"));
    EXPECT_TRUE(host.mainForms.empty());

    // Cancel keeps what is stored.
    open(String(), true).userNameField().setText(String("other@example.org"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
    EXPECT_EQ(settings.username, String("new@example.org"));
    // Still the one store made by OK; cancelling added none.
    EXPECT_EQ(host.stores, 1);
}

TEST_F(Account, MenuItemOpensTheSettingsMenuWithoutAccountRows) {
    AccountSettingsForm& p = open();
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(p.isMenuOpen());
    screens.ui.type(u"3");  // a touch keyboard types the menu's key
    ASSERT_NE(p.settingsMenu(), nullptr);
    SettingsForm& menu = *p.settingsMenu();
    EXPECT_EQ(screens.ui.gui.forms->current(), &menu);
    EXPECT_EQ(menu.contentCount(), 11);
    // This menu starts on the fonts row. One built over an owner with an account starts on the
    // account row, which is why Fire alone opens the account page in the tests below.
    EXPECT_EQ(menu.selectedValue(), String("fonts"));
    EXPECT_EQ(menu.getBackTarget(), &p);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_TRUE(shown());
}

TEST_F(Account, GoesWithItsMenuAndTheMenuWithItsPages) {
    // The account page deleted while the settings menu it opened is shown.
    open();
    page->onCommand(AccountSettingsForm::OpenSettings);
    screens.ui.gui.pump();
    ASSERT_EQ(screens.ui.gui.forms->current(), page->settingsMenu());
    // The settings menu belongs to the page and goes with it, even while it is the current form.
    // SettingsForm::current() must then be null and not point at the deleted menu.
    page.reset();
    EXPECT_EQ(SettingsForm::current(), nullptr);
    // A key pressed now must not be passed to the deleted menu.
    screens.ui.key(KeyCode::Down);
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();

    // A menu deleted while the page it opened is shown.
    settings.username = "bob@example.org";
    // The owner hands this host to the account page that the menu opens.
    host.owner.account = &host;
    auto menu = std::make_unique<SettingsForm>(screens.ui.gui.forms.get(), true, &host.owner);
    menu->show(&screens.ui.previous);
    screens.ui.gui.pump();
    screens.ui.key(KeyCode::Fire);
    ASSERT_NE(menu->openPage(String("account")), nullptr);
    ASSERT_EQ(screens.ui.gui.forms->current(), menu->openPage(String("account")));
    // Here the menu owns the page on show, so deleting the menu removes the current form too. The
    // key that follows checks that nothing is sent to either.
    menu.reset();
    screens.ui.key(KeyCode::Down);
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
}

TEST_F(Account, MenuRowOpensAFreshPageEachTimeAndDeletesTheOld) {
    settings.username = "bob@example.org";
    settings.account = "Jabber";
    host.owner.account = &host;
    SettingsForm menu(screens.ui.gui.forms.get(), true, &host.owner);
    menu.show(&screens.ui.previous);
    screens.ui.gui.pump();
    screens.ui.key(KeyCode::Fire);
    auto* first = static_cast<AccountSettingsForm*>(menu.openPage(String("account")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), first);
    EXPECT_EQ(first->getBackTarget(), &menu);
    screens.ui.key(KeyCode::SoftRight);  // cancel: back to the menu, the page kept
    EXPECT_EQ(screens.ui.gui.forms->current(), &menu);
    // Cancelling only leaves the page; the menu keeps the object until the row is opened again or
    // the menu itself is left.
    EXPECT_EQ(menu.openPage(String("account")), first);

    // The name is changed so that the field shows whether the page was built anew. Comparing the
    // two pointers would prove little, since a new page may be given the old one's address. From
    // the next Fire on, first must not be used.
    settings.username = "carol@example.org";
    screens.ui.key(KeyCode::Fire);
    auto* second = static_cast<AccountSettingsForm*>(menu.openPage(String("account")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->userNameField().getText(), String("carol@example.org"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &menu);
    screens.ui.key(KeyCode::SoftRight);  // the menu's back is a command too
    // Leaving the menu deletes the page it had kept.
    EXPECT_EQ(menu.openPage(String("account")), nullptr);
    // The menu is a local object, so it must no longer be current when the test returns.
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
}

TEST_F(Account, Screenshots) {
    for (const char* type : {"Gizmo Project", "Google Talk", "Jabber", "Zelvorant", Register}) {
        SCOPED_TRACE(type);
        settings = Settings();
        // With the type in the settings the page opens on it, so choose() isn't needed.
        settings.account = type;
        settings.username = "bob";
        settings.password = "secret";
        settings.phone = "4930123";
        open(String("Wrong password"));
        std::string name = std::string("account-") + type;
        // The reference name is in lower case with hyphens for spaces: "Google Talk" becomes
        // "account-google-talk". The cast to unsigned char matters because std::tolower is
        // undefined for negative values other than EOF.
        for (char& ch : name) {
            ch = ch == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_TRUE(screens.ui.matchesReference(name));
    }
    settings = Settings();
    open();
    choose("Jabber");
    // Jabber refuses a name without '@', so the page stays open with the note under the field.
    typeInto(2, u"bob");
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_TRUE(screens.ui.matchesReference("account-refused"));
    // The menu opens over the refused page, so this picture depends on the steps before it.
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_TRUE(screens.ui.matchesReference("account-menu"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
