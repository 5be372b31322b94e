/*
 * Checks font sizes and text widths, colour shading, and what Canvas and the fill helpers leave in
 * a small in-memory PaintBuffer. Drawing goes through a Canvas on top of a Painter, and the pixels
 * are read only after the Painter has been flushed or has gone out of scope. Shapes are checked at
 * single pixels on both sides of an edge. Text is compared with a second buffer of the same size,
 * so no glyph shapes are written down here.
 */
#include <gtest/gtest.h>

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Image.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Painter.h"
#include "platform/gui/Picture.h"
#include "platform/gui/TextFont.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(Font, SizesFollowTheSystemFont) {
    struct Case {
        int system;
        FontSizes sizes;
    };
    // 14: 0.84 x 14 = 11.76 is below 13, so medium becomes 16 and large ceil(19.2).
    const Case cases[] = {
        {14, {13, 16, 20}}, {20, {16, 20, 24}}, {16, {13, 16, 20}}, {30, {25, 30, 36}}};
    for (const Case& c : cases) {
        // For a system size of 20, small is 0.84 x 20 = 16.8 cut to 16, medium stays 20 and large
        // is 1.2 x 20 = 24.
        FontSizes sizes = Font::sizesFor(c.system);
        EXPECT_EQ(sizes.small, c.sizes.small) << c.system;
        EXPECT_EQ(sizes.medium, c.sizes.medium) << c.system;
        EXPECT_EQ(sizes.large, c.sizes.large) << c.system;
    }
}

TEST(Font, StylesAreExclusiveAndSizesSymbolic) {
    EXPECT_EQ(Font(Font::SizeSmall).height(), 13);
    EXPECT_EQ(Font().height(), 16);
    EXPECT_EQ(Font(Font::SizeLarge).height(), 20);
    EXPECT_EQ(Font(5).height(), 13) << "an unknown size is small";
    EXPECT_TRUE(Font(0, Font::StyleBold, 0).textFont().request().bold);
    EXPECT_TRUE(Font(0, Font::StyleItalic, 0).textFont().request().italic);
    EXPECT_TRUE(Font(0, Font::StyleUnderlined, 0).textFont().request().underline);
    // Styles are alternatives, not flags to combine: bold with italic matches neither and gives a
    // plain font.
    FontRequest both = Font(0, Font::StyleBold | Font::StyleItalic, 0).textFont().request();
    EXPECT_FALSE(both.bold || both.italic || both.underline);
    EXPECT_EQ(Font(0, 1, 8), Font(0, 1, 8));
    EXPECT_FALSE(Font(0, 1, 8) == Font(0, 1, 16));
    // The same (style, size) is the same cached font.
    EXPECT_EQ(&Font(Font::SizeLarge).textFont(), &Font(0, 0, Font::SizeLarge).textFont());

    Font font;
    String text("Zelvorant");
    EXPECT_GT(font.stringWidth(text), 0);
    EXPECT_EQ(font.substringWidth(text, 0, 9), font.stringWidth(text));
    // Index 4 is the "o", and a length of 100 is cut to the five characters left.
    EXPECT_EQ(font.substringWidth(text, 4, 100), font.stringWidth(String("orant")));
    // Start -3 with length 2 covers only positions -3 and -2, both before the text, so the width
    // is 0.
    EXPECT_EQ(font.substringWidth(text, -3, 2), 0);
    EXPECT_GT(font.ascent(), 0);
    EXPECT_LT(font.ascent(), font.height());
}

TEST(Canvas, ShadeColorClampsEachChannel) {
    // 0xF0 + 32 is 272, which stops at 255 instead of carrying into the next channel.
    EXPECT_EQ(ShadeColor(0xF0F0F0, 32), 0xFFFFFFu);
    EXPECT_EQ(ShadeColor(0x101010, -32), 0x000000u);
    // Each channel is clamped alone: 0x10 becomes 0x20, 0xF0 stops at 0xFF and 0x20 becomes 0x30.
    EXPECT_EQ(ShadeColor(0x10F020, 16), 0x20FF30u);
}

class CanvasPaint : public testing::Test {
  protected:
    // The fills shade only with special effects, which start off.
    CanvasPaint() : buffer(60, 40) {
        buffer.fill(0xFFFFFF);
        SetSpecialEffects(true);
    }
    // The switch is global, so it is put back for the tests that run afterwards.
    ~CanvasPaint() override { SetSpecialEffects(false); }
    PaintBuffer buffer;
};

