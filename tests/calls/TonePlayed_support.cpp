#include "tests/calls/TonePlayed_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRate = 8000;
constexpr int kFrame = 160;  // 20 ms
constexpr double kFullScale = 32768.0;
// Comfort noise stays below 0.002.
constexpr double kToneFloor = 0.05;

}  // namespace

std::vector<int16_t> WaveringTone(size_t n) {
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double phase = 2 * M_PI * 1000 * t + (20.0 / 5.0) * std::sin(2 * M_PI * 5 * t);
        samples[i] = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(phase)));
    }
    return samples;
}

Played MeasurePlayed(const std::vector<int16_t>& s) {
    Played p;
    for (int16_t v : s) {
        p.fullScale += (v == 32767 || v == -32768) ? 1 : 0;
    }
    const int count = static_cast<int>(s.size()) / kFrame;
    std::vector<double> rms(static_cast<size_t>(count));
    std::vector<int> crossings(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        double sum = 0;
        for (int i = f * kFrame; i < (f + 1) * kFrame; ++i) {
            sum += static_cast<double>(s[i]) * s[i];
            crossings[f] += (i > 0 && (s[i - 1] < 0) != (s[i] < 0)) ? 1 : 0;
        }
        rms[f] = std::sqrt(sum / kFrame) / kFullScale;
    }
    int first = 0;
    int last = count - 1;
    while (first < count && rms[first] < kToneFloor) {
        ++first;
    }
    while (last >= first && rms[last] < kToneFloor) {
        --last;
    }
    if (first > last) {
        return p;
    }
    p.frames = last - first + 1;
    std::vector<bool> clear(static_cast<size_t>(count), false);
    int run = 0;
    for (int f = first; f <= last; ++f) {
        const bool gap = rms[f] < kToneFloor;
        run = gap ? run + 1 : 0;
        p.gapFrames += gap ? 1 : 0;
        p.longestGap = std::max(p.longestGap, run);
        clear[f] =
            !gap && f > first && f < last && rms[f - 1] >= kToneFloor && rms[f + 1] >= kToneFloor;
    }
    int used = 0;
    int allCrossings = 0;
    int inRow = 0;
    p.lowestRms = 1;
    for (int f = first; f <= last; ++f) {
        inRow = clear[f] ? inRow + 1 : 0;
        if (!clear[f]) {
            continue;
        }
        ++used;
        p.meanRms += rms[f];
        p.lowestRms = std::min(p.lowestRms, rms[f]);
        p.highestRms = std::max(p.highestRms, rms[f]);
        allCrossings += crossings[f];
        // Five clear frames in a row: 100 ms, the wavering averaged out.
        if (inRow >= 5) {
            int five = 0;
            for (int k = f - 4; k <= f; ++k) {
                five += crossings[k];
            }
            const double hertz = five * kRate / (2.0 * 5 * kFrame);
            ++p.stretches;
            p.offStretches += std::abs(hertz - 1000) > 50 ? 1 : 0;
            if (std::abs(hertz - 1000) > std::abs(p.worstHertz - 1000)) {
                p.worstHertz = hertz;
            }
        }
    }
    if (used > 0) {
        p.meanRms /= used;
        p.hertz = allCrossings * kRate / (2.0 * used * kFrame);
    }
    for (int f = first; f <= last; ++f) {
        p.weakFrames += clear[f] && rms[f] < p.meanRms / 2 ? 1 : 0;
    }
    return p;
}

std::string Describe(const Played& p) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "%d frames, %d gap frames (longest %d), rms %.3f (%.3f..%.3f, %d weak), "
                  "%.0f Hz (%d of %d stretches of 100 ms off by 50 Hz, worst %.0f Hz), "
                  "%d samples at full scale",
                  p.frames, p.gapFrames, p.longestGap, p.meanRms, p.lowestRms, p.highestRms,
                  p.weakFrames, p.hertz, p.offStretches, p.stretches, p.worstHertz, p.fullScale);
    return text;
}

void ExpectWholeTone(const Played& p, int maxGapPercent) {
    SCOPED_TRACE(Describe(p));
    EXPECT_EQ(0, p.fullScale);
    EXPECT_GT(p.meanRms, 0.2);
    EXPECT_LT(p.highestRms, 0.45);
    EXPECT_LE(p.weakFrames, p.frames * 15 / 100);
    EXPECT_NEAR(1000, p.hertz, 20);
    EXPECT_GT(p.stretches, 20);
    EXPECT_LE(p.offStretches, p.stretches * 5 / 100);
    EXPECT_LE(p.gapFrames, p.frames * maxGapPercent / 100);
    EXPECT_LE(p.longestGap, 10);
}
