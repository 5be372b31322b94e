// support: foundation/TempFolder gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture screens/FormXml
#include "settings_ui/SipAccountForm.h"

#include <gtest/gtest.h>

#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "tests/foundation/TempFolder_support.h"
#include "tests/gui/GuiFixture_support.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Drives the SIP account editor and the reader of its preset file. A test opens the editor over a
// previous screen, with screens.owner as listener and this number as the command it sends. The
// fields are then changed directly or by keys, screens.owner.take() shows whether OK got through,
// and account() gives the edited record. The presets come from the assets folder while the form is
// constructed, so a test with its own list must switch the folder before that.
constexpr int OkToOwner = 51159;

// The values are chosen so that a preset applied by mistake shows: a preset would turn port 5062
// into 5060 and tick the option box, which is off here.
SipAccount Stored() {
    SipAccount a;
    a.id = 7;
    a.userName = "ann";
    a.server = "sip.example.net";
    a.port = 5062;
    a.password = "secret";
    a.enabled = false;
    a.numberText = "+4420";
    a.optionFlag = false;
    a.status = "OK";
    a.statusDetail = "registered";
    return a;
}

class SipAccountScreen : public testing::Test {
  protected:
    // The body runs before the members are destroyed, and form goes before screens. The manager
    // therefore has to move back to the previous screen first, or it would still have a destroyed
    // form as its current one.
    ~SipAccountScreen() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    SipAccountForm* open(const SipAccount& account) {
        return ShowOver(screens, form,
                        std::make_unique<SipAccountForm>(screens.ui.gui.forms.get(), account,
                                                         &screens.owner, OkToOwner));
    }
    // The form made while the presets come from a "sip.txt" of the test's own.
    SipAccountForm* openWithPresets(const std::string& sipTxt, const SipAccount& account) {
        GetImage(SipAccountForm::PresetImage);  // the image table stays with the delivered files
        // Local to this function, so the folder must be out of use again by the time it returns.
        TempFolder assets;
        assets.write("sip.txt", sipTxt);
        SetAssetsFolder(assets.path());
        // Has to stand between the two SetAssetsFolder calls, because the form takes its presets
        // while it is constructed. Showing it can wait until the delivered folder is back.
        auto made = std::make_unique<SipAccountForm>(screens.ui.gui.forms.get(), account,
                                                     &screens.owner, OkToOwner);
        SetAssetsFolder(SourceAssets());
        return ShowOver(screens, form, std::move(made));
    }
    // Labels in list order, with duplicates and the extra last entry kept.
    static std::vector<String> Names(SipAccountForm& f) {
        std::vector<String> names;
        for (const SelectItem& item : f.providerList().getItems()) {
            names.push_back(item.label);
        }
        return names;
    }

    ScreenFixture screens;
    // Declared after screens so that it is destroyed before the manager it was made with.
    std::unique_ptr<Form> form;
};

// Five lines go in and three come out: "Short" has three pieces and the blank line has none that
// count.
TEST(SipPresets, LinesOfFourPiecesOrMore) {
    TempFolder folder;
    folder.write("sip.txt",
                 "One;x;sip.one.example;+\r\nShort;x;s\r\n\r\nFive;;h;00;extra\r\n"
                 "Ünï;a;b;c\r\n");
    std::vector<SipProviderEntry> presets = ReadSipPresets(folder.file("sip.txt"));
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].name, String("One"));
    EXPECT_EQ(presets[0].second, String("x"));
    EXPECT_EQ(presets[0].server, String("sip.one.example"));
    // The line ends in "\r\n", so an exact "+" also shows that the carriage return is not kept.
    EXPECT_EQ(presets[0].numberText, String("+"));
    EXPECT_EQ(presets[1].name, String("Five"));
    // The empty second piece keeps its place. If it were skipped, the fourth piece would be
    // "extra" instead of "00". The fifth piece is ignored.
    EXPECT_EQ(presets[1].numberText, String("00"));
    EXPECT_EQ(presets[2].name, String::fromUtf8Bytes("Ünï"));
    // A file that is not there gives an empty list rather than an error.
    EXPECT_TRUE(ReadSipPresets(folder.file("missing.txt")).empty());
}

