// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/AddContactForm.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <memory>

#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "net/Endpoints.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Add = 51077;

class AddContact : public testing::Test {
  protected:
    AddContact() {
        Endpoints::Set("GoogleMailDomain", "gmail.test");
        Endpoints::Set("ProductDomain", "service.test");
    }
    ~AddContact() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        form.reset();
        Endpoints::Reload();
    }
    AddContactForm* open(const std::map<String, int>& groups = {}) {
        form.reset();
        form = std::make_unique<AddContactForm>(screens.ui.gui.forms.get(), &screens.owner, Add,
                                                groups);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    void choose(const char* kind) {
        form->kinds().select(String(kind));
        form->onCommand(AddContactForm::KindChanged);
    }

    ScreenFixture screens;
    std::unique_ptr<AddContactForm> form;
};

TEST_F(AddContact, GatewayKindsOnlyWhenSetUp) {
    struct Case {
        const char* what;
        bool enable;
        const char* user;
        bool offered;
    } cases[] = {
        {"off", false, "me", false},
        {"on without a user name", true, "", false},
        {"on with a user name", true, "me", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.icqEnable = settings.aimEnable = settings.msnEnable = settings.yahooEnable =
            c.enable;
        settings.icqUsername = settings.aimUsername = settings.msnUsername =
            settings.yahooUsername = c.user;
        open();
        EXPECT_EQ(form->kindText(), String("Jabber"));
        for (const char* gateway :
             {"ICQ", "AOL Instant Messenger", "MSN/Live Messenger", "Yahoo! Messenger"}) {
            form->kinds().select(String("Jabber"));
            form->kinds().select(String(gateway));
            EXPECT_EQ(form->kindText() == String(gateway), c.offered) << gateway;
        }
    }
}

TEST_F(AddContact, InputModeCaptionAndHintPerKind) {
    settings.icqEnable = settings.aimEnable = settings.msnEnable = settings.yahooEnable = true;
    settings.icqUsername = settings.aimUsername = settings.msnUsername = settings.yahooUsername =
        "me";
    struct Case {
        const char* kind;
        int mode;
        int caption;
        int hint;
    } cases[] = {
        {"Zelvorant", InputMode::Spell, 513, 514},
        {"Jabber", InputMode::Spell, 106, 515},
        {"Gizmo Project", InputMode::Spell, 39, 40},
        {"Google Talk", InputMode::Spell, 29, 30},
        {"Phone number", InputMode::Phone, 13, 28},
        {"SIP phone", InputMode::Spell, 41, 42},
        {"ICQ", InputMode::Digits, 33, 34},
        {"AOL Instant Messenger", InputMode::Spell, 31, 32},
        {"MSN/Live Messenger", InputMode::Spell, 35, 36},
        {"Yahoo! Messenger", InputMode::Spell, 37, 38},
    };
    open();
    EXPECT_EQ(form->selectedIndex(), 0);
    EXPECT_EQ(form->addressField().caption(), GetLangString(106));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        choose(c.kind);
        EXPECT_EQ(form->kindText(), String(c.kind));
        EXPECT_EQ(form->addressField().inputMode(), c.mode);
        EXPECT_EQ(form->addressField().caption(), GetLangString(c.caption));
        EXPECT_EQ(form->hint(), GetLangString(c.hint));
        EXPECT_EQ(form->selectedIndex(), 1);
    }
}

