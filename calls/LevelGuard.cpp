#include "calls/LevelGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "calls/RtpPacking.h"

namespace rtp {

namespace {

// A diverging decoder starts quiet after the gap and takes about half a
// second to grow past the level: calm must last well longer than that.
constexpr int kCalmFrames = 100;
// The level is never held below a sine at half scale (peak and RMS): a loss
// in the first, quiet frames of speech must not keep the louder rest of it
// down.
constexpr int kFloorPeak = 16384;
constexpr double kFloorRms = 11585;

}  // namespace

void LevelGuard::Lost() {
    guarding_ = loudestPeak_ > 0;
    calm_ = 0;
}

void LevelGuard::Pass(int16_t* frame) {
    int peak = 0;
    double energy = 0;
    for (int i = 0; i < kFrameSamples; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(frame[i])));
        energy += static_cast<double>(frame[i]) * frame[i];
    }
    const double rms = std::sqrt(energy / kFrameSamples);
    if (!guarding_) {
        loudestPeak_ = std::max(loudestPeak_, peak);
        loudestRms_ = std::max(loudestRms_, rms);
        return;
    }
    const int ceiling = std::max(loudestPeak_, kFloorPeak);
    const double ceilingRms = std::max(loudestRms_, kFloorRms);
    const double target = std::min({1.0, peak > 0 ? ceiling / static_cast<double>(peak) : 1.0,
                                    rms > 0 ? ceilingRms / rms : 1.0});
    calm_ = target < 1.0 ? 0 : calm_ + 1;
    for (int i = 0; i < kFrameSamples; ++i) {
        const double gain = gain_ + (target - gain_) * (i + 1) / kFrameSamples;
        const int scaled = static_cast<int>(frame[i] * gain);
        frame[i] = static_cast<int16_t>(std::clamp(scaled, -ceiling, ceiling));
    }
    gain_ = target;
    if (calm_ >= kCalmFrames) {
        guarding_ = false;
    }
}

}  // namespace rtp
