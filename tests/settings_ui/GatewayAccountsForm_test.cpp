// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/GatewayAccountsForm.h"

#include <gtest/gtest.h>
#include <cstdint>

#include <fstream>
#include <sstream>
#include <string>

#include "data/GatewayAddresses.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Drives the account form of the messaging gateways and checks what it shows, stores and reports.
// The form takes its login from the shared settings when it opens, so the tests set those before
// calling open(). OK refuses an empty user name or password; otherwise it stores the login in the
// settings and the settings file and sends OkToOwner. Remove, offered in a menu once a login is
// stored, saves an empty one and sends RemoveToOwner. File checks go through saved(), which loads
// the file anew.
constexpr int OkToOwner = 51027;
constexpr int RemoveToOwner = 51173;

class GatewayAccountScreen : public testing::Test {
  protected:
    // The manager must leave the form before the members are destroyed, or it would keep a freed
    // form as its current screen.
    ~GatewayAccountScreen() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    GatewayAccountsForm* open(const char* kind, const char* notice = "") {
        return ShowOver(
            screens, form,
            std::make_unique<GatewayAccountsForm>(screens.ui.gui.forms.get(), &screens.owner,
                                                  OkToOwner, RemoveToOwner, kind, notice));
    }
    // Needs a form opened before. Row 1 is the user name, row 2 the password and row 3 the switch.
    // The pump lets the selection take effect, so the typed text reaches that row.
    void typeInto(int row, const std::u16string& text) {
        form->selectContent(row);
        screens.ui.gui.pump();
        screens.ui.type(text);
    }
    // What the settings file holds now, read the way the next start reads it.
    Settings saved() {
        // Loads into a separate object, so a value that is only in the shared settings cannot pass
        // for a saved one.
        Settings values;
        LoadSettingsFrom(UserFolder(), values, "2026-12-15");
        return values;
    }
    // The raw bytes of the file, for checks on what must not be readable in it; saved() could not
    // show that.
    std::string savedText() {
        std::ifstream in((UserFolder() + "settings.txt").toUtf8Bytes(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::u16string left() { return screens.ui.label(KeyCode::SoftLeft); }

    ScreenFixture screens;
    std::unique_ptr<Form> form;
};

TEST_F(GatewayAccountScreen, EachNetworkWithAndWithoutAStoredLogin) {
    struct {
        const char* kind;
        int name;
        int caption;
        int mode;
    } networks[] = {
        {"msn", 441, 128, InputMode::Any},
        {"icq", 446, 138, InputMode::Digits},
        {"yahoo", 442, 128, InputMode::Any},
        {"aim", 440, 128, InputMode::Any},
    };
    for (const auto& n : networks) {
        SCOPED_TRACE(n.kind);
        // The gateway entry holds pointers to members of Settings. "->" binds tighter than ".*",
        // so settings.*gateway->username is the user name field of this one network.
        const ImGateway* gateway = FindImGateway(n.kind);
        ASSERT_NE(gateway, nullptr);
        // An empty user name means no stored login, and the left key then carries string 6. Once a
        // name is stored it carries string 43 and opens a menu instead.
        settings.*gateway->username = String();
        auto* fresh = open(n.kind);
        EXPECT_EQ(fresh->getTitle(), GetLangString(n.name) + " " + GetLangString(137));
        EXPECT_EQ(fresh->usernameField().caption(), GetLangString(n.caption));
        EXPECT_EQ(fresh->usernameField().inputMode(), n.mode);
        EXPECT_EQ(fresh->passwordField().inputMode(), InputMode::Password);
        EXPECT_EQ(fresh->gateway(), String(n.kind));
        EXPECT_EQ(left(), GetLangString(6).units());
        EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), GetLangString(4).units());

        settings.*gateway->username = "1234";
        settings.*gateway->password = "pw";
        settings.*gateway->enable = false;
        auto* stored = open(n.kind);
        EXPECT_EQ(stored->usernameField().getText(), String("1234"));
        EXPECT_EQ(stored->passwordField().getText(), String("pw"));
        EXPECT_FALSE(stored->switchBox().isChecked());
        EXPECT_EQ(left(), GetLangString(43).units());
    }
}

TEST_F(GatewayAccountScreen, ScreensShowThePasswordMasked) {
    settings.icqUsername = "123456789";
    settings.icqPassword = "hunter2";
    settings.icqEnable = true;
    auto* icq = open("icq", "Wrong password or username!");
    EXPECT_EQ(icq->noticeLine().getText(), String("Wrong password or username!"));
    EXPECT_EQ(icq->getContentPanel()->selectedIndex(), 0);
    EXPECT_TRUE(screens.ui.matchesReference("gateway-account-icq"));
    // With a login stored, this key only opens the menu; nothing is sent until an entry is chosen.
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(icq->isMenuOpen());
    EXPECT_EQ(icq->getMenu()->count(), 2);
    EXPECT_TRUE(screens.ui.matchesReference("gateway-account-menu"));
    EXPECT_TRUE(screens.owner.take().empty());

    open("msn");
    EXPECT_TRUE(screens.ui.matchesReference("gateway-account-msn"));
}

TEST_F(GatewayAccountScreen, OkRefusesEmptyTextsThenStoresSealedAndTellsTheOwner) {
    settings.yahooEnable = false;
    auto* yahoo = open("yahoo");
    // Nothing is stored for this network, so the left key is OK itself and not the menu.
    screens.ui.key(KeyCode::SoftLeft);
    // Refused again, the same note is still the key's answer.
    const std::uint64_t shown = yahoo->messagesShown();
    screens.ui.key(KeyCode::SoftLeft);
    // The note on screen is the same as before, so the counter is what proves that the second
    // press was answered.
    EXPECT_EQ(yahoo->messagesShown(), shown + 1);
    typeInto(1, u"sam");
    screens.ui.key(KeyCode::SoftLeft);
    // Both notes show: the user name's from the first OK, the password's now.
    EXPECT_TRUE(screens.ui.matchesReference("gateway-account-notes"));
    EXPECT_TRUE(screens.owner.take().empty());
    // A refused OK changes neither the settings in memory nor the file, although a user name has
    // been typed by now.
    EXPECT_TRUE(settings.yahooUsername.isEmpty());
    EXPECT_TRUE(saved().yahooUsername.isEmpty());

    typeInto(2, u"s3cret-pass");
    form->selectContent(3);
    screens.ui.key(KeyCode::Fire);  // the switch turns on
    screens.ui.key(KeyCode::SoftLeft);
    // A single id is expected: the earlier refusals sent nothing.
    EXPECT_EQ(screens.owner.take(), std::vector<int>{OkToOwner});
    EXPECT_EQ(settings.yahooUsername, String("sam"));
    EXPECT_EQ(settings.yahooPassword, String("s3cret-pass"));
    EXPECT_TRUE(settings.yahooEnable);
    Settings file = saved();
    EXPECT_EQ(file.yahooUsername, String("sam"));
    EXPECT_EQ(file.yahooPassword, String("s3cret-pass"));
    EXPECT_TRUE(file.yahooEnable);
    // The password was read back correctly from this same file, so it is there, but not as plain
    // text.
    EXPECT_EQ(savedText().find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(yahoo->getTitle().indexOf("s3cret"), -1);
}

TEST_F(GatewayAccountScreen, RemoveSavesAnEmptyLoginWithTheSwitchOn) {
    settings.aimUsername = "sam";
    settings.aimPassword = "pw";
    // Starts switched off, so the checks below can tell that Remove turns the switch on.
    settings.aimEnable = false;
    auto* aim = open("aim");
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(aim->isMenuOpen());
    // The menu opens on its first entry; one Down moves to the second, which removes the login.
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{RemoveToOwner});
    EXPECT_TRUE(aim->usernameField().getText().isEmpty());
    EXPECT_TRUE(aim->passwordField().getText().isEmpty());
    EXPECT_TRUE(aim->switchBox().isChecked());
    Settings file = saved();
    EXPECT_TRUE(file.aimUsername.isEmpty());
    EXPECT_TRUE(file.aimPassword.isEmpty());
    EXPECT_TRUE(file.aimEnable);
    // The form stays; Back returns to where it was opened from.
    EXPECT_EQ(screens.ui.gui.forms->current(), aim);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(GatewayAccountScreen, IcqTakesDigitsOnly) {
    auto* icq = open("icq");
    // The letters and the dash are dropped and the digits keep their order: "12ab-34" gives
    // "1234".
    typeInto(1, u"12ab-34");
    EXPECT_EQ(icq->usernameField().getText(), String("1234"));
}

TEST_F(GatewayAccountScreen, AnotherKindStoresNothingButStillAnswers) {
    settings.msnUsername = "kept";
    // No gateway has this kind, so the title lacks a network name and starts with the space that
    // would follow it.
    auto* other = open("gtalk");
    EXPECT_EQ(other->getTitle(), String(" ") + GetLangString(137));
    EXPECT_TRUE(other->usernameField().getText().isEmpty());
    EXPECT_FALSE(other->switchBox().isChecked());
    typeInto(1, u"someone");
    typeInto(2, u"pw");
    screens.ui.key(KeyCode::SoftLeft);
    // The owner is answered as for a known network; gateway() still returns the kind the form was
    // opened with.
    EXPECT_EQ(screens.owner.take(), std::vector<int>{OkToOwner});
    EXPECT_EQ(other->gateway(), String("gtalk"));
    for (const ImGateway& gateway : ImGateways()) {
        // "kept" was set for msn in memory only, so finding it here shows that the settings file
        // was written, without "someone" in any gateway's user name. Kind 9 is the msn entry.
        EXPECT_EQ(saved().*gateway.username, String(gateway.kind == 9 ? "kept" : ""))
            << gateway.name;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
