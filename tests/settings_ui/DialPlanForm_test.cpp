// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/DialPlanForm.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Drives the dial plan form with keys and direct calls, then checks its fields, the ids its owner
// receives and the plan it gives back. The provider takes a round trip: the form asks its owner
// with ProvidersToOwner, the test answers through showProviderList(), and the row picked there
// fills the provider choice. OK checks the fields first; only when it accepts them does it update
// plan() and send OkToOwner. owner.take() also empties the record, so each check sees just the ids
// sent since the one before.
constexpr int OkToOwner = 51160;
constexpr int ProvidersToOwner = 51128;

// The number, both switches and the id differ from those of a fresh plan (1, on, off and 0), so a
// value that was not loaded cannot pass unnoticed.
DialPlan Stored() {
    DialPlan p;
    p.number = 3;
    p.pattern = "+44*";
    p.provider = "Example";
    p.enabled = false;
    p.extraNumber = 9;
    p.extraText = "x";
    p.id = 12;
    p.optionFlag = true;
    return p;
}

class DialPlanScreen : public testing::Test {
  protected:
    // Runs before the members are destroyed. The manager is moved back to the previous screen
    // first, or it would still be showing a form that is about to be freed.
    ~DialPlanScreen() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    // The fixture's form member owns what is opened, so a pointer from an earlier call must not be
    // used after the next one.
    DialPlanForm* open(const DialPlan& plan) {
        return ShowOver(
            screens, form,
            std::make_unique<DialPlanForm>(screens.ui.gui.forms.get(), plan, &screens.owner,
                                           OkToOwner, ProvidersToOwner));
    }
    // The cast holds only while the screen shown is a Form, as the plan form and its picker are.
    Form* current() { return static_cast<Form*>(screens.ui.gui.forms->current()); }

    ScreenFixture screens;
    std::unique_ptr<Form> form;
};

TEST_F(DialPlanScreen, ThePlanInItsFields) {
    auto* f = open(Stored());
    EXPECT_EQ(f->getTitle(), GetLangString(398));
    EXPECT_EQ(f->numberField().getText(), String("3"));
    EXPECT_EQ(f->numberField().inputMode(), InputMode::Digits);
    EXPECT_EQ(f->patternField().getText(), String("+44*"));
    EXPECT_EQ(f->providerChoice().text(), String("Example"));
    EXPECT_FALSE(f->enabledBox().isChecked());
    EXPECT_EQ(f->extraNumberField().getText(), String("9"));
    EXPECT_EQ(f->extraTextField().getText(), String("x"));
    EXPECT_TRUE(f->optionBox().isChecked());
    // Row 2 is the provider and row 1 the pattern; the tests below select them by these indexes.
    EXPECT_EQ(f->getContent(2), &f->providerChoice());
    EXPECT_TRUE(screens.ui.matchesReference("dial-plan"));

    // A fresh plan starts with usable values: number 1, which OK accepts, and switched on.
    auto* fresh = open(DialPlan());
    EXPECT_EQ(fresh->numberField().getText(), String("1"));
    EXPECT_TRUE(fresh->enabledBox().isChecked());
    EXPECT_FALSE(fresh->optionBox().isChecked());
    EXPECT_EQ(fresh->plan().id, 0);
}

TEST_F(DialPlanScreen, TheProviderComesFromThePicker) {
    auto* f = open(Stored());
    f->selectContent(2);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{ProvidersToOwner});
    EXPECT_EQ(current(), f) << "no drop-down of its own";
    EXPECT_EQ(f->patternText(), String("+44*"));

    // The stored provider "Example" stands at rows 1 and 3, so the selected row tells which match
    // wins.
    f->showProviderList({"One", "Example", "Two", "Example"});
    screens.ui.gui.pump();
    SelectForm* first = f->picker();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(current(), first);
    EXPECT_EQ(first->getTitle(), GetLangString(401));
    EXPECT_EQ(first->selectedIndex(), 3) << "the last of equal names";
    EXPECT_TRUE(screens.ui.matchesReference("dial-plan-providers"));

    // Asked again: the second picker replaces the first.
    f->showProviderList({"One", "Two"});
    screens.ui.gui.pump();
    ASSERT_NE(f->picker(), nullptr);
    EXPECT_EQ(current(), f->picker());
    EXPECT_EQ(f->picker()->selectedIndex(), -1) << "nothing matches: nothing selected";
    // From no selection (-1), the first Down reaches row 0 and the second row 1, which is "Two".
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(f->providerChoice().text(), String("Two"));

    // An empty list; going back keeps the choice.
    f->showProviderList({});
    screens.ui.gui.pump();
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(f->providerChoice().text(), String("Two"));
    // Picking a provider and going back are settled inside the form; the one request sent was
    // already taken above.
    EXPECT_TRUE(screens.owner.take().empty());
}

