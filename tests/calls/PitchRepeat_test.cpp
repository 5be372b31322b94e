#include "calls/PitchRepeat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Samples = std::vector<int16_t>;

// n samples of a sine at hz and that peak, from sample `from` of it.
Samples Sine(double hz, double peak, int from, int n) {
    Samples out;
    for (int i = from; i < from + n; ++i) {
        out.push_back(static_cast<int16_t>(peak * std::sin(2 * M_PI * hz * i / 8000.0)));
    }
    return out;
}

int Steepest(const Samples& s) {
    int most = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        most = std::max(most, std::abs(s[i] - s[i - 1]));
    }
    return most;
}

double Rms(const Samples& s, size_t from, size_t n) {
    double energy = 0;
    for (size_t i = from; i < from + n; ++i) {
        energy += static_cast<double>(s[i]) * s[i];
    }
    return std::sqrt(energy / static_cast<double>(n));
}

// 100 ms of the sine played through repeat: what was played.
Samples Speak(rtp::PitchRepeat& repeat, double hz) {
    Samples played;
    for (int f = 0; f < 5; ++f) {
        Samples frame = Sine(hz, 8000, f * 160, 160);
        repeat.Played(frame.data());
        played.insert(played.end(), frame.begin(), frame.end());
    }
    return played;
}

}  // namespace

// Speech that stops: its last pitch period goes on without a step, at full
// level for 10 ms, fading to silence at 60 ms; the speech that then comes
// joins the repeated wave without a step larger than its own. Voices from
// low to high, periods whole and not.
TEST(PitchRepeat, CarriesTheVoiceOnAndFadesOut) {
    for (const double hz : {80.0, 130.0, 200.0, 311.0}) {
        SCOPED_TRACE(hz);
        rtp::PitchRepeat repeat;
        Samples played = Speak(repeat, hz);
        const int own = Steepest(played);
        for (int f = 0; f < 4; ++f) {
            Samples frame(160);
            ASSERT_TRUE(repeat.Conceal(frame.data()));
            played.insert(played.end(), frame.begin(), frame.end());
        }
        // Its level: the first 10 ms as the voice, gone from 60 ms on.
        EXPECT_NEAR(Rms(played, 800, 80), 8000 / std::sqrt(2.0), 600);
        EXPECT_EQ(Rms(played, 800 + 480, 160), 0);
        EXPECT_GT(Rms(played, 800 + 160, 160), 1000) << "the second frame still sounds";
        // The voice after a concealment of 20 ms joins what was repeated.
        rtp::PitchRepeat again;
        Samples joined = Speak(again, hz);
        Samples hole(160);
        ASSERT_TRUE(again.Conceal(hole.data()));
        joined.insert(joined.end(), hole.begin(), hole.end());
        // Late by 20 ms: the voice as it would have gone on, a frame later.
        Samples next = Sine(hz, 8000, 5 * 160, 160);
        again.Played(next.data());
        joined.insert(joined.end(), next.begin(), next.end());
        EXPECT_LE(Steepest(played), own * 12 / 10);
        EXPECT_LE(Steepest(joined), own * 12 / 10);
    }
}

TEST(PitchRepeat, NothingToRepeatBeforeSpeech) {
    rtp::PitchRepeat repeat;
    Samples frame(160, 5);
    EXPECT_FALSE(repeat.Conceal(frame.data()));
    EXPECT_EQ(frame, Samples(160, 0));
}

}  // namespace ZEL_TEST_FILE
}  // namespace
