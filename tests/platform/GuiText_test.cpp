#include <gtest/gtest.h>

#include <glib.h>

#include "GuiTest_support.h"
#include "platform/gui/Painter.h"
#include "platform/gui/Picture.h"
#include "platform/gui/TextConvert.h"
#include "platform/gui/TextFont.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t White = 0xFFFFFF;

// The three sizes a handheld's toolkit asks for (small, medium, large).
constexpr int Sizes[] = {13, 16, 20};

TEST(GuiTextFont, MetricsFollowTheCellHeight) {
    int previousWidth = 0;
    for (int size : Sizes) {
        TextFont font(FontRequest{size});
        EXPECT_EQ(font.height(), size);
        EXPECT_GT(font.ascent(), size / 2);
        EXPECT_LT(font.ascent(), size);
        int width = font.textWidth(u"Hello world");
        EXPECT_GT(width, previousWidth) << size;
        previousWidth = width;
        EXPECT_EQ(font.textWidth(u""), 0);
        // Widths add up: measuring pieces gives the whole, give or take rounding.
        EXPECT_NEAR(font.textWidth(u"Hello ") + font.textWidth(u"world"), width, 2);
    }
    TextFont plain(FontRequest{16});
    TextFont bold(FontRequest{16, true});
    EXPECT_GT(bold.textWidth(u"Hello world"), plain.textWidth(u"Hello world"));
    EXPECT_EQ(TextFont(FontRequest{0}).height(), 1);
}

TEST(GuiTextFont, OddInputIsMeasuredNotRefused) {
    TextFont font(FontRequest{16});
    EXPECT_GT(font.textWidth(std::u16string(u"a\0b", 3)), font.textWidth(u"ab"));
    EXPECT_GT(font.textWidth(std::u16string(1, u'\xD800')), 0);  // a lone surrogate
}

// Draws the text on a white buffer and gives the box of its pixels.
PixelBox drawnText(PaintBuffer& buffer, const TextFont& font, std::u16string_view text, int x,
                   int y, bool rightToLeft) {
    buffer.fill(White);
    {
        Painter painter(buffer);
        painter.setColor(0x000080);
        painter.drawText(font, text, x, y, rightToLeft);
    }
    return drawnBox(buffer, White);
}

TEST(GuiPainterText, StaysInsideItsMeasuredCellInBothDirections) {
    PaintBuffer buffer(200, 60);
    const std::u16string texts[] = {u"Hxg Hello", u"\u05e9\u05dc\u05d5\u05dd abc",
                                    u"abc \u0645\u0631\u062d\u0628\u0627"};
    for (int size : Sizes) {
        TextFont font(FontRequest{size});
        for (const std::u16string& text : texts) {
            for (bool rtl : {false, true}) {
                PixelBox box = drawnText(buffer, font, text, 10, 20, rtl);
                SCOPED_TRACE(testing::Message() << "size " << size << " rtl " << rtl);
                ASSERT_FALSE(box.empty());
                EXPECT_GE(box.left, 10 - 1);
                EXPECT_LE(box.left, 10 + 3);
                EXPECT_LE(box.right, 10 + font.textWidth(text) + 1);
                EXPECT_GE(box.top, 20);
                EXPECT_LE(box.bottom, 20 + font.height());
                // Something reaches down from the cap height to the baseline.
                EXPECT_LE(box.top, 20 + font.height() - font.ascent() + 2);
                EXPECT_GE(box.bottom, 20 + font.ascent() - 1);
            }
        }
    }
}

TEST(GuiPainterText, RightToLeftReordersMixedText) {
    PaintBuffer ltr(200, 40);
    PaintBuffer rtl(200, 40);
    TextFont font(FontRequest{16});
    std::u16string text = u"abc \u05e9\u05dc\u05d5\u05dd";
    PixelBox leftToRight = drawnText(ltr, font, text, 5, 5, false);
    PixelBox rightToLeft = drawnText(rtl, font, text, 5, 5, true);
    EXPECT_NEAR(leftToRight.width(), rightToLeft.width(), 2);
    // Latin first on the left in one, the Hebrew word first on the left in the other.
    EXPECT_NE(std::vector<uint32_t>(ltr.data(), ltr.data() + 200 * 40),
              std::vector<uint32_t>(rtl.data(), rtl.data() + 200 * 40));
    // A text of one direction only looks the same either way.
    PixelBox plain = drawnText(ltr, font, u"Hello", 5, 5, false);
    PixelBox plainRtl = drawnText(rtl, font, u"Hello", 5, 5, true);
    EXPECT_EQ(plain.left, plainRtl.left);
    EXPECT_EQ(plain.right, plainRtl.right);
}

// A font keeps the texts it laid out and drops them when it holds many: a
// text drawn again, after as many others as fill the font's store twice
// over, draws and measures as the first time, and so does a long one.
TEST(GuiPainterText, TextDrawnAgainLooksTheSame) {
    // A layout freed while the font still holds it shows as the object
    // library's complaint: made fatal here.
    const GLogLevelFlags fatal = g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
    TextFont font(FontRequest{16});
    const std::u16string longText(100, u'w');
    for (const std::u16string& text : {std::u16string(u"Menu"), longText}) {
        PaintBuffer first(200, 40);
        PaintBuffer again(200, 40);
        const int width = font.textWidth(text);
        drawnText(first, font, text, 5, 5, false);
        for (int i = 0; i < 1200; ++i) {
            font.textWidth(u"row " + TextConvert::fromUtf8Bytes(std::to_string(i)));
        }
        drawnText(again, font, text, 5, 5, false);
        drawnText(again, font, text, 5, 5, false);
        EXPECT_EQ(font.textWidth(text), width);
        EXPECT_EQ(std::vector<uint32_t>(first.data(), first.data() + 200 * 40),
                  std::vector<uint32_t>(again.data(), again.data() + 200 * 40));
    }
    g_log_set_always_fatal(fatal);
}