TEST_F(CanvasPaint, OutlinesCoverOneMorePixelThanFills) {
    Painter painter(buffer);
    Canvas canvas(painter, 0, 0, 60, 40, Font());
    canvas.setColor(0x5599FF);
    EXPECT_EQ(canvas.getColor(), 0x5599FFu);
    // The outline reaches x = 0 to 9, ten pixels for a width of 9, while the fill below covers x =
    // 20 to 28, exactly nine.
    canvas.drawRect(0, 0, 9, 9);
    canvas.setColor(0x00FF00);
    canvas.fillRect(20, 0, 9, 9);
    // The painter is still alive here, so the drawing has to be flushed before the pixels are
    // read.
    painter.flush();
    EXPECT_EQ(buffer.pixel(9, 9), 0x5599FFu);
    EXPECT_EQ(buffer.pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(buffer.pixel(28, 8), 0x00FF00u);
    EXPECT_EQ(buffer.pixel(29, 8), 0xFFFFFFu);
}

TEST_F(CanvasPaint, TranslationAndClip) {
    Painter painter(buffer);
    Canvas canvas(painter, 0, 0, 60, 40, Font());
    canvas.translate(10, 5);
    // The clip is given in translated coordinates and covers buffer pixels x 10 to 14 and y 5 to
    // 9.
    canvas.setClip(0, 0, 5, 5);
    EXPECT_EQ(canvas.getTranslateX(), 10);
    EXPECT_EQ(canvas.getClipX(), 0);
    // Moving the origin to x = 12 leaves the clip where it was on the buffer, so its left edge now
    // reads 10 - 12 = -2.
    canvas.translate(2, 0);
    EXPECT_EQ(canvas.getClipX(), -2);
    EXPECT_EQ(canvas.getClipWidth(), 5);
    canvas.setColor(0);
    canvas.fillRect(-2, 0, 30, 30);
    painter.flush();
    EXPECT_EQ(buffer.pixel(10, 5), 0u);
    EXPECT_EQ(buffer.pixel(14, 9), 0u);
    EXPECT_EQ(buffer.pixel(15, 9), 0xFFFFFFu) << "outside the clip";
}

TEST_F(CanvasPaint, GradientRowsRiseTowardsTheMiddle) {
    Painter painter(buffer);
    Canvas canvas(painter, 0, 0, 60, 40, Font());
    FillGradient(canvas, 0, 0, 4, 10, 0x404040, 50, 0);
    FillGradient(canvas, 10, 0, 4, 1, 0x404040, 50, 0);
    // maxStep 2 over half 5 rows limits the change to 10.
    FillGradient(canvas, 20, 0, 4, 10, 0x404040, 50, 2);
    painter.flush();
    // The change grows by 50 / 5 = 10 a row up to the full 50 in row 5, then falls again: row 3
    // and row 7 both get 30.
    const int deltas[] = {0, 10, 20, 30, 40, 50, 40, 30, 20, 10};
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(buffer.pixel(1, row), ShadeColor(0x404040, deltas[row])) << row;
        // With the limit of 10 each change is a fifth as large: row 3 gets 6 instead of 30.
        EXPECT_EQ(buffer.pixel(21, row), ShadeColor(0x404040, deltas[row] / 5)) << row;
    }
    EXPECT_EQ(buffer.pixel(11, 0), 0x404040u) << "one row is a solid fill";
}

TEST_F(CanvasPaint, NoiseIsTheSameOnEveryPaintAndSolidWithoutEffects) {
    // Each call has its own Painter, which is gone when the call returns, so the pixels can be
    // read without a flush.
    auto paintNoise = [this](int x) {
        Painter painter(buffer);
        Canvas canvas(painter, 0, 0, 60, 40, Font());
        FillNoise(canvas, x, 0, 4, 40, 0x808080, 16);
    };
    paintNoise(0);
    paintNoise(10);
    bool varies = false;
    for (int row = 0; row < 40; ++row) {
        // Columns 1 and 11 come from separate paints at different x, so the noise may depend on
        // neither.
        EXPECT_EQ(buffer.pixel(1, row), buffer.pixel(11, row));
        uint32_t red = buffer.pixel(1, row) >> 16;
        // A range of 16 is centred on the colour: 0x80 may become 0x78 up to 0x87.
        EXPECT_GE(red, 0x80u - 8);
        EXPECT_LT(red, 0x80u + 8);
        // Without this check a plain solid fill would pass the range test too.
        varies = varies || buffer.pixel(1, row) != 0x808080;
    }
    EXPECT_TRUE(varies);
    SetSpecialEffects(false);
    paintNoise(20);
    EXPECT_EQ(buffer.pixel(21, 17), 0x808080u);
}

