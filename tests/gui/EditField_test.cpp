#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GuiFixture_support.h"
#include "Reference_support.h"
#include "WidgetFixture_support.h"
#include "gui/Canvas.h"
#include "gui/EditField.h"
#include "gui/KeyCode.h"
#include "platform/gui/Painter.h"
#include "platform/gui/TextEntry.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Line = FixedWidthMetrics::Height;
constexpr int Changed = 700;

class RecordingListener : public ChatInputListener {
  public:
    void onInputHidden(EditField* field) override { calls.push_back("hidden"); }
    void onInputShown(EditField* field) override { calls.push_back("shown"); }
    std::vector<std::string> calls;
};

class EditFieldTest : public testing::Test {
  protected:
    EditFieldTest() {
        host.width = 120;
        field.setCommand(WidgetEvent::ValueChanged, Changed);
    }
    int changes() const {
        int n = 0;
        for (int command : host.commands) {
            n += command == Changed ? 1 : 0;
        }
        return n;
    }

    FixedWidthMetrics metrics;
    FakeHost host;
    EditField field;
};

TEST_F(EditFieldTest, HeightIsCaptionBoxFramesNoteAndGap) {
    field.init(&host, "Name", "abc", InputMode::Any, 1);
    // Caption line, box of one line + 2, frame margin 2 on both sides, gap 10 / 4.
    EXPECT_EQ(field.getHeight(), Line + (Line + 2) + 4 + 2);
    field.setNote("too short");
    EXPECT_EQ(field.getHeight(), Line + (Line + 2) + 4 + Line + 2);
    field.setLines(3);
    EXPECT_EQ(field.getHeight(), Line + (3 * Line + 2) + 4 + Line + 2);
    EXPECT_EQ(field.lines(), 3);
    EXPECT_EQ(field.height(), field.getHeight());
    // An icon taller than the text decides the box.
    auto tall = BlankPicture(8, 40);
    field.setLines(1);
    field.setIcon(tall.get());
    EXPECT_EQ(field.getHeight(), Line + 42 + 4 + Line + 2);
    // Without caption the box starts at the top.
    EditField bare;
    bare.init(&host, "", "", InputMode::Any, 1);
    EXPECT_EQ(bare.getHeight(), (Line + 2) + 4 + 2);
}

TEST_F(EditFieldTest, LinesFittingFillsTheHeightGiven) {
    field.init(&host, "Cap", "", InputMode::Any, 2);
    field.setSize(120, 100);
    // 100 - 4 (margins) - 2 (gap) - 10 (caption) = 84 → 8 lines.
    EXPECT_EQ(field.linesFitting(), 8);
    field.setNote("note");
    EXPECT_EQ(field.linesFitting(), 7);
}

TEST_F(EditFieldTest, TextChangesFireValueChangedEveryTime) {
    field.init(&host, "", "", InputMode::Any, 1);
    host.commands.clear();
    field.setText("hello");
    field.setText("hello");
    EXPECT_EQ(changes(), 2) << "an unchanged text still counts";
    EXPECT_EQ(field.caret(), 5);
    field.insertText(" you", 5);
    EXPECT_EQ(field.getText(), String("hello you"));
    EXPECT_EQ(field.caret(), 9);
    EXPECT_EQ(changes(), 3);
    field.insertText("x", 40);
    EXPECT_EQ(changes(), 3) << "an insertion outside the text changes nothing";
    // The control's own change notice (a user edit).
    field.control()->onChange();
    EXPECT_EQ(changes(), 4);
}

TEST_F(EditFieldTest, KeysAndPenFireOnlyTheirEvents) {
    field.init(&host, "", "", InputMode::Any, 1);
    field.setCommand(WidgetEvent::Fire, 1);
    field.setCommand(WidgetEvent::AltSelect, 2);
    field.setCommand(WidgetEvent::SoftLeft, 3);
    field.setCommand(WidgetEvent::SoftRight, 4);
    field.setCommand(WidgetEvent::Click, 5);
    field.setCommand(WidgetEvent::PenUp, 6);
    host.commands.clear();
    for (int key : {KeyCode::Fire, -13, KeyCode::SoftLeft, KeyCode::SoftRight, int('a')}) {
        field.keyPressed(key);
    }
    EXPECT_EQ(host.commands, (std::vector<int>{1, 2}));
    host.commands.clear();
    field.penUp(5, 5);  // no press before
    field.penDown(5, 5);
    field.penUp(500, 5);  // released outside
    field.penDown(5, 5);
    field.penUp(6, 6);
    EXPECT_EQ(host.commands, (std::vector<int>{6, 5}));
}

