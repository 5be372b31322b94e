#include "calls/LevelGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

// One frame of a sine at that RMS and frequency (Hz at 8 kHz), from phase.
std::vector<int16_t> Sine(double rms, double hertz = 1000, double phase = 0) {
    std::vector<int16_t> frame(160);
    for (int i = 0; i < 160; ++i) {
        frame[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lround(rms * std::sqrt(2) * std::sin(phase + 2 * M_PI * hertz * i / 8000)));
    }
    return frame;
}

// After a loss the decoder told of it (the frame) and the twin never told
// (the reference) each play out of step with the sender. Where they
// disagree, a frame plays at the quieter one's level, raised towards the
// untold one's as far as the frame's bits allow against the frame before the
// loss, and never past twice what they give it; where they agree, as
// decoded. Each row: the level before the loss (and what its bits gave), then
// the twins' levels and what the bits give for the frames after it, and what
// may play.
TEST(LevelGuard, AfterALossNeitherTwinIsTrustedAlone) {
    constexpr double kUnknown = 0;
    const struct Case {
        const char* what;
        double before;
        double beforeExpected;
        double told;
        double untold;
        double expected;
        double least;  // of the frames' levels after the first
        double most;
    } cases[] = {
        // A steady sound whose told decoder runs away: held to the twin.
        {"the told decoder grows", 2000, 2400, 9000, 2000, 2400, 1900, 2100},
        {"the told decoder grows, bits unread", 2000, kUnknown, 9000, 2000, kUnknown, 1900, 2100},
        // Its concealment faded the told decoder's excitation: raised to
        // the twin, which carried the sound on.
        {"the told decoder came back faded", 2000, 2400, 500, 2000, 2400, 1900, 2100},
        // Not past what the bits give, scaled as the frame before the loss.
        {"the twin louder than the bits say", 2000, 2400, 500, 4000, 2400, 1900, 2100},
        // A syllable that ended within the loss: both carry it on, the bits
        // give near silence.
        {"the sound ended within the loss", 2000, 2400, 1500, 2500, 30, 0, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rtp::LevelGuard guard;
        guard.Lost(c.before, c.beforeExpected);
        for (int f = 0; f < 20; ++f) {
            // The twins on different phases, so that they disagree.
            std::vector<int16_t> frame = Sine(c.told, 1000, 0.3 * f);
            const std::vector<int16_t> reference = Sine(c.untold, 1000, 0.3 * f + 1.5);
            guard.Pass(frame.data(), reference.data(), c.expected);
            const double level = rtp::LevelGuard::Rms(frame.data());
            if (f > 0) {
                EXPECT_GE(level, c.least) << "frame " << f;
                EXPECT_LE(level, c.most) << "frame " << f;
            }
            EXPECT_TRUE(guard.guarding());
        }
    }
}

// Twins that agree play as decoded, louder than before the loss too (a
// syllable that began within it, as its bits say), and after five frames in
// a row the guard lets go; a disagreement in between starts the count anew.
// Twins that agree on a level far past what the bits give (both ran away on
// a steady sound) do not count as agreeing: held to twice the estimate.
TEST(LevelGuard, TwinsThatAgreePlayAsDecoded) {
    rtp::LevelGuard guard;
    guard.Lost(500, 600);
    const std::vector<int16_t> loud = Sine(8000);
    constexpr double kLoudBits = 9600;  // 16 times the frame's before the loss
    for (int f = 0; f < 4; ++f) {
        std::vector<int16_t> frame = loud;
        guard.Pass(frame.data(), loud.data(), kLoudBits);
        EXPECT_EQ(loud, frame);
    }
    std::vector<int16_t> off = Sine(8000, 1000, 1.0);
    std::vector<int16_t> frame = loud;
    guard.Pass(frame.data(), off.data(), kLoudBits);
    for (int f = 0; f < 4; ++f) {
        frame = loud;
        guard.Pass(frame.data(), loud.data(), kLoudBits);
    }
    EXPECT_TRUE(guard.guarding());
    frame = loud;
    guard.Pass(frame.data(), loud.data(), kLoudBits);
    EXPECT_FALSE(guard.guarding());

    rtp::LevelGuard runaway;
    runaway.Lost(2000, 2400);
    for (int f = 0; f < 20; ++f) {
        frame = loud;
        runaway.Pass(frame.data(), loud.data(), 2400);
        EXPECT_LE(rtp::LevelGuard::Rms(frame.data()), 2 * 2000 + 1) << "frame " << f;
    }
    EXPECT_TRUE(runaway.guarding());
}

}  // namespace ZEL_TEST_FILE
}  // namespace
