#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/gui/GuiEvent.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Painter.h"
#include "platform/gui/SdlKeyMap.h"
#include "platform/gui/TextEntry.h"
#include "platform/gui/TextFont.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Key = TextEntry::Key;

TEST(GuiSdlKeyMap, EditingKeysAndShortcuts) {
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        int code;
    };
    const Case cases[] = {
        {SDLK_HOME, 0, GuiKey::Home},
        {SDLK_END, 0, GuiKey::LineEnd},
        {SDLK_DELETE, 0, GuiKey::Delete},
        {SDLK_DELETE, KMOD_LSHIFT, GuiKey::Cut},
        {SDLK_INSERT, KMOD_LSHIFT, GuiKey::Paste},
        {SDLK_INSERT, KMOD_LCTRL, GuiKey::Copy},
        {SDLK_INSERT, 0, 0},
        {SDLK_a, KMOD_LCTRL, GuiKey::SelectAll},
        {SDLK_c, KMOD_RCTRL, GuiKey::Copy},
        {SDLK_x, KMOD_LCTRL, GuiKey::Cut},
        {SDLK_v, KMOD_LCTRL, GuiKey::Paste},
        {SDLK_b, KMOD_LCTRL, 0},
        {SDLK_LEFT, KMOD_LSHIFT, GuiKey::Left},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlKeyMap::keyCode(c.key, c.mod), c.code) << SDL_GetKeyName(c.key);
    }
}

class GuiTextEntry : public testing::Test {
  protected:
    GuiTextEntry() : font(FontRequest{16}), entry(&font) {
        entry.setBounds(0, 0, 100, 24);
        entry.setVisible(true);
        entry.onChange = [this] { ++changes; };
    }

    TextFont font;
    TextEntry entry;
    int changes = 0;
};

TEST_F(GuiTextEntry, EditingKeysMoveSelectAndDelete) {
    entry.typeText(u"abc def");
    EXPECT_EQ(changes, 1) << "one change for one typed text";
    entry.pressKey(Key::Home, false);
    EXPECT_EQ(entry.caret(), 0);
    entry.pressKey(Key::Right, true);
    entry.pressKey(Key::Right, true);
    EXPECT_EQ(entry.selectedText(), u"ab");
    entry.pressKey(Key::Right, false);
    EXPECT_EQ(entry.caret(), 2) << "an arrow collapses the selection to its edge";
    entry.pressKey(Key::Delete, false);
    EXPECT_EQ(entry.text(), u"ab def");
    entry.typeCharacter(8);
    EXPECT_EQ(entry.text(), u"a def");
    entry.pressKey(Key::End, true);
    EXPECT_EQ(entry.selectedText(), u" def");
    entry.typeText(u"!");
    EXPECT_EQ(entry.text(), u"a!");
    entry.pressKey(Key::SelectAll, false);
    std::u16string taken;
    EXPECT_TRUE(entry.cut(taken));
    EXPECT_EQ(taken, u"a!");
    EXPECT_TRUE(entry.text().empty());
    EXPECT_FALSE(entry.typeCharacter(8)) << "nothing to delete";
    EXPECT_EQ(changes, 5);
}

TEST_F(GuiTextEntry, ControlCharactersTypeNothing) {
    EXPECT_FALSE(entry.typeText(u"\x01\x1b\x7f"));
    EXPECT_TRUE(entry.text().empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(GuiTextEntry, MultiLineMovesBetweenLinesAndScrollsDown) {
    entry.setMultiLine(true);
    entry.setBounds(0, 0, 100, 24);
    entry.paste(u"one\r\ntwo\rthree\nfour");
    EXPECT_EQ(entry.text(), u"one\ntwo\nthree\nfour");
    EXPECT_EQ(entry.lineIndex(1), 4);
    EXPECT_EQ(entry.lineIndex(3), 14);
    EXPECT_EQ(entry.lineIndex(4), -1);
    int cx, cy, cw, ch;
    entry.caretRect(cx, cy, cw, ch);
    EXPECT_GE(cy, 0) << "the last line scrolled into the box";
    EXPECT_LT(cy + ch, 24 + 1);
    entry.pressKey(Key::Up, false);
    EXPECT_EQ(entry.caret(), 12) << "the same column of the line above";
    entry.pressKey(Key::Home, false);
    EXPECT_EQ(entry.caret(), 8);
    entry.pressKey(Key::End, false);
    EXPECT_EQ(entry.caret(), 13);
    entry.pressKey(Key::Down, true);
    EXPECT_EQ(entry.selectionStart(), 13);
    EXPECT_GT(entry.selectionEnd(), 14);
}

TEST_F(GuiTextEntry, PaintsTextSelectionAndCaretInsideItsBoundsWithoutAFrame) {
    PaintBuffer buffer(120, 40);
    buffer.fill(0x00FF00);
    entry.setBounds(10, 8, 100, 24);
    entry.typeText(u"hello");
    entry.setSelection(0, 5);
    {
        Painter painter(buffer);
        entry.paint(painter);
    }
    EXPECT_EQ(buffer.pixel(109, 31), TextEntry::BackColor) << "no frame: the widget draws it";
    EXPECT_EQ(buffer.pixel(9, 8), 0x00FF00u) << "nothing drawn outside";
    EXPECT_EQ(buffer.pixel(110, 20), 0x00FF00u) << "nothing drawn outside";
    EXPECT_EQ(buffer.pixel(108, 20), TextEntry::BackColor) << "after the text";
    int selected = 0;
    for (int x = 12; x < 60; ++x) {
        selected += buffer.pixel(x, 11) == TextEntry::SelectionColor ? 1 : 0;
    }
    EXPECT_GT(selected, 10);
    entry.setVisible(false);
    buffer.fill(0x00FF00);
    {
        Painter painter(buffer);
        entry.paint(painter);
    }
    EXPECT_EQ(buffer.pixel(10, 8), 0x00FF00u) << "hidden: nothing";
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