TEST_F(CanvasPaint, AnchorsPlaceTextAndPictures) {
    auto picture = Picture::blank(8, 6, 0x112233);
    Image image(picture->whiteMasked());
    Font font(Font::SizeLarge);
    String text("Hi");
    struct Case {
        int anchor;
        int left;  // where the box should start for a point at (30, 20)
        int top;
        int textTop;
    };
    // The picture is 8 x 6, so Right and Bottom give 30 - 8 = 22 and 20 - 6 = 14, and the centres
    // give 30 - 4 = 26 and 20 - 3 = 17. Baseline moves only text; the picture keeps its top at 20.
    const Case cases[] = {
        {Anchor::Left | Anchor::Top, 30, 20, 20},
        {Anchor::Right | Anchor::Bottom, 22, 14, 20 - font.height()},
        {Anchor::HCenter | Anchor::VCenter, 26, 17, 20},  // no VCenter for text
        {Anchor::HCenter | Anchor::Baseline, 26, 20, 20 - font.ascent()},
        {0, 30, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        buffer.fill(0xFFFFFF);
        {
            Painter painter(buffer);
            Canvas canvas(painter, 0, 0, 60, 40, font);
            canvas.drawImage(&image, 30, 20, c.anchor);
            canvas.drawImage(nullptr, 0, 0, 0);
        }
        // The first and last pixels of the box have the picture's colour and the pixels just
        // outside are white, which fixes both place and size.
        EXPECT_EQ(buffer.pixel(c.left, c.top), 0x112233u);
        EXPECT_EQ(buffer.pixel(c.left + 7, c.top + 5), 0x112233u);
        EXPECT_EQ(buffer.pixel(c.left - 1, c.top), 0xFFFFFFu);
        EXPECT_EQ(buffer.pixel(c.left + 8, c.top + 6), 0xFFFFFFu);

        PaintBuffer expected(60, 40);
        expected.fill(0xFFFFFF);
        {
            Painter painter(expected);
            // The Painter gets the left edge worked out here by hand, so the anchor arithmetic of
            // drawString is checked against it.
            painter.drawText(font.textFont(), text.units(),
                             (c.anchor & Anchor::HCenter) ? 30 - font.stringWidth(text) / 2
                             : (c.anchor & Anchor::Right) ? 30 - font.stringWidth(text)
                                                          : 30,
                             c.textTop);
        }
        // Clears the picture drawn above, which would otherwise spoil the comparison with the
        // text-only buffer.
        buffer.fill(0xFFFFFF);
        {
            Painter painter(buffer);
            Canvas canvas(painter, 0, 0, 60, 40, font);
            canvas.drawString(text, 30, 20, c.anchor);
        }
        EXPECT_EQ(buffer.data()[0], expected.data()[0]);
        EXPECT_TRUE(std::equal(buffer.data(), buffer.data() + 60 * 40, expected.data()));
    }
}

TEST_F(CanvasPaint, DrawSubstringDrawsThePart) {
    Font font;
    PaintBuffer expected(60, 40);
    expected.fill(0xFFFFFF);
    {
        Painter painter(expected);
        Canvas canvas(painter, 0, 0, 60, 40, font);
        canvas.drawString(String("lvo"), 2, 2, Anchor::Top | Anchor::Left);
    }
    {
        Painter painter(buffer);
        Canvas canvas(painter, 0, 0, 60, 40, font);
        // Start 2 and length 3 pick "lvo" out of "Zelvorant".
        canvas.drawSubstring(String("Zelvorant"), 2, 3, 2, 2, Anchor::Top | Anchor::Left);
        // Start 20 lies past the nine characters and must draw nothing; it uses the same position,
        // so a stray glyph could show up in the comparison.
        canvas.drawSubstring(String("Zelvorant"), 20, 3, 2, 2, Anchor::Top | Anchor::Left);
    }
    EXPECT_TRUE(std::equal(buffer.data(), buffer.data() + 60 * 40, expected.data()));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
