#include <gtest/gtest.h>

#include "WidgetFixture_support.h"
#include "gui/Canvas.h"
#include "gui/FormTitle.h"
#include "gui/IdLabel.h"
#include "gui/Label.h"
#include "gui/TextBox.h"
#include "gui/TitledText.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Painter.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Line = FixedWidthMetrics::Height;

class LabelTest : public testing::Test {
  protected:
    FixedWidthMetrics metrics;
    FakeHost host;
    Font font;
};

TEST_F(LabelTest, SingleLineShowsTheFirstLineOnly) {
    TextLayout layout(String("aaaa bbbb cccc"), font, 0);
    Label single;
    single.init(&host, layout, nullptr, false, nullptr, true);
    EXPECT_EQ(single.layout().lineCount(), 2);
    EXPECT_EQ(single.getHeight(), Line);
    Label multi;
    multi.init(&host, layout, nullptr, true, nullptr, true);
    EXPECT_EQ(multi.getHeight(), 2 * Line);
    // On a touch screen the text is padded by a seventh of the host font.
    host.touch = true;
    Label padded;
    padded.init(&host, layout, nullptr, true, nullptr, true);
    int pad = host.getFont().height() / 7;
    EXPECT_EQ(padded.getHeight(), 2 * Line + 2 * pad);
}

TEST_F(LabelTest, IconsNarrowTheTextAndMayDecideTheHeight) {
    auto icon = BlankPicture(12, 24);
    Label label;
    label.init(&host, TextLayout(String("abcdefgh"), font, 0), nullptr, true, nullptr, false);
    EXPECT_EQ(label.getHeight(), Line);
    label.setIcons(icon.get(), nullptr);
    // 60 - (12 + 2) leaves 46 pixels: seven units a line.
    EXPECT_EQ(label.layout().lineCount(), 2);
    EXPECT_EQ(label.getHeight(), 24);
    EXPECT_EQ(host.resized, std::vector<int>{24 - Line});
    EXPECT_EQ(host.invalidates, 0) << "setIcons asks for no repaint";
}

TEST_F(LabelTest, ClickNeedsTheSelectedLook) {
    Label label;
    label.init(&host, TextLayout(String("row"), font, 0), nullptr, false, nullptr, true);
    label.setCommand(WidgetEvent::Click, 1);
    label.penDown(1, 1);
    label.penUp(1, 1);
    EXPECT_TRUE(host.commands.empty()) << "not drawn focused: a tap only selects";
}

TEST_F(LabelTest, TextBoxTakesNoHeightWhileEmpty) {
    TextBox box;
    box.init(&host, String(), font, Label::AlignLeft, true);
    EXPECT_EQ(box.getHeight(), 0);
    box.setText(String("hello"));
    EXPECT_EQ(box.getHeight(), Line);
    EXPECT_EQ(host.resized, std::vector<int>{Line});
    EXPECT_EQ(host.invalidates, 1);
    EXPECT_EQ(box.getText(), String("hello"));
    box.setText(String("world"));
    EXPECT_EQ(host.resized.size(), 1u) << "same height: no resize report";
    EXPECT_EQ(host.invalidates, 2);
}