TEST_F(SipAccountScreen, AStoredAccountAsTheServiceReportedIt) {
    auto* f = open(Stored());
    EXPECT_EQ(f->getTitle(), GetLangString(391));
    EXPECT_EQ(f->getContent(0), &f->providerList()) << "the provider list comes first";
    EXPECT_EQ(f->userNameField().getText(), String("ann"));
    EXPECT_EQ(f->passwordField().inputMode(), InputMode::Password);
    EXPECT_EQ(f->portField().getText(), String("5062"));
    EXPECT_EQ(f->portField().inputMode(), InputMode::Digits);
    EXPECT_FALSE(f->enabledBox().isChecked());
    EXPECT_FALSE(f->optionBox().isChecked());
    EXPECT_EQ(f->statusLine().getText(), GetLangString(108) + ": OK (registered)");
    EXPECT_EQ(f->providerList().text(), String("Example Voice")) << "the preset of its server";
    // The preset of this server fills in "+", as the test of a new account shows. So "+4420"
    // proves that the preset was selected by server without being applied.
    EXPECT_EQ(f->numberField().getText(), String("+4420")) << "a stored account keeps its fields";
    EXPECT_EQ(OpenChoicePopup(), nullptr);
    EXPECT_TRUE(screens.ui.matchesReference("sip-account"));

    // Takes away both things the first half relied on: the detail that goes in parentheses and a
    // server that a preset knows.
    SipAccount bare = Stored();
    bare.statusDetail = String();
    bare.server = "elsewhere.example";
    f = open(bare);
    EXPECT_EQ(f->statusLine().getText(), GetLangString(108) + ": OK") << "no parentheses";
    EXPECT_EQ(f->providerList().text(), GetLangString(415)) << "no preset: the extra entry";
}

TEST_F(SipAccountScreen, PresetsPreselectAndFill) {
    // Two lines share a server and two share a name, and the first "Gamma" has no server. This
    // separates the lookup by server, which preselects, from the lookup by name, which fills.
    const std::string presets =
        "Alpha;a;dup.example;+1\r\nBeta;b;dup.example;+2\r\nGamma;c;;+3\r\nGamma;c;g.example;+"
        "4\r\n";
    SipAccount a = Stored();
    a.server = "dup.example";
    auto* f = openWithPresets(presets, a);
    // The extra entry follows the presets, so four lines give five items.
    EXPECT_EQ(Names(*f),
              (std::vector<String>{"Alpha", "Beta", "Gamma", "Gamma", GetLangString(415)}));
    EXPECT_EQ(f->providerList().text(), String("Beta")) << "the later of two with its server";
    EXPECT_EQ(f->providerList().getItems()[0].data, GetImage(SipAccountForm::PresetImage));
    EXPECT_EQ(f->portField().getText(), String("5062")) << "nothing applied to a named account";

    // The user picks the second "Gamma": the first Gamma with a server applies.
    f->selectContent(0);
    screens.ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ASSERT_NE(popup, nullptr);
    // Index 3 is the second "Gamma", after Alpha 0, Beta 1 and the Gamma without a server at 2.
    popup->selectContent(3);
    popup->onCommand(SelectForm::ChooseCommand);
    screens.ui.gui.pump();
    EXPECT_EQ(screens.ui.gui.forms->current(), f);
    EXPECT_EQ(f->serverField().getText(), String("g.example"));
    // The preset line has no piece for a port. Choosing a preset sets 5060, here in place of the
    // stored 5062.
    EXPECT_EQ(f->portField().getText(), String("5060"));
    EXPECT_EQ(f->numberField().getText(), String("+4"));
    EXPECT_TRUE(f->optionBox().isChecked());
    EXPECT_EQ(f->userNameField().getText(), String("ann")) << "user name, password, box untouched";
    EXPECT_EQ(f->passwordField().getText(), String("secret"));
    EXPECT_FALSE(f->enabledBox().isChecked());

    // The extra entry fills nothing.
    f->optionBox().setChecked(false);
    // Sets the text and sends the command by hand, without the pop-up. The option box was cleared
    // just before because applying a preset would tick it again, so a box still clear shows that
    // nothing was applied.
    f->providerList().setText(GetLangString(415));
    f->onCommand(SipAccountForm::PresetChosen);
    EXPECT_EQ(f->serverField().getText(), String("g.example"));
    EXPECT_FALSE(f->optionBox().isChecked());
}

