/*
 * Follows text from the headless window into native edits and checks content, caret, selection,
 * clipboard and notifications. Injected input goes to the window, which shares it out between the
 * form and the active edit; other tests call an edit directly to leave the window's routing out.
 * An edit takes text only after create(), and one edit is active at a time. In the fixture the
 * screen's paint places the edit, so a pump has to run before positions mean anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiFixture_support.h"
#include "gui/Canvas.h"
#include "gui/GuiValues.h"
#include "gui/NativeEdit.h"
#include "platform/gui/TextEntry.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Calls = std::vector<std::string>;

// An edit that writes down its notifications into a shared log.
class LoggingEdit : public NativeEdit {
  public:
    // The log is held by reference and must outlive the edit. Sharing one log between two edits
    // shows the order of their notifications.
    LoggingEdit(std::string name, Calls& log) : name_(std::move(name)), log_(log) {}
    void onTextChanged() override { log_.push_back(name_ + " changed"); }
    void onHidden() override { log_.push_back(name_ + " hidden"); }
    void onShown() override { log_.push_back(name_ + " shown"); }

  private:
    std::string name_;
    Calls& log_;
};

// A form with one edit laid over the box at (10, 40).
class EditScreen : public RecordingScreen {
  public:
    static constexpr int BoxX = 10;
    static constexpr int BoxY = 40;

    // The edit takes its position from the canvas's origin, so the origin is moved to the box
    // first. It is moved back afterwards, so that the canvas is left as it came.
    void paint(Canvas& canvas) override {
        RecordingScreen::paint(canvas);
        canvas.translate(BoxX, BoxY);
        if (edit != nullptr) {
            edit->place(canvas);
        }
        canvas.translate(-BoxX, -BoxY);
    }
};

class NativeEditTest : public testing::Test {
  protected:
    // The edit is created before it is sized, and handed to the screen before the switch, which
    // gives it the focus. The pump then paints and so places it. What all this logged is dropped,
    // so tests start with empty logs.
    NativeEditTest() : edit("edit", log) {
        edit.create(InputMode::Any, 1);
        edit.setSize(200, edit.height() + 4);
        screen.edit = &edit;
        gui.forms->setNext(&screen);
        gui.pump();
        formCalls();
        log.clear();
    }

    String text() { return edit.getText(); }
    // What the form got besides its paints.
    Calls formCalls() {
        Calls calls;
        for (std::string& call : screen.take()) {
            if (call != "paint") {
                calls.push_back(std::move(call));
            }
        }
        return calls;
    }
    // Pumps before returning, so the text has been delivered by the time the caller checks it;
    // key() does the same.
    void type(const std::u16string& units) {
        gui.headless->injectText(units);
        gui.pump();
    }
    void key(int code, bool shift = false) {
        if (shift) {
            gui.headless->injectShiftKey(code);
        } else {
            gui.headless->injectKeyDown(code);
        }
        gui.pump();
    }

    // The order of these members matters: the edit keeps a reference to the log, and members are
    // destroyed last to first, so the log and the window outlast it.
    GuiFixture gui;
    Calls log;
    LoggingEdit edit;
    EditScreen screen;
};

TEST_F(NativeEditTest, TypesSelectsCopiesAndPastesMixedScripts) {
    ASSERT_TRUE(edit.isActive());
    EXPECT_EQ(edit.control()->x(), EditScreen::BoxX) << "placed over its box";
    EXPECT_EQ(edit.control()->y(), EditScreen::BoxY);

    // Latin with an accent, a Hebrew word and a character beyond U+FFFF.
    type(u"Caf\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F600");
    // Lengths are in UTF-16 units: 5 for the first word and its space, 5 for the Hebrew word and
    // its space, and 2 for the surrogate pair make 12.
    EXPECT_EQ(text(), String(u"Caf\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F600", 12));
    EXPECT_TRUE(formCalls().empty()) << "typed text goes to the focused edit only";
    EXPECT_EQ(edit.caret(), 12);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "edit changed");

    // Shift+Left steps over the surrogate pair as one character.
    key(GuiKey::Left, true);
    EXPECT_EQ(edit.selectionLength(), 2);
    for (int i = 0; i < 5; ++i) {
        key(GuiKey::Left, true);
    }
    // Five more steps take in the space and the four Hebrew letters: 2 + 5 = 7 units.
    EXPECT_EQ(edit.selectionLength(), 7);
    key(GuiKey::Copy);
    EXPECT_EQ(gui.headless->clipboardText(), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80");

    // Home without Shift drops the selection, so the paste below inserts at the start and replaces
    // nothing.
    key(GuiKey::Home);
    EXPECT_EQ(edit.caret(), 0);
    EXPECT_EQ(edit.selectionLength(), 0);
    key(GuiKey::Paste);
    // The expected text is split before "Caf" because a \x escape takes in every hex digit after
    // it, and C and a would be read as part of \x80.
    EXPECT_EQ(text().toUtf8Bytes(),
              "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80"
              "Caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x80");

    // Select all and cut: the clipboard holds it all, the edit is empty.
    key(GuiKey::SelectAll);
    key(GuiKey::Cut);
    EXPECT_TRUE(text().isEmpty());
    // In UTF-8 the pasted part is 8 + 1 + 4 = 13 bytes, the accented word and its space are 6, and
    // the original ending is 13 again: 32 in all.
    EXPECT_EQ(gui.headless->clipboardText().size(), 32u);

    // A pasted text with line breaks keeps only its first line in a one-line edit.
    gui.headless->setClipboardText("first\r\nsecond");
    edit.paste();
    EXPECT_EQ(text(), String("first"));
}

TEST_F(NativeEditTest, EnterReachesTheFormAndNeverTheEdit) {
    type(u"ab");
    key(GuiKey::Fire);
    // The form sees Enter as 8, the code of a backspace, yet the edit must not erase anything.
    EXPECT_EQ(text(), String("ab"));
    EXPECT_EQ(formCalls(), (Calls{"pressed 8", "sync"}));
    // The arrows go to the form and move the caret too.
    key(GuiKey::Left);
    EXPECT_EQ(formCalls(), (Calls{"pressed 2", "sync"}));
    EXPECT_EQ(edit.caret(), 1);
    type(u"X");
    EXPECT_EQ(text(), String("aXb"));
    // Back is a backspace in the edit.
    key(GuiKey::Back);
    // The caret stood behind the X, so Back removes it and returns the caret to 1. Delete then
    // takes the b after the caret.
    EXPECT_EQ(text(), String("ab"));
    key(GuiKey::Delete);
    EXPECT_EQ(text(), String("a"));
}

TEST_F(NativeEditTest, CharactersReachTheFormFirstWhenNoEditIsShown) {
    edit.activate(false);
    // Cleared as well as hidden, because a focus sync would otherwise activate the screen's edit
    // again.
    screen.edit = nullptr;
    type(u"q");
    EXPECT_EQ(formCalls(), (Calls{"pressed 113", "sync"}));
    EXPECT_TRUE(text().isEmpty());
    // The form shows its edit in answer to the character: it lands there too.
    screen.edit = &edit;
    type(u"z");
    EXPECT_EQ(formCalls(), (Calls{"pressed 122", "sync"}));
    EXPECT_EQ(text(), String("z"));
}

TEST_F(NativeEditTest, StylusPlacesTheCaretAndDragsASelection) {
    edit.setText(String("hello world"));
    // A little below the edit's upper edge, so that the stroke starts inside it.
    int top = EditScreen::BoxY + 4;
    gui.headless->injectPen(GuiEvent::Type::PenDown, EditScreen::BoxX + 2, top);
    // Still within the edit's width of 200 but past the end of the text, so the selection runs to
    // the last of the 11 characters.
    gui.headless->injectPen(GuiEvent::Type::PenMove, EditScreen::BoxX + 190, top);
    gui.headless->injectPen(GuiEvent::Type::PenUp, EditScreen::BoxX + 190, top);
    gui.pump();
    EXPECT_EQ(edit.caret(), 11);
    EXPECT_EQ(edit.selectionLength(), 11);
    EXPECT_TRUE(formCalls().empty()) << "a stroke on the edit is not the form's";
    // Outside the edit the form gets the pen.
    gui.headless->injectTap(5, 5);
    // (5, 5) lies left of and above the box at (10, 40), so the edit has no claim to it.
    gui.pump();
    EXPECT_EQ(formCalls(), (Calls{"down 5,5", "sync", "up 5,5", "sync"}));
}

TEST_F(NativeEditTest, InputMethodCompositionIsShownThenCommitted) {
    gui.headless->injectCompose(u"ka", 2);
    gui.pump();
    EXPECT_EQ(edit.control()->composition(), std::u16string(u"ka"));
    EXPECT_TRUE(text().isEmpty()) << "not text until committed";
    // The committed character replaces the composition: "ka" vanishes and never becomes part of
    // the text.
    type(u"\u304b");
    EXPECT_TRUE(edit.control()->composition().empty());
    EXPECT_EQ(text(), String(u"\u304b", 1));
    EXPECT_GE(gui.headless->inputAreaX(), EditScreen::BoxX) << "the input method sits at the caret";
}

TEST_F(NativeEditTest, LongTextScrollsToKeepTheCaretInView) {
    type(u"the quick brown fox jumps over the lazy dog again and again");
    int cx, cy, cw, ch;
    edit.control()->caretRect(cx, cy, cw, ch);
    // The text is wider than the edit, so its end can be within these 200 pixels only if the edit
    // has scrolled. Home must scroll it all the way back.
    EXPECT_LT(cx, EditScreen::BoxX + 200);
    EXPECT_GE(cx, EditScreen::BoxX);
    key(GuiKey::Home);
    edit.control()->caretRect(cx, cy, cw, ch);
    EXPECT_EQ(cx, EditScreen::BoxX) << "the text starts at the box, no padding of its own";
}

TEST(NativeEditSmartPhone, KeypadDigitsArriveOnceAndLettersAsText) {
    GuiFixture gui(PlatformSmartPhone);
    RecordingScreen screen;
    NativeEdit edit;
    edit.create(InputMode::Any, 1);
    screen.edit = &edit;
    gui.forms->setNext(&screen);
    // A desktop keyboard gives both the key and the typed character.
    gui.headless->injectKeyDown('5');
    gui.headless->injectText(u"5");
    gui.headless->injectText(u"k");
    gui.pump();
    // A SmartPhone takes the digit from the key and drops the typed copy, so 5 appears once. The
    // letter comes as text only and is kept.
    EXPECT_EQ(edit.getText(), String("5k"));
    edit.activate(false);
}

struct FilterCase {
    int mode;
    const char16_t* typed;
    const char* text;
};

// Phone mode drops the letter but keeps + # and *; digit mode drops the + too. Backspace is a
// control and not a filtered character: after 12 it removes the 2, and 3 makes 13.
TEST(NativeEditFilters, PhoneAndDigitModesFilterTypedCharacters) {
    GuiFixture gui;
    const FilterCase cases[] = {
        {InputMode::Phone, u"1a+#*", "1+#*"},
        {InputMode::Phone, u"12\b3", "13"},
        {InputMode::Digits, u"4x5+", "45"},
        {InputMode::Any, u"a+1", "a+1"},
    };
    for (const FilterCase& c : cases) {
        NativeEdit edit;
        edit.create(c.mode, 1);
        edit.activate(true);
        edit.receiveText(c.typed);
        EXPECT_EQ(edit.getText(), String(c.text)) << c.text;
        // Hides this edit before it goes out of scope and the next case creates its own.
        edit.activate(false);
    }
}

TEST(NativeEditModes, PasswordIsMaskedAndNeverCopied) {
    GuiFixture gui;
    NativeEdit edit;
    edit.create(InputMode::Password, 1);
    edit.setSize(100, 20);
    edit.activate(true);
    edit.receiveText(u"s3cret");
    EXPECT_TRUE(edit.control()->password());
    gui.headless->setClipboardText("before");
    // Everything is selected first, so an unchanged clipboard means that the copy was refused, not
    // that there was nothing to copy.
    edit.receiveKey(GuiKey::SelectAll, false);
    edit.copy();
    EXPECT_EQ(gui.headless->clipboardText(), "before");
    // Switching to digits keeps the mask and filters what is typed.
    edit.setInputMode(InputMode::Digits);
    edit.receiveText(u"x7");
    EXPECT_EQ(edit.getText(), String("7"));
    EXPECT_TRUE(edit.control()->password());
    // The hint follows the new mode, digits, although the edit still masks its text as a password.
    EXPECT_EQ(edit.inputMethodHint(), 2);
    edit.activate(false);
}

TEST(NativeEditModes, InputMethodHintsFollowTheMode) {
    EXPECT_EQ(NativeEdit::inputMethodHint(InputMode::Any), 3);
    EXPECT_EQ(NativeEdit::inputMethodHint(InputMode::Phone), 2);
    EXPECT_EQ(NativeEdit::inputMethodHint(InputMode::Digits), 2);
    EXPECT_EQ(NativeEdit::inputMethodHint(InputMode::Spell), 0);
    EXPECT_EQ(NativeEdit::inputMethodHint(InputMode::Password), -1);
}

TEST(NativeEditActivation, OneShownAtATimeWithCaretAtTheEnd) {
    GuiFixture gui;
    Calls log;
    LoggingEdit first("first", log);
    LoggingEdit second("second", log);
    first.create(InputMode::Any, 1);
    second.create(InputMode::Any, 1);
    second.setText(String("abc"));
    first.activate(true);
    second.activate(true);
    // Activating the second edit hides the first before the second reports that it is shown, so at
    // no point do both count as shown.
    EXPECT_EQ(log, (Calls{"first shown", "first hidden", "second shown"}));
    EXPECT_EQ(second.caret(), 3);
    EXPECT_FALSE(first.control()->visible());
    EXPECT_TRUE(second.control()->visible());

    log.clear();
    first.activate(false);
    EXPECT_TRUE(log.empty()) << "hiding an edit that is not active changes nothing";
    EXPECT_EQ(ActiveNativeEdit(), &second);

    // By default showing an edit moves the caret to the end, as the 3 above shows. With this off,
    // a caret set while the edit is hidden is still there when it is shown again.
    second.setCaretToEndOnShow(false);
    second.activate(false);
    second.setCaret(1);
    second.activate(true);
    EXPECT_EQ(second.caret(), 1);
    second.activate(false);
    EXPECT_EQ(ActiveNativeEdit(), nullptr);
}

TEST(NativeEditLines, CaretOnFirstLineAndInsertText) {
    GuiFixture gui;
    NativeEdit edit;
    edit.create(InputMode::Any, 3);
    edit.setSize(200, edit.height());
    EXPECT_EQ(edit.height(), 3 * edit.lineHeight());
    edit.setText(String("one line"));
    edit.setCaret(8);
    EXPECT_TRUE(edit.caretOnFirstLine());
    edit.setText(String("first\nsecond"));
    // "first" and its line break take 6 units, so position 9 lies inside "second" and position 2
    // in the first line.
    edit.setCaret(9);
    EXPECT_FALSE(edit.caretOnFirstLine());
    edit.setCaret(2);
    EXPECT_TRUE(edit.caretOnFirstLine());

    edit.insertText(String("X"), 5);
    EXPECT_EQ(edit.getText(), String("firstX\nsecond"));
    // The text is 13 units long, so 99 is past its end and -1 before its start. Such positions are
    // ignored, not moved to the nearest valid one.
    edit.insertText(String("Y"), 99);
    edit.insertText(String("Y"), -1);
    EXPECT_EQ(edit.getText(), String("firstX\nsecond"));

    // A multi-line paste keeps its line breaks, as LF; showing the edit
    // first put the caret at the end.
    gui.headless->setClipboardText("a\r\nb");
    edit.paste();
    EXPECT_EQ(edit.getText(), String("firstX\nseconda\nb"));
    edit.activate(false);

    // Going down to one line doesn't cut existing text at its line breaks, unlike a paste into a
    // one-line edit, which keeps the first line only.
    edit.setLines(1);
    EXPECT_EQ(edit.lines(), 1);
    EXPECT_EQ(edit.getText(), String("firstX\nseconda\nb")) << "keeps its text";
}

// Calls made before create() are dropped and not kept for later. The getters still answer, as for
// an empty text with the caret at its start.
TEST(NativeEditUncreated, DoesNothingBeforeCreate) {
    NativeEdit edit;
    edit.setText(String("x"));
    edit.insertText(String("y"), 0);
    edit.receiveText(u"z");
    EXPECT_TRUE(edit.getText().isEmpty());
    EXPECT_EQ(edit.caret(), 0);
    EXPECT_TRUE(edit.caretOnFirstLine());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