// A focused bordered box draws a dashed frame on its outer pixels: its text
// keeps clear of it on both sides, in the layout and on screen.
TEST(TextBoxFrame, TextKeepsClearOfTheFrame) {
    FakeHost host;
    {
        FixedWidthMetrics metrics;
        TextBox bordered;
        bordered.init(&host, String("aaaaaaaaaa"), Font(), Label::AlignLeft, true);
        // Ten units need 60 pixels: a gap on each side leaves 58 of 62,
        // a gap on one side only would leave 60.
        bordered.setSize(62, 0);
        EXPECT_EQ(bordered.layout().lineCount(), 2) << "ten units need 60 pixels, 58 are free";
        TextBox plain;
        plain.initWithHostFont(&host, String("aaaaaaaaaa"), Label::AlignLeft, false);
        plain.setSize(60, 0);
        EXPECT_EQ(plain.layout().lineCount(), 1) << "no frame, no gap";
    }
    // The text pushed against each side in turn: the column inside the frame
    // on that side stays clear.
    struct Side {
        int align;
        int column;
        const char* name;
    };
    for (const Side& side :
         {Side{Label::AlignLeft, 1, "left"}, Side{Label::AlignRight, 158, "right"}}) {
        SCOPED_TRACE(side.name);
        TextBox box;
        box.init(&host, String("Wrong user name"), Font(), side.align, true);
        box.setSize(160, 0);
        const int height = box.getHeight();
        ASSERT_GT(height, 4);
        PaintBuffer buffer(160, height);
        buffer.fill(0xFFFFFF);
        Painter painter(buffer);
        Canvas canvas(painter, 0, 0, 160, height, Font());
        box.paint(canvas, true);
        painter.flush();
        int ink = 0;
        for (int y = 1; y < height - 1; ++y) {
            EXPECT_EQ(buffer.pixel(side.column, y), 0xFFFFFFu)
                << "the column inside the frame, row " << y;
            for (int x = 2; x < 158; ++x) {
                ink += buffer.pixel(x, y) != 0xFFFFFFu ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 0) << "the text was drawn";
    }
}

TEST_F(LabelTest, FormTitleCentresWhileItFitsAndIsNeverBelowEighteen) {
    host.width = 240;
    auto icon = BlankPicture(16, 16);
    FormTitle title;
    title.init(&host, String("Contacts"));
    EXPECT_EQ(title.getAlign(), Label::AlignCentre);
    EXPECT_EQ(title.getHeight(), FormTitle::MinHeight);
    title.setLeftIcon(icon.get());
    EXPECT_EQ(title.getAlign(), Label::AlignLeft) << "a left icon";
    title.setLeftIcon(nullptr);
    EXPECT_EQ(title.getAlign(), Label::AlignCentre);
    title.setAlign(Label::AlignLeft);
    title.setSize(240, 0);
    EXPECT_EQ(title.getAlign(), Label::AlignLeft) << "left stays left";
    title.setSize(10, 0);
    EXPECT_EQ(title.getAlign(), Label::AlignLeft);

    FormTitle narrow;
    narrow.init(&host, String("Contacts"));
    narrow.setSize(10, 0);
    EXPECT_EQ(narrow.getAlign(), Label::AlignLeft) << "too wide to centre";
    EXPECT_EQ(narrow.getHeight(), FormTitle::MinHeight);
    FormTitle empty;
    empty.init(&host, String());
    EXPECT_EQ(empty.getHeight(), FormTitle::MinHeight) << "also when the text is empty";
}

TEST_F(LabelTest, FormTitleIconTapsFireTheirEventsAndNoClick) {
    auto left = BlankPicture(16, 16);
    auto right = BlankPicture(16, 16);
    FormTitle title;
    title.init(&host, String("Chat"));
    title.setLeftIcon(left.get());
    title.setRightIcon(right.get());
    for (int event : {1, 9, 11, 19, 20}) {
        title.setCommand(event, event);
    }
    title.penDown(3, 3);
    title.penUp(3, 3);
    title.penDown(55, 3);
    title.penUp(55, 3);
    title.penDown(30, 3);
    EXPECT_EQ(host.commands, (std::vector<int>{19, 11, 20, 11}));
}

TEST_F(LabelTest, TitledTextShowsBoldNameThenTextInTwoLinesAtMost) {
    TitledText row;
    row.init(&host, nullptr, String("Ann"), String("a long notice that goes on and on"), 7, true);
    const TextLayout& layout = row.layout();
    EXPECT_EQ(layout.lineCount(), 2);
    EXPECT_EQ(layout.line(0).fragments[0].font.style(), Font::StyleBold);
    EXPECT_EQ(layout.text().substring(0, 6), String("Ann - "));
    EXPECT_EQ(row.getHeight(), 2 + 2 * Line + 2 + 4);
    EXPECT_EQ(row.getSerial(), 7);

    // Lines break between words, never inside one: 17 units a line here;
    // a text cut after the second line ends in an ellipsis, one that fits
    // in none.
    host.width = 120;
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"Hello, I am Ada, the demo contact. Write me anything",
         "Ada| - Hello, I am /Ada, the demo co\u2026"},
        {"Hello, I am Ada, the demo con", "Ada| - Hello, I am /Ada, the demo con"},
        {"Hello, I am Ada, the demo cont", "Ada| - Hello, I am /Ada, the demo co\u2026"},
    };
    for (const auto& c : cases) {
        TitledText greeting;
        greeting.init(&host, nullptr, String("Ada"), String(c.text), 8, false);
        EXPECT_EQ(LinesOf(greeting.layout()), c.lines) << c.text;
    }
}

TEST_F(LabelTest, IdLabelCarriesItsIdAndHiddenText) {
    IdLabel row;
    row.init(&host, 42, String("hidden"), TextLayout(String("shown"), font, 0), nullptr);
    EXPECT_EQ(row.getId(), 42);
    EXPECT_EQ(row.getText(), String("hidden"));
    EXPECT_EQ(row.layout().text(), String("shown"));
}

TEST_F(LabelTest, SetColorsRecoloursEveryFragment) {
    Label label;
    label.init(&host, TextLayout(String("one two three"), font, 0x111111), nullptr, true, nullptr,
               true);
    label.setColors(0x00FF00, 0xFF0000);
    for (const TextLine& line : label.layout().lines()) {
        for (const TextFragment& fragment : line.fragments) {
            EXPECT_EQ(fragment.selectedColour, 0x00FF00u);
            EXPECT_EQ(fragment.colour, 0xFF0000u);
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