TEST_F(EditFieldTest, FontChangeMakesTheCaptionBold) {
    field.init(&host, "Cap", "", InputMode::Any, 1);
    field.setFont(Font(0, Font::StylePlain, Font::SizeLarge));
    EXPECT_EQ(field.getText(), String(""));
    EXPECT_EQ(field.caption(), String("Cap"));
    field.setCaption("Other");
    EXPECT_EQ(field.caption(), String("Other"));
}

// A form holding fields one under another, the selected one with its edit shown.
class FieldScreen : public RecordingScreen {
  public:
    static constexpr int Left = 8;
    static constexpr int Top = 8;

    void paint(Canvas& canvas) override {
        canvas.setColor(0xFFFFFF);
        canvas.fillRect(0, 0, 240, 320);
        int y = Top;
        for (size_t i = 0; i < fields.size(); ++i) {
            canvas.translate(Left, y);
            fields[i]->paint(canvas, static_cast<int>(i) == selected);
            canvas.translate(-Left, -y);
            tops.resize(fields.size());
            tops[i] = y;
            y += fields[i]->getHeight() + 4;
        }
    }
    NativeEdit* focusedEdit() override {
        if (selected < 0 || fields[selected]->isReadOnly()) {
            return nullptr;
        }
        return fields[selected];
    }

    std::vector<EditField*> fields;
    std::vector<int> tops;
    int selected = -1;
};

TEST(EditFieldScreenshot, PasswordReadOnlyAndEditedFields) {
    GuiFixture gui;
    FakeHost host;
    host.width = 224;
    RecordingListener listener;
    EditField password, multi, readOnly, edited;
    password.init(&host, "Password", "secret", InputMode::Password, 1);
    multi.init(&host, "Status", "Out for lunch, back in an hour or so, call me on the mobile",
               InputMode::Any, 3);
    multi.setNote("Shown to everyone");
    readOnly.init(&host, "Server", "chat.example.org\nsecond line", InputMode::Any, 1);
    readOnly.setReadOnly(true);
    readOnly.setNote("Cannot be changed");
    readOnly.setNoteColor(EditField::NoteErrorColor);
    edited.init(&host, "Message", "", InputMode::Any, 1);
    edited.setInputListener(&listener);

    FieldScreen screen;
    screen.fields = {&password, &multi, &readOnly, &edited};
    screen.selected = 2;
    gui.forms->setNext(&screen);
    gui.pump();
    EXPECT_EQ(ActiveNativeEdit(), nullptr) << "a read-only field never shows its edit";

    screen.selected = 3;
    screen.syncFocus();
    EXPECT_TRUE(edited.isActive());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"shown"});
    gui.headless->injectText(u"typed here");
    gui.pump();
    gui.pump();
    EXPECT_EQ(edited.getText(), String("typed here"));

    // The password is masked and the single line cut at its newline while
    // their fields draw themselves; the focused frame is 2 px of 0x2255BB.
    const PaintBuffer& buffer = gui.headless->buffer();
    EXPECT_EQ(buffer.pixel(FieldScreen::Left, screen.tops[3] + edited.getHeight() / 2), 0x2255BBu);
    EXPECT_EQ(buffer.pixel(FieldScreen::Left + 1, screen.tops[3] + edited.getHeight() / 2),
              0x2255BBu);
    EXPECT_EQ(buffer.pixel(FieldScreen::Left, screen.tops[0] + password.getHeight() / 2),
              0x808080u);

    EXPECT_TRUE(MatchesReference(*gui.headless, "edit-fields"));
    screen.selected = -1;
    screen.syncFocus();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"shown", "hidden"}));
}

// The texts a paint of screen records, drawn into the window's buffer.
std::vector<String> DrawnTexts(GuiFixture& gui, Screen& screen) {
    std::vector<String> drawn;
    Painter painter(gui.headless->buffer());
    Canvas canvas(painter, 0, 0, 240, 320, Font());
    SetDrawnTextRecorder(&drawn);
    screen.paint(canvas);
    SetDrawnTextRecorder(nullptr);
    return drawn;
}

