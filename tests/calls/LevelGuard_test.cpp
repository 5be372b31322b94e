#include "calls/LevelGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

// One frame of a 1 kHz sine at that peak.
std::vector<int16_t> Sine(double peak) {
    std::vector<int16_t> frame(160);
    for (int i = 0; i < 160; ++i) {
        frame[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::clamp(peak * std::sin(2 * M_PI * i / 8), -32768.0, 32767.0));
    }
    return frame;
}

int Peak(const std::vector<int16_t>& frame) {
    int peak = 0;
    for (int16_t s : frame) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

// Frames before a loss set the level; after it, louder frames are held to it
// (never to less than half scale) until the decoder has been calm for two
// seconds.
TEST(LevelGuard, HoldsWhatFollowsALossToTheLevelBefore) {
    struct Case {
        const char* what;
        double before;        // peak of the frames before the loss
        double after;         // peak of the first frame after it
        double growth;        // each next frame's peak over the last one's
        int frames;           // after the loss
        int mostPeak;         // the loudest played after the loss may be
        int lastPeakAtLeast;  // the last frame played is at least this loud
    };
    const Case cases[] = {
        // A decoder out of step on a steady tone: it grows to full scale.
        // Clipped square at the end: its RMS holds it below the peak.
        {"grows past the level", 18000, 3000, 1.1, 60, 18000, 12000},
        // A loss in the quiet start of speech: the louder rest is not held
        // down to it, only to half scale.
        {"quiet before, loud after", 2000, 16000, 1.0, 60, 16384, 15900},
        {"as loud as before", 12000, 12000, 1.0, 60, 12000, 11900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rtp::LevelGuard guard;
        for (int i = 0; i < 10; ++i) {
            std::vector<int16_t> frame = Sine(c.before);
            guard.Pass(frame.data());
        }
        guard.Lost();
        double peak = c.after;
        int loudest = 0;
        std::vector<int16_t> frame;
        for (int i = 0; i < c.frames; ++i, peak *= c.growth) {
            frame = Sine(peak);
            guard.Pass(frame.data());
            loudest = std::max(loudest, Peak(frame));
        }
        EXPECT_LE(loudest, c.mostPeak);
        EXPECT_GE(Peak(frame), c.lastPeakAtLeast);
    }
    // After two calm seconds a louder frame plays as it is.
    rtp::LevelGuard guard;
    std::vector<int16_t> frame = Sine(12000);
    guard.Pass(frame.data());
    guard.Lost();
    for (int i = 0; i < 100; ++i) {
        frame = Sine(12000);
        guard.Pass(frame.data());
    }
    frame = Sine(25000);
    guard.Pass(frame.data());
    EXPECT_EQ(Peak(Sine(25000)), Peak(frame));
}

// A sound that began within a loss: the decoder's first frame after it
// swells across its 20 ms from a tenth of the level its owner expects
// (quarters at 200, 400, 800 and 1600 RMS, the whole at 917, against 2000
// expected). One gain for the whole frame left its first 5 ms at a quarter
// of that level, right after the quiet concealment; every quarter plays at
// 0.7 of it or more.
TEST(LevelGuard, AFrameRaisedToTheExpectedLevelIsRaisedQuarterByQuarter) {
    rtp::LevelGuard guard;
    for (int f = 0; f < 10; ++f) {
        std::vector<int16_t> quiet = Sine(40);
        guard.Pass(quiet.data());
    }
    guard.Lost();
    for (int f = 0; f < 3; ++f) {
        std::vector<int16_t> concealed = Sine(20);
        guard.Pass(concealed.data());
    }
    std::vector<int16_t> swelling(160);
    for (int i = 0; i < 160; ++i) {
        const double rms = 200 * std::pow(2, i / 40);
        swelling[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(rms * std::sqrt(2) * std::sin(2 * M_PI * i / 8)));
    }
    const std::vector<int16_t> reference = swelling;
    constexpr double kExpected = 2000;
    guard.Pass(swelling.data(), reference.data(), kExpected);
    for (int q = 0; q < 4; ++q) {
        EXPECT_GE(rtp::LevelGuard::Rms(swelling.data() + q * 40, 40), 0.7 * kExpected)
            << "quarter " << q;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
