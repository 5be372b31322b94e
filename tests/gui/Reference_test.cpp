/*
 * Tests the pixel comparison and its pass limit on small pictures made in memory, without a window
 * or files. One test changes a single pixel of a grey picture and checks the counts, the recorded
 * example and the difference picture. The other sets the counts by hand to probe both sides of the
 * allowed share, then checks that a different size fails.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Reference_support.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Picture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A middle value in each channel, so the cases can add or subtract 8 or 9 without carrying into a
// neighbouring channel.
constexpr uint32_t Grey = 0x808080;

// A grey picture with one pixel changed at (3, 2).
std::unique_ptr<Picture> GreyWith(int width, int height, uint32_t changed) {
    // The picture must be at least 4 wide and 3 high for the changed pixel to fall inside it.
    auto picture = Picture::blank(width, height, Grey);
    auto dot = Picture::blank(1, 1, changed);
    picture->blit(*dot, 0, 0, 1, 1, 3, 2);
    return picture;
}

TEST(ReferenceComparison, CountsPixelsOffByMoreThanTheTolerance) {
    struct Case {
        const char* what;
        uint32_t changed;
        long long off;
        uint32_t mapped;  // the difference picture at the changed pixel
    };
    // A gap of exactly 8 still passes and 9 does not: blue 0x88 maps to yellow, blue 0x89 to red.
    // Unchanged grey fades to 191 + 128 / 4 = 0xDF.
    const Case cases[] = {
        {"the same", Grey, 0, 0xDFDFDF},
        {"blue within the tolerance", Grey + ChannelTolerance, 0, 0xFFD000},
        {"green within the tolerance", Grey - (ChannelTolerance << 8), 0, 0xFFD000},
        {"blue just beyond", Grey + ChannelTolerance + 1, 1, 0xFF0000},
        {"red just beyond", Grey - ((ChannelTolerance + 1) << 16), 1, 0xFF0000},
        {"black", 0x000000, 1, 0xFF0000},
    };
    auto reference = Picture::blank(8, 6, Grey);
    for (const Case& c : cases) {
        // Starts at 1x1 on purpose: the reads at (3, 2) below depend on ComparePictures resizing
        // it to 8x6.
        PaintBuffer map(1, 1);
        PictureDifference difference =
            ComparePictures(*GreyWith(8, 6, c.changed), *reference, &map);
        EXPECT_TRUE(difference.sameSize) << c.what;
        EXPECT_EQ(difference.total, 48) << c.what;
        EXPECT_EQ(difference.off, c.off) << c.what;
        EXPECT_EQ(map.pixel(3, 2), c.mapped) << c.what;
        EXPECT_EQ(map.pixel(0, 0), 0xDFDFDFu) << c.what << ": the rest is the reference, faded";
        if (c.off > 0) {
            EXPECT_EQ(difference.firstX, 3) << c.what;
            EXPECT_EQ(difference.firstY, 2) << c.what;
            EXPECT_EQ(difference.expected, Grey) << c.what;
            EXPECT_EQ(difference.actual, c.changed) << c.what;
        }
    }
}

TEST(ReferenceComparison, PassesUpToTheShareOfPixelsOff) {
    PictureDifference difference;
    difference.sameSize = true;
    difference.total = 240 * 320;
    difference.off = 15;  // 0.02 % of 76800 is 15.36
    EXPECT_TRUE(WithinTolerance(difference));
    difference.off = 16;
    EXPECT_FALSE(WithinTolerance(difference));
    difference.off = 0;
    difference.sameSize = false;
    EXPECT_FALSE(WithinTolerance(difference)) << "a picture of another size never passes";
    // Both pictures have 48 pixels, so comparing the pixel count instead of width and height would
    // miss the difference.
    EXPECT_FALSE(
        ComparePictures(*Picture::blank(8, 6, Grey), *Picture::blank(6, 8, Grey)).sameSize);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
