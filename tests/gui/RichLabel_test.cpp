/*
 * Drives a rich text label through a fake host and a paint buffer, checking its collapsing, its
 * links and the events it reports. The fixture paints the label and taps it as a panel would, and
 * the host records commands, height changes and redraw requests. Order matters in the link tests:
 * a label knows where its links are only after a paint, and whether that paint was focused decides
 * if a tap may follow a link.
 */
#include <gtest/gtest.h>

#include "GuiFixture_support.h"
#include "WidgetFixture_support.h"
#include "gui/Canvas.h"
#include "gui/ImageTable.h"
#include "gui/RichLabel.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Painter.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Line = FixedWidthMetrics::Height;
// The top byte carries the link index plus one, which leaves 0 for plain text; the lower 24 bits
// are free for the selected colour.
constexpr uint32_t LinkTag = 1u << 24;  // link 0

class RichLabelTest : public testing::Test {
  protected:
    // The buffer takes its size from host, so host has to stay declared before buffer.
    RichLabelTest() : buffer(host.width, host.height) {}

    // Paints the label as its panel would.
    void paint(RichLabel& label, bool focused) {
        Painter painter(buffer);
        Canvas canvas(painter, 0, 0, buffer.width(), buffer.height(), Font());
        label.paint(canvas, focused);
    }
    void tap(RichLabel& label, int x, int y) {
        label.penDown(x, y);
        label.penUp(x, y);
    }
    // "see " then a 20-unit link, split over three 10-unit lines.
    void initLinked(RichLabel& label) {
        TextLayout layout({TextRun("see ", font, 0, 0),
                           TextRun("www.example.org/abcde", font, LinkTag | 0x0000FF, 0x0000FF)});
        label.init(&host, layout, true, 0, false);
        label.setLinks({String("http://www.example.org/abcde")});
        // Each event reports its own number as the command, so host.commands reads as a log of
        // events in the order they fired.
        for (int event : {1, 11, 22}) {
            label.setCommand(event, event);
        }
    }

    GuiFixture gui;
    FixedWidthMetrics metrics;
    FakeHost host;
    Font font;
    PaintBuffer buffer;
};

TEST_F(RichLabelTest, CollapsedMessageShowsItsLimitAndTheMorePicture) {
    TextLayout tenLines(String("0\n1\n2\n3\n4\n5\n6\n7\n8\n9"), font, 0);
    RichLabel label;
    label.init(&host, tenLines, true, 2, true);
    Image* more = GetImage(RichLabel::MoreImageId);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(label.lineCount(), 2);
    EXPECT_EQ(label.getRightIcon(), more);
    // The row must be tall enough for the picture too, so the taller of picture and two lines
    // counts.
    EXPECT_EQ(label.getHeight(), std::max(2 * Line, more->height()));

    label.setCollapsed(false);
    EXPECT_EQ(label.lineCount(), 10);
    EXPECT_EQ(label.getRightIcon(), nullptr);
    EXPECT_EQ(label.getHeight(), 10 * Line);
    EXPECT_EQ(host.resized.size(), 1u);
    // The host is told the change in height, not the new height.
    EXPECT_EQ(host.resized[0], 10 * Line - std::max(2 * Line, more->height()));
    label.setCollapsed(false);
    EXPECT_EQ(host.resized.size(), 1u) << "no change, no report";

    // Right-aligned text gets the picture on its left.
    label.setAlign(Label::AlignRight);
    label.setCollapsed(true);
    EXPECT_EQ(label.getLeftIcon(), more);
    EXPECT_EQ(label.getRightIcon(), nullptr);
}

TEST_F(RichLabelTest, NoPictureWhenTheTextFitsTheLimit) {
    RichLabel label;
    // Two lines against a limit of two: collapsed hides nothing, so there is nothing for the
    // picture to announce.
    label.init(&host, TextLayout(String("a\nb"), font, 0), true, 2, true);
    EXPECT_EQ(label.lineCount(), 2);
    EXPECT_EQ(label.getRightIcon(), nullptr);
}