TEST_F(DialPlanScreen, OkChecksNumberProviderAndRecordBreaks) {
    // The rows test both ends of the range 1 to 999 from each side, then a missing provider, then
    // the two characters that would break a stored record.
    struct Case {
        const char* what;
        const char* number;
        const char* pattern;
        const char* provider;
        const char* extraText;
        bool sent;
    } cases[] = {
        {"0", "0", "1*", "P", "", false},
        {"1000", "1000", "1*", "P", "", false},
        {"empty", "", "1*", "P", "", false},
        {"1 passes", "1", "1*", "P", "", true},
        {"999 passes", "999", "1*", "P", "", true},
        {"no provider", "5", "1*", "", "", false},
        {"a \";\" in the pattern", "5", "1;2", "P", "", false},
        {"a line break in the extra text", "5", "1*", "P", "a\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new form, so texts and notes of a refused case don't reach the next.
        auto* f = open(Stored());
        f->numberField().setText(c.number);
        f->patternField().setText(c.pattern);
        f->providerChoice().setText(c.provider);
        f->extraTextField().setText(c.extraText);
        f->onCommand(DialPlanForm::OkCommand);
        EXPECT_EQ(screens.owner.take(), c.sent ? std::vector<int>{OkToOwner} : std::vector<int>{});
        // A refused OK leaves the plan as it was opened, with number 3.
        EXPECT_EQ(f->plan().number, c.sent ? std::atoi(c.number) : 3);
    }
}

TEST_F(DialPlanScreen, TypingAPatternClearsTheProvider) {
    auto* f = open(Stored());
    f->selectContent(1);
    screens.ui.gui.pump();
    // The text lands at the end of the stored pattern: "+44*" becomes "+44*9". The provider chosen
    // for the old pattern is dropped, so the OK below is refused until one is picked again.
    screens.ui.type(u"9");
    EXPECT_EQ(f->patternText(), String("+44*9"));
    EXPECT_TRUE(f->providerChoice().text().isEmpty());
    f->onCommand(DialPlanForm::OkCommand);
    EXPECT_TRUE(screens.owner.take().empty());

    f->numberField().setText("0");
    f->onCommand(DialPlanForm::OkCommand);
    EXPECT_EQ(f->numberField().note(), GetLangString(404));
    f->numberField().setText("4");
    f->extraNumberField().setText("");
    f->extraTextField().setText("a;b");
    // The list may be shown without a request from the form. With the number and provider now
    // valid, the ";" in the extra text is the one thing left to refuse.
    f->showProviderList({"Other"});
    screens.ui.gui.pump();
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    f->onCommand(DialPlanForm::OkCommand);
    EXPECT_EQ(f->extraTextField().note(), GetLangString(609));
    EXPECT_EQ(f->numberField().note(), GetLangString(404)) << "notes stay until the form closes";
    EXPECT_TRUE(screens.ui.matchesReference("dial-plan-refused"));
    EXPECT_TRUE(screens.owner.take().empty());

    f->extraTextField().setText("ab");
    f->enabledBox().setChecked(true);
    f->optionBox().setChecked(false);
    f->onCommand(DialPlanForm::OkCommand);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{OkToOwner});
    DialPlan p = f->plan();
    EXPECT_EQ(p.number, 4);
    EXPECT_EQ(p.pattern, String("+44*9"));
    EXPECT_EQ(p.provider, String("Other"));
    EXPECT_TRUE(p.enabled);
    // The emptied extra number is read as 0 and is no reason to refuse.
    EXPECT_EQ(p.extraNumber, 0);
    EXPECT_EQ(p.extraText, String("ab"));
    // The id has no field on the form; it is carried over from the plan that was opened.
    EXPECT_EQ(p.id, 12);
    EXPECT_FALSE(p.optionFlag);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
