/*
 * Checks what a window shows against a stored PNG, or rewrites that PNG when the environment asks
 * for it. MatchesReference saves the window, loads the shot and the reference, has ComparePictures
 * count the differing pixels and lets WithinTolerance decide. On a failure it leaves pictures in
 * the output folder and names them in the assertion message. Before main runs, the process also
 * gets its own home folder, unless the build is meant for real peers. ReferenceSmileys hands out
 * one smiley set shared by its callers.
 */
#include "Reference_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "GuiFixture_support.h"
#include "data/SmileySet.h"
#include "platform/gui/HeadlessWindow.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Picture.h"

namespace {

// Fontconfig reads fonts and settings from the user's home folder; the
// screens must look the same for every user, so the test program gets a
// home of its own before the first font is made. Not where real peers run:
// their servers keep state under the real home.
struct NeutralHome {
    NeutralHome() {
        std::string home = ReferenceOutputFolder() + "home";
        // The error_code overload does not throw on a file system error. An exception here would
        // end the program before main, because the object is built during static initialisation.
        std::error_code error;
        std::filesystem::create_directories(home, error);
        ::setenv("HOME", home.c_str(), 1);
        // These variables take precedence over the folders derived from HOME, so they have to go
        // as well or the user's own settings would still be found.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            ::unsetenv(name);
        }
    }
};
#ifndef ZEL_REAL_PEERS
const NeutralHome neutralHome;
#endif

// The largest difference among the three colour channels, not their sum: 0x808080 against 0x778085
// gives 9, from red. The casts to int come before the subtraction, since unsigned values would
// wrap below zero.
int channelGap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int shift : {0, 8, 16}) {
        int d =
            std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        gap = std::max(gap, d);
    }
    return gap;
}

// Eight bytes hold "#", six digits and the terminator. The mask keeps a set top byte from needing
// more digits.
std::string hex(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

}  // namespace

// Unset, empty and "0" mean no; any other text, even "no", means yes.
bool RefreshingReferences() {
    const char* value = std::getenv("ZEL_REFRESH_REFERENCES");
    return value != nullptr && value[0] != '\0' && std::string(value) != "0";
}

std::string ReferenceFolder() {
    return ZEL_SOURCE_DIR "/tests/reference/";
}

// Built from literals alone, so NeutralHome can call it during static initialisation without
// depending on another object being ready. The trailing slash lets callers append a file name
// directly.
std::string ReferenceOutputFolder() {
    return ZEL_TEST_OUTPUT_DIR "/";
}

PictureDifference ComparePictures(const Picture& actual, const Picture& reference,
                                  PaintBuffer* map) {
    PictureDifference result;
    result.sameSize = actual.width() == reference.width() && actual.height() == reference.height();
    // With different sizes off and total both stay 0 and the map is left untouched, so callers
    // must look at sameSize before they trust the counts.
    if (!result.sameSize) {
        return result;
    }
    int width = reference.width();
    int height = reference.height();
    // Widened before the multiplication, so a large picture cannot overflow int.
    result.total = static_cast<long long>(width) * height;
    if (map != nullptr) {
        map->resize(width, height);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t want = reference.pixel(x, y) & 0xFFFFFF;
            uint32_t got = actual.pixel(x, y) & 0xFFFFFF;
            int gap = channelGap(want, got);
            uint32_t shown = 0;
            if (gap > ChannelTolerance) {
                // The old count is 0 just once, so the example is the first pixel off in reading
                // order, row by row from the top.
                if (result.off++ == 0) {
                    result.firstX = x;
                    result.firstY = y;
                    result.expected = want;
                    result.actual = got;
                }
                shown = 0xFF0000;
            } else if (gap > 0) {
                shown = 0xFFD000;
            } else {
                // A quarter of the reference over white: the layout stays readable.
                shown = 0;
                for (int shift : {0, 8, 16}) {
                    uint32_t c = (want >> shift) & 0xFF;
                    // The sum runs from 191 to 254, so no channel carries into the next one: 0x80
                    // becomes 191 + 32 = 223, which is 0xDF.
                    shown |= (191 + c / 4) << shift;
                }
            }
            if (map != nullptr) {
                map->data()[static_cast<size_t>(y) * width + x] = shown;
            }
        }
    }
    return result;
}