TEST_F(AddContact, OkChecks) {
    settings.icqEnable = settings.aimEnable = settings.msnEnable = settings.yahooEnable = true;
    settings.icqUsername = settings.aimUsername = settings.msnUsername = settings.yahooUsername =
        "me";
    struct Case {
        const char* kind;
        const char* text;
        int refusal;  // 0: passes
        const char* address;
    } cases[] = {
        {"Phone number", "", 15, ""},
        {"Phone number", "+44 (20) 7946-0000", 0, "+44 (20) 7946-0000"},
        {"Phone number", "999", 16, "999"},
        {"AOL Instant Messenger", "", 17, ""},
        {"AOL Instant Messenger", "any thing", 0, "any thing"},
        {"ICQ", "", 18, ""},
        {"ICQ", "12345", 0, "12345"},
        {"MSN/Live Messenger", "", 20, ""},
        {"MSN/Live Messenger", "ann", 19, "ann"},
        {"MSN/Live Messenger", "Ann@Live.test", 0, "ann@live.test"},
        {"Yahoo! Messenger", "", 21, ""},
        {"Yahoo! Messenger", "x", 0, "x"},
        {"Gizmo Project", "", 22, ""},
        {"Gizmo Project", "x y", 0, "x y"},
        {"Google Talk", "", 23, ""},
        {"Google Talk", "ann", 0, "ann@gmail.test"},
        {"Google Talk", "ann@other.test", 0, "ann@other.test"},
        {"Google Talk", "an n", 25, "an n"},
        {"Zelvorant", "", 118, ""},
        {"Zelvorant", "Bob", 0, "bob@service.test"},
        {"Zelvorant", "b b", 484, "b b"},
        {"Jabber", "", 117, ""},
        {"Jabber", "carol", 119, "carol"},
        {"Jabber", "carol@example.org", 0, "carol@example.org"},
        {"SIP phone", "", 24, ""},
        {"SIP phone", "dave", 26, "dave"},
        {"SIP phone", "dave@sip.test", 0, "dave@sip.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " / " + c.text);
        open();
        choose(c.kind);
        form->addressField().setText(String(c.text));
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.owner.take(),
                  c.refusal == 0 ? std::vector<int>{Add} : std::vector<int>{});
        if (c.refusal != 0) {
            EXPECT_EQ(form->note(), GetLangString(c.refusal));
            EXPECT_EQ(form->noteColor(), 0xFF0000);
            // Refused again, the same note is still the key's answer.
            const std::uint64_t shown = form->messagesShown();
            screens.ui.key(KeyCode::SoftLeft);
            EXPECT_EQ(form->messagesShown(), shown + 1);
        }
        EXPECT_EQ(form->address(), String(c.address));
        EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    }
}

TEST_F(AddContact, PhoneDestinationWhileTypingAndOnSwitching) {
    open();
    form->addressField().setText("+44 20");
    form->onCommand(AddContactForm::AddressChanged);  // not a phone number yet
    EXPECT_TRUE(form->note().isEmpty());
    choose("Phone number");
    EXPECT_EQ(form->note(), String("Destination (44) United Kingdom"));
    EXPECT_EQ(form->noteColor(), 0);
    form->addressField().setText("+7 6");
    form->onCommand(AddContactForm::AddressChanged);
    EXPECT_EQ(form->note(), String("Destination (76) Kazakhstan"));
    form->addressField().setText("999");
    form->onCommand(AddContactForm::AddressChanged);
    EXPECT_EQ(form->note(), GetLangString(16));
    EXPECT_EQ(form->noteColor(), 0xFF0000);
    EXPECT_EQ(form->phoneDigits(), String("999"));
    form->addressField().setText("+1 (242) 555-01 23");
    EXPECT_EQ(form->phoneDigits(), String("12425550123"));
    form->onCommand(AddContactForm::AddressChanged);
    EXPECT_TRUE(screens.ui.matchesReference("add-contact-phone"));
}

TEST_F(AddContact, GroupAndNickname) {
    open({{String(""), 1}, {String("Work"), 2}, {String("Family"), 3}});
    EXPECT_EQ(form->group(), String());
    form->groups().select(String("Work"));
    EXPECT_EQ(form->group(), String("Work"));
    form->groups().insertItem(0, String("  Band  "), String("  Band  "));
    form->groups().select(String("  Band  "));
    EXPECT_EQ(form->group(), String("Band"));
    form->nicknameField().setText(" Ann B ");
    EXPECT_EQ(form->nickname(), String(" Ann B "));
    EXPECT_TRUE(screens.ui.matchesReference("add-contact-jabber"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
