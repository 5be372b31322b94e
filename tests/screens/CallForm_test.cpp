// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/CallForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "calls/EngineValues.h"
#include "calls/VornixManager.h"
#include "gui/FormManager.h"
#include "gui/GridPanel.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/MenuPanel.h"
#include "gui/TabStrip.h"
#include "screens/CallVolume.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Back = 51285;
constexpr int HangUp = 51284;
constexpr int Redial = 51287;
constexpr int Dtmf = 51202;
constexpr int Speaker = 51205;

class CallScreen : public testing::Test {
  protected:
    CallScreen() {
        callVolume = 80;
        VornixManager::SetLoudspeaker(0);
        VornixManager::SetVolume(80);
    }
    ~CallScreen() override {
        if (form) {
            form->showMenu(false, 0, 0);
        }
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        callVolume = 80;
        VornixManager::SetLoudspeaker(0);
    }
    CallForm* open(int back = Back, int redial = Redial, int dtmf = Dtmf) {
        form = std::make_unique<CallForm>(screens.ui.gui.forms.get(), nullptr,
                                          String("alice@example.org"), &screens.owner, back, HangUp,
                                          redial, dtmf, Speaker);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    // Established, DTMF tab chosen by the Right key.
    void toKeypad() {
        form->setState(CallForm::Calling);
        form->setState(CallForm::Established);
        // The keypad's tab stands right of the Info tab.
        ASSERT_EQ(form->getHeader()->indexOf("Info", nullptr), 0);
        ASSERT_EQ(form->getHeader()->indexOf("DTMF", nullptr), 1);
        screens.ui.key(KeyCode::Right);
        ASSERT_TRUE(form->onDtmfTab());
    }
    // A keypad character: on a touch screen it comes as typed text.
    void press(int key) { screens.ui.type(std::u16string(1, static_cast<char16_t>(key))); }
    std::u16string left() { return screens.ui.label(KeyCode::SoftLeft); }
    std::u16string right() { return screens.ui.label(KeyCode::SoftRight); }
    static std::u16string Text(int id) { return GetLangString(id).units(); }

    ScreenFixture screens;
    std::unique_ptr<CallForm> form;
};

TEST_F(CallScreen, StatesOneTwoThreeZero) {
    open();
    EXPECT_EQ(form->state(), CallForm::Ended);
    EXPECT_TRUE(form->stateLine().isEmpty());
    struct Step {
        int state;
        int icon;  // 0: none
        std::u16string left;
        std::u16string right;
        String line;
        int tabs;
        bool animating;
    } steps[] = {
        {CallForm::Calling, 176, u"", Text(474), GetLangString(605), 1, true},
        {CallForm::Accepted, 177, u"", Text(474), GetLangString(605), 1, true},
        {CallForm::Established, 175, Text(480), Text(474), String("00:00"), 2, false},
        {CallForm::Ended, 0, Text(556), Text(1), GetLangString(604), 1, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        form->setState(s.state);
        screens.ui.gui.pump();
        EXPECT_EQ(form->getTitleBar().getLeftIcon(), s.icon == 0 ? nullptr : GetImage(s.icon));
        EXPECT_EQ(left(), s.left.empty() ? u" " : s.left);
        EXPECT_EQ(right(), s.right);
        EXPECT_EQ(form->stateLine(), s.line);
        EXPECT_EQ(form->getHeader()->count(), s.tabs);
        EXPECT_EQ(form->isAnimating(), s.animating);
    }
    // The same state again changes nothing.
    form->setStatusText("kept");
    form->setState(CallForm::Ended);
    EXPECT_EQ(form->stateLine(), GetLangString(604));
}

TEST_F(CallScreen, EndWithoutConnectionAndCommandsOfTheKeys) {
    struct Case {
        const char* what;
        int back;
        int redial;
        bool established;
        int line;
        std::vector<int> sent;  // End while calling, then the soft keys once ended
    } cases[] = {
        {"placed, not answered", Back, Redial, false, 606, {HangUp, Redial, Back}},
        {"placed, answered", Back, Redial, true, 604, {HangUp, Redial, Back}},
        // An accepted incoming call: no redial; Back is the form's own.
        {"accepted incoming", 0, 0, true, 604, {HangUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.back, c.redial);
        form->setState(CallForm::Calling);
        if (c.established) {
            form->setState(CallForm::Established);
        }
        screens.ui.key(KeyCode::End);
        form->setState(CallForm::Ended);
        screens.ui.gui.pump();
        EXPECT_EQ(form->stateLine(), GetLangString(c.line));
        screens.ui.key(KeyCode::SoftLeft);
        screens.ui.key(KeyCode::SoftRight);
        EXPECT_EQ(screens.owner.take(), c.sent);
        if (c.back == 0) {
            EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
        }
    }
}

// An answered call whose end comes before the engine's acceptance: the form
// was made for it in the ended state, and must still show the end and leave
// by its soft key.
TEST_F(CallScreen, CallEndedBeforeItsFirstState) {
    open(0, 0);
    form->setState(CallForm::Ended);
    screens.ui.gui.pump();
    EXPECT_EQ(form->stateLine(), GetLangString(606));
    EXPECT_EQ(right(), Text(1));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(CallScreen, DurationOnTheClock) {
    open();
    form->setState(CallForm::Calling);
    screens.ui.gui.advance(5000);  // ringing does not count
    form->setState(CallForm::Established);
    screens.ui.gui.advance(5 * 60 * 1000 + 7000);
    EXPECT_EQ(form->stateLine(), String("05:07"));
    screens.ui.gui.advance((57 * 60 - 2) * 1000);
    EXPECT_EQ(form->stateLine(), String("62:05"));
    form->setState(CallForm::Ended);
    screens.ui.gui.advance(61 * 60 * 1000 + 40000);
    EXPECT_EQ(form->durationText(), String("62:05"));
    form->setState(CallForm::Calling);
    EXPECT_TRUE(form->durationText().isEmpty());
    form->setState(CallForm::Established);
    screens.ui.gui.advance((123 * 60 + 45) * 1000);
    EXPECT_EQ(form->durationText(), String("123:45"));
}

TEST_F(CallScreen, DtmfKeysFromTheKeypad) {
    open();
    // On the Info tab a digit is no DTMF key.
    form->setState(CallForm::Calling);
    form->setState(CallForm::Established);
    press('5');
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(form->lastDtmfKey(), 0);

    screens.ui.key(KeyCode::Right);
    ASSERT_TRUE(form->onDtmfTab());
    for (int key : {'1', '#', '0', '*'}) {
        press(key);
        EXPECT_EQ(form->lastDtmfKey(), key);
        EXPECT_EQ(form->keypad()->getSelectedCell(), CallForm::dtmfIndexOf(key));
    }
    EXPECT_EQ(screens.owner.take(), (std::vector<int>{Dtmf, Dtmf, Dtmf, Dtmf}));
    EXPECT_EQ(form->typedKeys(), String(" 1#0*"));
    EXPECT_EQ(form->getStatus(), String(" 1#0*"));
    // Another key clears the last DTMF key.
    screens.ui.key(KeyCode::Down);
    EXPECT_EQ(form->lastDtmfKey(), 0);
}

TEST_F(CallScreen, CallBackCallsSendNoDtmf) {
    open(51317, 0, 0);
    toKeypad();
    press('7');
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(form->typedKeys(), String(" "));
}

TEST_F(CallScreen, LeftAndRightOnTheKeypad) {
    open();
    toKeypad();
    struct Case {
        int cell;
        int key;
        bool staysOnKeypad;
        int cellAfter;
    } cases[] = {
        {0, KeyCode::Right, true, 1},
        {1, KeyCode::Right, true, 2},
        {2, KeyCode::Right, false, 2},
        {4, KeyCode::Left, true, 3},
    };
    for (const Case& c : cases) {
        if (!form->onDtmfTab()) {
            screens.ui.key(KeyCode::Right);
        }
        form->keypad()->setSelectedCell(c.cell);
        screens.ui.key(c.key);
        EXPECT_EQ(form->onDtmfTab(), c.staysOnKeypad) << c.cell;
        EXPECT_EQ(form->keypad()->getSelectedCell(), c.cellAfter) << c.cell;
    }
    // Left in the first column goes back to the Info tab too.
    screens.ui.key(KeyCode::Right);
    form->keypad()->setSelectedCell(3);
    screens.ui.key(KeyCode::Left);
    EXPECT_FALSE(form->onDtmfTab());
    EXPECT_TRUE(form->getStatus().isEmpty());
}

TEST_F(CallScreen, TappedCellStaysHighlightedUntilPenUp) {
    open();
    toKeypad();
    int x = ScreenWidth() / 2;
    int y = FormDriver::rowMiddle(*form, 0);
    screens.ui.gui.headless->injectPen(GuiEvent::Type::PenDown, x, y);
    screens.ui.gui.pump();
    int cell = form->pressedCell();
    ASSERT_GE(cell, 0);
    EXPECT_EQ(form->lastDtmfKey(), CallForm::dtmfKeyAt(cell));
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Dtmf});
    int key = CallForm::dtmfKeyAt(cell);
    int normal = key == '*' ? 193 : key == '#' ? 194 : 183 + (key - '0');
    EXPECT_EQ(form->cellImage(cell, 12), GetImage(normal + 14));
    EXPECT_TRUE(screens.ui.matchesReference("call-keypad-pressed"));
    screens.ui.gui.headless->injectPen(GuiEvent::Type::PenUp, x, y);
    screens.ui.gui.pump();
    EXPECT_EQ(form->pressedCell(), -1);
}

TEST_F(CallScreen, VolumeKeysKeptWithinBounds) {
    open();
    form->setState(CallForm::Calling);
    for (int i = 0; i < 10; ++i) {
        form->keyPressed(VolumeKey::Up);
    }
    EXPECT_EQ(callVolume, 100);
    EXPECT_EQ(volume.load(), 100);
    EXPECT_EQ(form->getStatus(), GetLangString(479) + ": 100");
    screens.ui.gui.advance(2000);
    EXPECT_TRUE(form->getStatus().isEmpty());
    for (int i = 0; i < 11; ++i) {
        form->keyPressed(VolumeKey::Down);
    }
    EXPECT_EQ(callVolume, 0);
    EXPECT_EQ(volume.load(), 0);
}

TEST_F(CallScreen, LoudspeakerAndVolumeMenu) {
    open();
    form->setState(CallForm::Calling);
    form->setState(CallForm::Established);
    callVolume = 30;
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(loudspeaker.load(), 1);
    EXPECT_EQ(volume.load(), 80);
    EXPECT_EQ(left(), Text(481));
    EXPECT_TRUE(screens.owner.take().empty());

    screens.ui.key(KeyCode::Fire);
    ASSERT_TRUE(form->isMenuOpen());
    ASSERT_EQ(form->getMenu()->count(), 12);
    EXPECT_TRUE(screens.ui.matchesReference("call-volume-menu"));
    press('6');  // "60%"
    EXPECT_FALSE(form->isMenuOpen());
    EXPECT_EQ(callVolume, 60);
    EXPECT_EQ(volume.load(), 60);

    screens.ui.key(KeyCode::Fire);
    press('#');  // the loudspeaker item
    EXPECT_EQ(loudspeaker.load(), 0);
    EXPECT_EQ(left(), Text(480));
}

TEST_F(CallScreen, EndingOnTheKeypadBringsBackInfo) {
    open();
    toKeypad();
    press('9');
    form->setState(CallForm::Ended);
    EXPECT_FALSE(form->onDtmfTab());
    EXPECT_EQ(form->getHeader()->count(), 1);
    EXPECT_EQ(form->typedKeys(), String(" "));
}

TEST_F(CallScreen, Screens) {
    open();
    form->setStatusText("Dialling through the call service");
    form->setState(CallForm::Calling);
    EXPECT_TRUE(screens.ui.matchesReference("call-calling"));
    form->setState(CallForm::Established);
    screens.ui.gui.advance(65000);
    EXPECT_TRUE(screens.ui.matchesReference("call-established"));
    screens.ui.key(KeyCode::Right);
    press('4');
    press('2');
    EXPECT_TRUE(screens.ui.matchesReference("call-keypad"));
    form->setState(CallForm::Ended);
    EXPECT_TRUE(screens.ui.matchesReference("call-ended"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