// At 240x320 the limit is 76800 * 0.0002 = 15.36, so 15 pixels pass and 16 fail. Below 5000 pixels
// the limit is less than one, and a single pixel off fails.
bool WithinTolerance(const PictureDifference& difference) {
    return difference.sameSize && difference.off <= difference.total * OffShare;
}

testing::AssertionResult MatchesReference(HeadlessWindow& window, const std::string& name) {
    PaintBuffer& buffer = window.buffer();
    // The buffer leaves out the soft-key bar, so its height is added to name the file after the
    // whole window.
    int height = buffer.height() + (window.hasSoftKeyBar() ? SoftKeyBar::Height : 0);
    std::string file = name + "-" + std::to_string(buffer.width()) + "x" + std::to_string(height);
    std::string reference = ReferenceFolder() + file + ".png";
    std::string actualPath = ReferenceOutputFolder() + file + ".actual.png";
    std::string mapPath = ReferenceOutputFolder() + file + ".diff.png";
    std::error_code error;
    std::filesystem::create_directories(ReferenceOutputFolder(), error);
    // Pictures of an earlier run go first, so that after a pass no old failure is left lying in
    // the folder. A file that does not exist is no error here.
    std::filesystem::remove(actualPath, error);
    std::filesystem::remove(mapPath, error);

    // A refresh returns before anything is compared, so success in this mode says only that the
    // file was written.
    if (RefreshingReferences()) {
        if (!window.screenshot(reference)) {
            return testing::AssertionFailure() << "cannot write the reference " << reference;
        }
        return testing::AssertionSuccess() << "refreshed " << reference;
    }
    ScratchFolder scratch;
    std::string shotPath = scratch.file("shot.png");
    if (!window.screenshot(shotPath)) {
        return testing::AssertionFailure() << "cannot save the screen " << file;
    }
    // The shot is read back from its PNG, so both pictures have gone through the same format and
    // loader before they are compared.
    auto shot = Picture::load(shotPath);
    auto expected = Picture::load(reference);
    const char* howToRefresh =
        "\n  after a deliberate change: bash tools/refresh-references.sh, then look at the "
        "pictures";
    // Tested before the shot itself, so a new screen without a reference still leaves its picture
    // to look at.
    if (!expected) {
        std::filesystem::copy_file(shotPath, actualPath,
                                   std::filesystem::copy_options::overwrite_existing, error);
        return testing::AssertionFailure()
               << "no reference picture " << reference << "\n  this run's screen: " << actualPath
               << howToRefresh;
    }
    if (!shot) {
        return testing::AssertionFailure() << "cannot read back the screen " << shotPath;
    }
    PaintBuffer map(1, 1);
    PictureDifference difference = ComparePictures(*shot, *expected, &map);
    if (WithinTolerance(difference)) {
        return testing::AssertionSuccess();
    }
    // Pictures of different sizes have a total of 0, and the guard keeps that from being a
    // division by zero.
    double share = difference.total > 0 ? double(difference.off) / double(difference.total) : 1;
    std::filesystem::copy_file(shotPath, actualPath,
                               std::filesystem::copy_options::overwrite_existing, error);
    std::ostringstream message;
    message << "the screen differs from " << reference << "\n";
    if (!difference.sameSize) {
        message << "  size " << shot->width() << "x" << shot->height() << ", the reference is "
                << expected->width() << "x" << expected->height() << "\n";
    } else {
        // Saved only for equal sizes; otherwise the map is still the 1x1 placeholder.
        map.savePng(mapPath);
        message << "  " << difference.off << " of " << difference.total << " pixels ("
                << 100.0 * share << " %, at most " << 100.0 * OffShare
                << " % allowed) differ by more than " << ChannelTolerance
                << " in a channel; the first at (" << difference.firstX << ", " << difference.firstY
                << "): " << hex(difference.actual) << " for " << hex(difference.expected)
                << "\n  difference (off in red): " << mapPath << "\n";
    }
    message << "  this run's screen: " << actualPath << howToRefresh;
    return testing::AssertionFailure() << message.str();
}

// The set is loaded on the first call and never deleted, so the reference stays valid even while
// other static objects are destroyed at exit.
SmileySource& ReferenceSmileys() {
    // The delivered set, with its own codes and pictures.
    static SmileySet* smileys = [] {
        auto* set = new SmileySet;  // lives for the test program, like the toolkit's own
        set->load(SourceAssets() + "smiles/");
        return set;
    }();
    return *smileys;
}