// Pixels whose channels differ: colour, not the grey of antialiased text in
// a grey pen.
int colouredPixels(const PaintBuffer& buffer) {
    int count = 0;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            uint32_t p = buffer.pixel(x, y);
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            count += std::max({r, g, b}) - std::min({r, g, b}) > 16 ? 1 : 0;
        }
    }
    return count;
}

TEST(GuiPainterText, EmojiComeFromTheColourFontAndLettersStayDejaVu) {
    PaintBuffer buffer(120, 40);
    TextFont font(FontRequest{16});
    // Thumbs up, a bicycle, a thumb with a skin tone: colour pictures, not
    // boxes of hexadecimal digits in the pen's grey.
    for (std::u16string text : {u"\U0001F44D", u"\U0001F6B2", u"\U0001F44D\U0001F3FD"}) {
        buffer.fill(White);
        {
            Painter painter(buffer);
            painter.setColor(0x404040);
            painter.drawText(font, text, 10, 10);
        }
        EXPECT_GT(colouredPixels(buffer), 20) << TextConvert::toUtf8Bytes(text);
        EXPECT_GT(font.textWidth(text), 8);
        EXPECT_LT(font.textWidth(text), 2 * font.height()) << "one picture, not two";
    }
    // Letters still come from DejaVu first: its metrics and advances, as
    // measured with DejaVu alone.
    const struct {
        FontRequest request;
        int ascent;
        int width;
    } letters[] = {
        {{13}, 10, 55},       {{13, true}, 10, 62}, {{16}, 12, 76},
        {{16, true}, 12, 87}, {{20}, 16, 95},       {{20, true}, 16, 106},
    };
    for (const auto& c : letters) {
        TextFont measured(c.request);
        EXPECT_EQ(measured.ascent(), c.ascent) << c.request.pixelHeight;
        EXPECT_EQ(measured.textWidth(u"Hello world"), c.width) << c.request.pixelHeight;
    }
}

TEST(GuiPainterText, UnderlineDrawsARowAcrossTheText) {
    PaintBuffer buffer(200, 40);
    TextFont font(FontRequest{16, false, false, true});
    drawnText(buffer, font, u"under line", 10, 10, false);
    int width = font.textWidth(u"under line");
    int longest = 0;
    for (int y = 10 + font.ascent(); y < 10 + font.height(); ++y) {
        int run = 0;
        for (int x = 10; x < 10 + width; ++x) {
            run += buffer.pixel(x, y) != White ? 1 : 0;
        }
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, width * 9 / 10);
}

TEST(GuiPainterText, ClipAndTranslationApplyToText) {
    PaintBuffer buffer(200, 40);
    TextFont font(FontRequest{20});
    buffer.fill(White);
    {
        Painter painter(buffer);
        painter.translate(30, 5);
        painter.setClip(0, 0, 10, 40);
        painter.drawText(font, u"WWWWWW", 0, 0);
    }
    PixelBox box = drawnBox(buffer, White);
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.left, 30);
    EXPECT_LE(box.right, 39);
    EXPECT_GE(box.top, 5);
}

// A sample screen; ZEL_KEEP_SCREENSHOT names a file to keep it in for a person
// to look at. The screenshot must read back opaque and pixel for pixel.
TEST(GuiPainterText, ScreenshotReadsBackOpaqueAsDrawn) {
    PaintBuffer buffer(240, 320);
    TextFont small(FontRequest{13});
    TextFont medium(FontRequest{16, true});
    TextFont large(FontRequest{20, false, true});
    {
        Painter p(buffer);
        p.setColor(0x203080);
        p.fillRect(0, 0, 240, 24);
        p.setColor(0xFFFFFF);
        p.drawText(medium, u"Zelvorant", 6, 4);
        p.setColor(0x000000);
        p.drawText(small, u"Small text 13 px", 6, 32);
        p.drawText(medium, u"Medium bold 16 px", 6, 50);
        p.drawText(large, u"Large italic 20 px", 6, 72);
        p.drawText(medium, u"\u05e9\u05dc\u05d5\u05dd world", 6, 100, true);
        p.setColor(0xC00000);
        p.drawRect(4, 130, 100, 40);
        p.setDashed(true);
        p.drawRoundRect(120, 130, 100, 40, 12);
        p.setDashed(false);
        p.setColor(0x00A000);
        p.fillRoundRect(10, 180, 80, 30, 10);
        p.drawLine(120, 180, 220, 210);
    }
    TempFolder folder;
    std::string path = folder.file("screen.png");
    ASSERT_TRUE(buffer.savePng(path));
    auto back = Picture::load(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 240);
    ASSERT_EQ(back->height(), 320);
    int mismatches = 0;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            mismatches += back->pixel(x, y) != (0xFF000000 | buffer.pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    if (const char* keep = std::getenv("ZEL_KEEP_SCREENSHOT")) {
        buffer.savePng(keep);
    }
    ASSERT_FALSE(buffer.savePng(folder.file("missing/screen.png")));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
