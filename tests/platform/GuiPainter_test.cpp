/*
 * Checks drawing by its effect on pixels: each drawing starts on a white buffer with a red pen,
 * and the box and count of the pixels that are no longer white are compared with numbers worked
 * out by hand. The fixture owns the buffer; its helper wipes it, lends a painter to the test's
 * lambda and measures the result. The last drawing stays in the buffer, so tests then read single
 * pixels for the shape and colour that a box cannot show. Those reads must come before the next
 * drawing, which wipes them.
 */
#include <gtest/gtest.h>

#include "GuiTest_support.h"
#include "platform/gui/Painter.h"
#include "platform/gui/Picture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Red = 0xFF0000;

class GuiPainter : public testing::Test {
  protected:
    PaintBuffer buffer{40, 30};

    // Runs the drawing on a fresh white buffer and gives back what changed.
    template <typename Draw>
    PixelBox drawn(Draw draw) {
        buffer.fill(White);
        {
            // The inner scope ends the painter before the buffer is measured. A new painter for
            // each call also gives every lambda its own clip, translation and dash settings.
            Painter painter(buffer);
            painter.setColor(Red);
            draw(painter);
        }
        return drawnBox(buffer, White);
    }
};

// A copy, made or assigned, holds the pixels of its source and its size,
// and keeps them when the source is drawn on or resized after.
TEST_F(GuiPainter, CopiesHoldTheirOwnPixels) {
    drawn([](Painter& painter) { painter.fillRect(3, 4, 5, 6); });
    PaintBuffer made(buffer);
    // Starts at another size, so the assignment has to bring over the dimensions as well as the
    // pixels.
    PaintBuffer assigned(1, 1);
    assigned = buffer;
    // Wiping and shrinking the source comes after both copies are made: a copy that shared its
    // storage would now show white or measure 10x10.
    buffer.fill(White);
    buffer.resize(10, 10);
    for (const PaintBuffer* copy : {&made, &assigned}) {
        EXPECT_EQ(copy->width(), 40);
        EXPECT_EQ(copy->height(), 30);
        const PixelBox box = drawnBox(*copy, White);
        EXPECT_EQ(box.left, 3);
        EXPECT_EQ(box.top, 4);
        EXPECT_EQ(box.count, 30);
        EXPECT_EQ(copy->pixel(3, 4), Red);
    }
}

TEST_F(GuiPainter, LinesCoverExactlyTheirPixelsBothEndsIncluded) {
    struct Case {
        int x1, y1, x2, y2;
        // The right and bottom edges are inclusive: x from 2 to 7 is 6 pixels.
        int left, top, right, bottom, count;
    };
    const Case cases[] = {
        {2, 3, 7, 3, 2, 3, 7, 3, 6},     // horizontal
        {7, 3, 2, 3, 2, 3, 7, 3, 6},     // drawn backwards
        {5, 1, 5, 10, 5, 1, 5, 10, 10},  // vertical
        {0, 0, 4, 4, 0, 0, 4, 4, 5},     // diagonal: one pixel per step
        {1, 1, 9, 5, 1, 1, 9, 5, 9},     // shallow: one pixel per column
        {3, 3, 3, 3, 3, 3, 3, 3, 1},     // a point
    };
    for (const Case& c : cases) {
        PixelBox box = drawn([&](Painter& p) { p.drawLine(c.x1, c.y1, c.x2, c.y2); });
        EXPECT_EQ(box.left, c.left) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.right, c.right);
        EXPECT_EQ(box.bottom, c.bottom);
        EXPECT_EQ(box.count, c.count);
    }
    // Drawn again because the table's last case left only a point in the buffer. The box and count
    // of 5 would also fit pixels off the diagonal.
    drawn([](Painter& p) { p.drawLine(0, 0, 4, 4); });
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(buffer.pixel(i, i), Red);
    }
}

TEST_F(GuiPainter, RectOutlineIsOneLargerFillIsExact) {
    PixelBox outline = drawn([](Painter& p) { p.drawRect(0, 0, 9, 9); });
    EXPECT_EQ(outline.width(), 10);
    EXPECT_EQ(outline.height(), 10);
    // Four sides of 10 pixels share 4 corners: 4 * 10 - 4 = 36.
    EXPECT_EQ(outline.count, 36);
    EXPECT_EQ(buffer.pixel(9, 9), Red);
    EXPECT_EQ(buffer.pixel(1, 1), White);

    PixelBox fill = drawn([](Painter& p) { p.fillRect(2, 2, 3, 4); });
    EXPECT_EQ(fill.left, 2);
    EXPECT_EQ(fill.top, 2);
    EXPECT_EQ(fill.width(), 3);
    EXPECT_EQ(fill.height(), 4);
    EXPECT_EQ(fill.count, 12);

    EXPECT_TRUE(drawn([](Painter& p) { p.fillRect(2, 2, 0, 4); }).empty());
    EXPECT_TRUE(drawn([](Painter& p) { p.drawRect(2, 2, -1, 4); }).empty());
}

