#pragma once

#include <gtest/gtest.h>

#include <string>

class HeadlessWindow;
class Picture;
class PaintBuffer;
class SmileySource;

// Screens are compared with the reference pictures in tests/reference/, one
// PNG per state and window size ("<name>-<width>x<height>.png"). A pixel is
// off when one of its channels differs by more than ChannelTolerance; a
// screen matches while at most OffShare of its pixels are off (font
// rasterisers differ by a shade at glyph edges, never by whole strokes). The
// share is kept below what one changed letter puts off (about 50 pixels at
// 240x320), so a wrong word or a cut descender never passes.
constexpr int ChannelTolerance = 8;
constexpr double OffShare = 0.0002;

// How two pictures differ: pixels off, and the first pixel off as an example.
struct PictureDifference {
    bool sameSize = false;
    long long off = 0;
    long long total = 0;
    int firstX = -1;
    int firstY = -1;
    uint32_t expected = 0;  // 0xRRGGBB of the reference at the first pixel off
    uint32_t actual = 0;
};

// Compares actual with reference pixel by pixel. When map is given (and the
// sizes agree) it becomes the difference picture: pixels off in red, pixels
// that differ within the tolerance in yellow, the rest the reference faded.
PictureDifference ComparePictures(const Picture& actual, const Picture& reference,
                                  PaintBuffer* map = nullptr);
// Whether a difference is small enough to pass.
bool WithinTolerance(const PictureDifference& difference);

// The whole window (with its soft-key bar) against its reference. On a
// mismatch the shot and the difference picture are written to the test
// output folder of the build tree, and the message says where. With
// ZEL_REFRESH_REFERENCES=1 in the environment the shot becomes the reference
// instead (tools/refresh-references.sh).
testing::AssertionResult MatchesReference(HeadlessWindow& window, const std::string& name);

// Whether ZEL_REFRESH_REFERENCES asks for shots to become the references.
bool RefreshingReferences();

// Where reference pictures live and where failing shots go.
std::string ReferenceFolder();
std::string ReferenceOutputFolder();

// The smiley set the screens show: the one place to change when the real set
// reaches the toolkit.
SmileySource& ReferenceSmileys();