TEST_F(SipAccountScreen, ANewAccountOpensThePresetsAtOnce) {
    // Has no user name, unlike Stored(), so here the preselected preset is also applied.
    SipAccount fresh;
    fresh.server = "sip.example.net";  // preselects and applies at construction
    auto* f = open(fresh);
    EXPECT_EQ(f->serverField().getText(), String("sip.example.net"));
    EXPECT_EQ(f->numberField().getText(), String("+"));
    EXPECT_TRUE(f->optionBox().isChecked());
    ASSERT_NE(OpenChoicePopup(), nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), OpenChoicePopup());
    EXPECT_TRUE(screens.ui.matchesReference("sip-account-presets"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), f) << "back from the presets to the editor";
}

TEST_F(SipAccountScreen, OkChecksTheTextsBeforeTellingTheListener) {
    constexpr int None = 0;
    // One row holds the four typed texts and, for each field, the language string expected as its
    // note. Line breaks and ";" are refused in password and number, while a missing user name
    // hides the complaint about a missing server.
    struct Case {
        const char* what;
        const char* userName;
        const char* server;
        const char* password;
        const char* number;
        int userNameNote;
        int serverNote;
        int passwordNote;
        int numberNote;
    } cases[] = {
        {"both empty: only the user name", "", "", "", "", 118, None, None, None},
        {"no server", "ann", "", "", "", None, 397, None, None},
        {"a space in the user name", "bo b", "s.example", "", "", 484, None, None, None},
        {"a colon in the user name", "bob:1", "s.example", "", "", 484, None, None, None},
        {"an underscore in the server", "bob", "s_x.example", "", "", None, 485, None, None},
        {"a colon in the server", "bob", "s.example:5060", "", "", None, 485, None, None},
        {"a \";\" in the password", "bob", "s.example", "pa;ss", "", None, None, 609, None},
        {"a line break in the number", "bob", "s.example", "", "1\n2", None, None, None, 609},
        {"both at once", "bob", "s.example", "a\rb", ";", None, None, 609, 609},
    };
    // One form serves all rows, so each OK must also clear the notes of the row before. The third
    // row, for example, expects no server note right after 397 was shown there.
    auto* f = open(Stored());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->userNameField().setText(c.userName);
        f->serverField().setText(c.server);
        f->passwordField().setText(c.password);
        f->numberField().setText(c.number);
        f->onCommand(SipAccountForm::OkCommand);
        auto note = [](int id) { return id == None ? String() : GetLangString(id); };
        EXPECT_EQ(f->userNameField().note(), note(c.userNameNote));
        EXPECT_EQ(f->serverField().note(), note(c.serverNote));
        EXPECT_EQ(f->passwordField().note(), note(c.passwordNote));
        EXPECT_EQ(f->numberField().note(), note(c.numberNote));
        EXPECT_TRUE(screens.owner.take().empty()) << "nothing is sent";
        // The texts reach the record only once all checks have passed, so a refused OK leaves the
        // stored name in place.
        EXPECT_EQ(f->account().userName, String("ann")) << "the record is untouched";
    }
    EXPECT_TRUE(screens.ui.matchesReference("sip-account-refused"));

    // Characters near the refused ones that must pass: a dot and a plus in the user name, blanks
    // in password and number.
    f->userNameField().setText("bob.b+1");
    f->serverField().setText("sip.other.example");
    f->passwordField().setText("p w");
    f->portField().setText("");
    f->numberField().setText("+1 (555)");
    f->enabledBox().setChecked(true);
    f->optionBox().setChecked(true);
    f->onCommand(SipAccountForm::OkCommand);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{OkToOwner});
    // The last refused row left 609 on both fields, and the accepted OK has to remove it.
    EXPECT_TRUE(f->passwordField().note().isEmpty() && f->numberField().note().isEmpty());
    SipAccount a = f->account();
    EXPECT_EQ(a.userName, String("bob.b+1"));
    EXPECT_EQ(a.server, String("sip.other.example"));
    EXPECT_EQ(a.password, String("p w"));
    EXPECT_EQ(a.port, 0) << "an empty port";
    EXPECT_EQ(a.numberText, String("+1 (555)"));
    EXPECT_TRUE(a.enabled && a.optionFlag);
    // The id and the two status texts were not edited, so they must come through from the record
    // the form was given.
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.status, String("OK"));
    EXPECT_EQ(a.statusDetail, String("registered"));
    EXPECT_EQ(screens.ui.gui.forms->current(), f) << "the form stays open";
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