TEST_F(GuiPainter, ClipCutsEverything) {
    PixelBox box = drawn([](Painter& p) {
        p.setClip(3, 4, 5, 6);
        p.fillRect(0, 0, 40, 30);
        // Row 20 lies below the clip's rows 4 to 9, so the line must add nothing to the 5 * 6 = 30
        // pixels of the fill.
        p.drawLine(0, 20, 39, 20);
    });
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 4);
    EXPECT_EQ(box.width(), 5);
    EXPECT_EQ(box.height(), 6);
    EXPECT_EQ(box.count, 30);

    // A later clip replaces the earlier one rather than narrowing it.
    box = drawn([](Painter& p) {
        p.setClip(0, 0, 2, 2);
        p.setClip(10, 10, 2, 2);
        p.fillRect(0, 0, 40, 30);
    });
    EXPECT_EQ(box.left, 10);
    // The two clips do not overlap, so narrowing would have left no pixels at all.
    EXPECT_EQ(box.count, 4);
}

TEST_F(GuiPainter, TranslationMovesDrawingAndClip) {
    PixelBox box = drawn([](Painter& p) {
        p.translate(10, 20);
        p.translate(1, 1);
        EXPECT_EQ(p.translateX(), 11);
        EXPECT_EQ(p.translateY(), 21);
        // Given in translated coordinates, so it lands at (11, 21) on the buffer.
        p.setClip(0, 0, 3, 3);
        EXPECT_EQ(p.clipX(), 0);
        p.translate(-11, -21);
        EXPECT_EQ(p.clipX(), 11);  // the clip stays where it was put on the buffer
        EXPECT_EQ(p.clipY(), 21);
        EXPECT_EQ(p.clipWidth(), 3);
        p.fillRect(0, 0, 40, 30);
    });
    EXPECT_EQ(box.left, 11);
    EXPECT_EQ(box.top, 21);
    EXPECT_EQ(box.count, 9);
}

TEST_F(GuiPainter, ColoursAndDashes) {
    drawn([](Painter& p) {
        p.setColor(0x5599FF);
        EXPECT_EQ(p.color(), 0x5599FFu);
        p.fillRect(0, 0, 1, 1);
        p.setColor(0x12345678);  // only the low three bytes count
        p.fillRect(1, 0, 1, 1);
    });
    EXPECT_EQ(buffer.pixel(0, 0), 0x5599FFu);
    EXPECT_EQ(buffer.pixel(1, 0), 0x345678u);

    PixelBox dashed = drawn([](Painter& p) {
        p.setDashed(true);
        p.drawLine(0, 0, 29, 0);
    });
    EXPECT_EQ(dashed.left, 0);
    // A solid line would be 30 pixels; the loose bounds demand gaps without fixing the dash
    // pattern.
    EXPECT_GT(dashed.count, 10);
    EXPECT_LT(dashed.count, 30);
}

TEST_F(GuiPainter, RoundRectsLeaveTheirCornersOpen) {
    PixelBox fill = drawn([](Painter& p) { p.fillRoundRect(5, 5, 20, 16, 8); });
    EXPECT_EQ(fill.left, 5);
    EXPECT_EQ(fill.top, 5);
    EXPECT_EQ(fill.width(), 20);
    EXPECT_EQ(fill.height(), 16);
    EXPECT_EQ(buffer.pixel(5, 5), White);
    EXPECT_EQ(buffer.pixel(15, 13), Red);
    EXPECT_EQ(buffer.pixel(15, 5), Red);

    PixelBox outline = drawn([](Painter& p) { p.drawRoundRect(5, 5, 20, 16, 8); });
    EXPECT_EQ(outline.left, 5);
    EXPECT_EQ(outline.top, 5);
    EXPECT_EQ(outline.width(), 21);
    EXPECT_EQ(outline.height(), 17);
    EXPECT_EQ(buffer.pixel(5, 5), White);
    EXPECT_EQ(buffer.pixel(15, 5), Red);
    // The outline reaches x = 5 + 20 = 25, one column past the last one of the fill of the same
    // size.
    EXPECT_EQ(buffer.pixel(25, 13), Red);
    EXPECT_EQ(buffer.pixel(15, 13), White);
}

TEST_F(GuiPainter, PicturesDrawThroughTheirAlpha) {
    // A 4x4 picture: blue left half, transparent right half.
    auto picture = Picture::blank(4, 4, 0x0000FF);
    auto hole = Picture::blank(2, 4, 0xFFFFFF)->whiteMasked();
    ASSERT_TRUE(picture && hole);
    // The blit must replace the blue with transparent pixels; blending them over it would leave
    // the right half blue.
    picture->blit(*hole, 0, 0, 2, 4, 2, 0);

    PixelBox box = drawn([&](Painter& p) {
        p.fillRect(0, 0, 40, 30);
        p.translate(1, 1);
        // Translation and position add up to (3, 3), so blue covers columns 3 and 4, the
        // transparent half 5 and 6, and column 7 is already outside.
        p.drawPicture(*picture, 2, 2);
    });
    EXPECT_EQ(buffer.pixel(3, 3), 0x0000FFu);
    EXPECT_EQ(buffer.pixel(4, 6), 0x0000FFu);
    EXPECT_EQ(buffer.pixel(5, 3), Red);  // the transparent half shows the background
    EXPECT_EQ(buffer.pixel(7, 3), Red);

    // Stretched to 16 columns, the blue half takes 8 of them, 10 to 17. Only these differ from the
    // white background, hence a box about 8 wide.
    box = drawn([&](Painter& p) { p.drawPicture(*picture, 10, 10, 16, 8); });
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.height(), 8);
    // Smoothing may blend a pixel or two across the edge of the transparent half.
    EXPECT_GE(box.width(), 8);
    EXPECT_LE(box.width(), 10);
    EXPECT_EQ(buffer.pixel(12, 12), 0x0000FFu);
    EXPECT_EQ(buffer.pixel(24, 12), White);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