TEST_F(RichLabelTest, ALinkSplitOverLinesIsHitOnEveryPart) {
    RichLabel label;
    initLinked(label);
    EXPECT_EQ(label.hitTest(30, 1), -1) << "never painted: no hit";
    paint(label, true);
    ASSERT_EQ(label.lineCount(), 3);
    EXPECT_EQ(label.hitTest(1, 1), -1) << "plain text";
    // The plain text takes up x 0 to 23 of the first line, so 30 lies on the link while 1 does
    // not. On the next two lines the link starts at the left edge.
    EXPECT_EQ(label.hitTest(30, 1), 0);
    EXPECT_EQ(label.hitTest(1, Line + 1), 0);
    EXPECT_EQ(label.hitTest(1, 2 * Line + 1), 0);

    tap(label, 5, Line + 5);
    EXPECT_EQ(label.getSelectedLink(), 0);
    // Event 11 comes first, then the click 1, and 22 follows only when a link was hit. The tests
    // below show which of them drop out.
    EXPECT_EQ(host.commands, (std::vector<int>{11, 1, 22}));
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(label.getLinks(), std::vector<String>{String("http://www.example.org/abcde")});
}

TEST_F(RichLabelTest, TapOnPlainTextClicksWithoutALink) {
    RichLabel label;
    initLinked(label);
    paint(label, true);
    tap(label, 2, 2);
    EXPECT_EQ(host.commands, (std::vector<int>{11, 1}));
    EXPECT_EQ(label.getSelectedLink(), -1);
}

TEST_F(RichLabelTest, LinksNeedTheSelectedLookAndAShownRow) {
    RichLabel label;
    initLinked(label);
    paint(label, false);
    // The same spot is tapped twice. Painted unfocused, the row gives only 11; painted focused but
    // refused by the host, it gives 11 and the click, but not the link's 22.
    tap(label, 30, 2);
    EXPECT_EQ(host.commands, std::vector<int>{11}) << "a row not drawn selected";
    host.commands.clear();
    paint(label, true);
    host.canShow = false;
    tap(label, 30, 2);
    EXPECT_EQ(host.commands, (std::vector<int>{11, 1})) << "the panel refused the row";
}

TEST_F(RichLabelTest, PressedLinkIsHighlightedUnderItsText) {
    RichLabel label;
    initLinked(label);
    paint(label, true);
    int before = host.invalidates;
    label.penDown(1, Line + 1);
    EXPECT_EQ(host.invalidates, before + 1);
    // The pen only asks for a redraw; the highlight reaches the buffer with this second paint.
    paint(label, true);
    auto yellowIn = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                count += buffer.pixel(x, y) == RichLabel::PressedLinkColor ? 1 : 0;
            }
        }
        return count;
    };
    // A lower bound rather than an exact count, because the glyphs are drawn over the highlight
    // and cover part of it.
    EXPECT_GT(yellowIn(0, Line, 60, 2 * Line), 100) << "the link's second line";
    EXPECT_EQ(yellowIn(0, 0, 24, Line), 0) << "not the plain text before it";
    label.penUp(1, Line + 1);
    EXPECT_EQ(host.invalidates, before + 2) << "the highlight goes with the pen";
}

TEST_F(RichLabelTest, WithoutLinksNothingIsActivated) {
    RichLabel label;
    // The run is tagged as link 0, but setLinks is never called, so the tag points at nothing.
    TextLayout layout({TextRun("www.example.org", font, LinkTag, 0)});
    label.init(&host, layout, true, 0, false);
    label.setCommand(22, 22);
    paint(label, true);
    label.penDown(1, 1);
    // Painted while the pen is down, so a highlight would be in the buffer. There is no later
    // paint, and the last check still sees this state.
    paint(label, true);
    label.penUp(1, 1);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_FALSE(label.hasLinks());
    EXPECT_NE(buffer.pixel(1, 1), RichLabel::PressedLinkColor);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