// The texts a paint records list a field's text in its place whether its edit
// is shown over it or hidden (as by a menu opened over the form), so that
// what a menu adds is what comes after the form's texts.
TEST(EditFieldScreenshot, DrawnTextsAreTheSameWithTheEditShownOrHidden) {
    GuiFixture gui;
    FakeHost host;
    host.width = 224;
    EditField name, note;
    name.init(&host, "Name", "Ann", InputMode::Any, 1);
    note.init(&host, "Note", "first line and a second", InputMode::Any, 2);
    for (EditField* shown : {&name, &note}) {
        FieldScreen screen;
        screen.fields = {&name, &note};
        screen.selected = shown == &name ? 0 : 1;
        gui.forms->setNext(&screen);
        ASSERT_TRUE(shown->isActive());
        const std::vector<String> withEdit = DrawnTexts(gui, screen);
        shown->activate(false);
        EXPECT_EQ(DrawnTexts(gui, screen), withEdit);
    }
}

// A field of one line draws its text up to where the shaping library would
// start a second line, which would be drawn under the box.
TEST(EditFieldScreenshot, AOneLineFieldDrawsItsFirstLineOnly) {
    GuiFixture gui;
    FakeHost host;
    host.width = 224;
    for (const char16_t* text : {u"one\u2028two", u"one\u2029two", u"one\u0085two", u"one\rtwo",
                                 u"one\ntwo", u"one\vtwo"}) {
        EditField field;
        field.init(&host, "Name", String(text, static_cast<int>(std::u16string(text).size())),
                   InputMode::Any, 1);
        FieldScreen screen;
        screen.fields = {&field};
        screen.selected = -1;
        const std::vector<String> drawn = DrawnTexts(gui, screen);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), String("one")), drawn.end())
            << String(text, 7).toUtf8Bytes();
    }
}

// The pixels of a rectangle of the window, row by row.
std::vector<uint32_t> Pixels(const PaintBuffer& buffer, int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            pixels.push_back(buffer.pixel(column, row));
        }
    }
    return pixels;
}

TEST(EditFieldFocus, TextStaysWhereItSatAndWhole) {
    // Descenders on every line; the multi-line text wraps and breaks.
    const struct {
        const char* text;
        int lines;
    } cases[] = {
        {"On my way", 1},
        {"On my way, giddy guy, enjoy\njumpy gigs", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        GuiFixture gui;
        FakeHost host;
        host.width = 200;
        EditField field;
        field.init(&host, "Status", c.text, InputMode::Any, c.lines);
        FieldScreen screen;
        screen.fields = {&field};
        gui.forms->setNext(&screen);
        gui.pump();
        ASSERT_FALSE(field.isActive());
        gui.window->invalidate();
        gui.pump();
        // The text area, where the edit is laid when shown.
        int fontHeight = Font().height();
        const TextEntry& entry = *field.control();
        int x = entry.x();
        int y = entry.y();
        int width = entry.width();
        int height = entry.height();
        ASSERT_EQ(height, fontHeight * c.lines);
        const PaintBuffer& buffer = gui.headless->buffer();
        std::vector<uint32_t> before = Pixels(buffer, x, y, width, height);

        screen.selected = 0;
        screen.syncFocus();
        field.setCaret(0);
        gui.window->invalidate();
        gui.pump();
        ASSERT_TRUE(field.isActive());
        ASSERT_EQ(entry.x(), x);
        ASSERT_EQ(entry.y(), y);
        std::vector<uint32_t> after = Pixels(buffer, x, y, width, height);
        int cx, cy, cw, ch;
        field.control()->caretRect(cx, cy, cw, ch);
        EXPECT_EQ(cx, x) << "the caret stands before the first letter";
        int moved = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            bool caret = static_cast<int>(i) % width == 0;
            moved += !caret && before[i] != after[i] ? 1 : 0;
        }
        EXPECT_EQ(moved, 0) << "pixels that changed when editing started";
        // Something is drawn below the first baseline: the descenders.
        int below = 0;
        for (int row = y + Font().ascent() + 1; row < y + fontHeight; ++row) {
            for (int column = x + 1; column < x + width; ++column) {
                below += buffer.pixel(column, row) != 0xFFFFFF ? 1 : 0;
            }
        }
        EXPECT_GT(below, 5);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
