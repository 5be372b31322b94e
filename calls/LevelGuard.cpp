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
    const double target = std::min({1.0, peak > 0 ? loudestPeak_ / static_cast<double>(peak) : 1.0,
                                    rms > 0 ? loudestRms_ / rms : 1.0});
    calm_ = target < 1.0 ? 0 : calm_ + 1;
    for (int i = 0; i < kFrameSamples; ++i) {
        const double gain = gain_ + (target - gain_) * (i + 1) / kFrameSamples;
        const int scaled = static_cast<int>(frame[i] * gain);
        frame[i] = static_cast<int16_t>(std::clamp(scaled, -loudestPeak_, loudestPeak_));
    }
    gain_ = target;
    if (calm_ >= kCalmFrames) {
        guarding_ = false;
    }
}

}  // namespace rtp
