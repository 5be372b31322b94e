// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/StatusForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/settings_ui/OpenForm_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Checks the form for the user's own status: a show from a list, a text and a priority. On OK the
// form sends this number to screens.owner, which then reads show(), statusText() and priority()
// back from it. The limits are tested through those getters, with values set directly, typed and
// pasted.
constexpr int StatusOk = 51162;

class StatusScreen : public OpenForm {
  protected:
    StatusForm* open(int show, const char* text, int priority) {
        return OpenForm::open<StatusForm>(&screens.owner, StatusOk, show, String(text), priority);
    }
};

TEST_F(StatusScreen, OpensOnTheShowInUse) {
    // Pairs each show number with the language string of its entry. The list does not follow the
    // numbers: two steps down from 1 lead to 3.
    const struct {
        int show;
        int label;
    } cases[] = {{1, 251}, {4, 252}, {3, 254}, {5, 255}, {2, 253}, {6, 416}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        StatusForm* f = open(c.show, "", 0);
        EXPECT_EQ(f->showList().text(), GetLangString(c.label));
        EXPECT_EQ(f->show(), c.show);
        // This is the form's selected row, not the entry in the list. It stays on the show list
        // whichever show is given.
        EXPECT_EQ(f->selectedIndex(), 0);
    }
}

TEST_F(StatusScreen, PriorityKeptWithinTheSignedByte) {
    // Values beyond either end stop at -128 or 127, and a text that is no number counts as 0. The
    // last row exceeds 32 bits and must still give 127 rather than wrap around.
    const struct {
        const char* typed;
        int priority;
    } cases[] = {
        {"5", 5},       {"127", 127}, {"128", 127}, {"200", 127},         {"-128", -128},
        {"-300", -128}, {"", 0},      {"x", 0},     {"99999999999", 127},
    };
    StatusForm* f = open(1, "", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        f->priorityField().setText(String(c.typed));
        EXPECT_EQ(f->priority(), c.priority);
    }
}

// The user changes all three and confirms: the target hears OK once and reads
// the new values back.
TEST_F(StatusScreen, OkTellsTheTargetWhichReadsWhatWasChosen) {
    StatusForm* f = open(1, "Working", 3);
    EXPECT_EQ(f->statusText(), String("Working"));
    EXPECT_EQ(f->priority(), 3);
    // The show list's pop-up, by keys: from "available" down to "away".
    screens.ui.key(KeyCode::Fire);
    // The pop-up is a form of its own, so it is now the current one and takes the next keys.
    ASSERT_NE(current(), f);
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    screens.ui.gui.pump();
    ASSERT_EQ(current(), f);
    EXPECT_EQ(f->show(), 3);

    // Moves from the show list to the text field; the Down further on leads to the priority.
    screens.ui.key(KeyCode::Down);
    // Emptied first, since typing would otherwise add to "Working".
    f->textField().setText(String());
    screens.ui.type(u"At lunch");
    screens.ui.key(KeyCode::Down);
    f->priorityField().setText(String());
    screens.ui.type(u"200");
    EXPECT_TRUE(screens.owner.take().empty());

    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{StatusOk});
    EXPECT_EQ(f->show(), 3);
    EXPECT_EQ(f->statusText(), String("At lunch"));
    EXPECT_EQ(f->priority(), 127);
}

// A pasted novel or a damaged settings file must not become a status text
// that every start lays out again.
TEST_F(StatusScreen, TheTextStopsAtTwoHundredUnits) {
    const std::string tooLong(300, 'a');
    StatusForm* f = open(1, tooLong.c_str(), 0);
    EXPECT_EQ(f->statusText().length(), 200) << "a longer text given is cut";

    screens.ui.key(KeyCode::Down);
    f->textField().setText(String());
    // The emoji takes two UTF-16 units, and 199 + 2 = 201 is over the bound. It is left out whole,
    // because half a pair would be no valid character.
    screens.ui.type(std::u16string(199, u'b') + u"\U0001F600");
    EXPECT_EQ(f->statusText().length(), 199) << "a pair that does not fit whole stays out";
    // One unit is still free: "c" fills it and "d" is dropped.
    screens.ui.type(u"cd");
    EXPECT_EQ(f->statusText(), String::fromUtf8Bytes(std::string(199, 'b') + "c"));
    // Removes the "c" again, so the pair is tried once more with one free unit.
    screens.ui.type(u"\b");
    screens.ui.type(u"\U0001F600");
    EXPECT_EQ(f->statusText().length(), 199) << "typing stops at the bound";

    // A paste is cut at the bound, whatever it holds.
    const struct {
        int before;
        const char* pasted;
        int after;
    } pastes[] = {
        {198, "xy", 200},
        {199, "xy", 200},
        {200, "xy", 200},
        {198, "\xF0\x9F\x98\x80", 200},
        {199, "\xF0\x9F\x98\x80", 199},
    };
    // Plain text is cut to fit, so 199 + "xy" gives 200. A pair fits after 198 but not after 199,
    // where the length stays 199.
    for (const auto& p : pastes) {
        f->textField().setText(
            String::fromUtf8Bytes(std::string(static_cast<size_t>(p.before), 'b')));
        // The caret goes to the end so that the paste follows the text already there.
        screens.ui.key(GuiKey::LineEnd);
        screens.ui.gui.headless->setClipboardText(p.pasted);
        screens.ui.key(GuiKey::Paste);
        EXPECT_EQ(f->statusText().length(), p.after) << p.pasted << " pasted after " << p.before;
    }
}

TEST_F(StatusScreen, BackReturnsAndTellsNobody) {
    open(2, "Meeting", 0);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
    EXPECT_TRUE(screens.owner.take().empty());
}

TEST_F(StatusScreen, Looks) {
    open(5, "Back on Monday", -5);
    EXPECT_TRUE(screens.ui.matchesReference("status-form"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
