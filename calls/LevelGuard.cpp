#include "calls/LevelGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calls/RtpPacking.h"

namespace rtp {

namespace {

// The twins agree when their difference is within this share of the louder
// one's level, for this many frames in a row.
constexpr double kAgreeShare = 0.1;
constexpr int kAgreeFrames = 5;
// Below this level (about -60 dBFS) two frames count as alike however they
// differ: near silence the share above is a few units.
constexpr double kQuietRms = 30;
// The most a frame is raised by towards the untold twin, and past the louder
// twin towards the estimate.
constexpr double kMostRaise = 16.0;
// Twins that agree play at most this many times what the frame's bits alone
// give it.
constexpr double kMostOverBits = 1.25;
constexpr double kRoseWithin = 4.0;
constexpr int kRoseFrames = 10;
constexpr double kMostOverTwins = 1.5;
// A frame plays at most this many times what its bits give it, and twins
// that agree count as back only within this share over it.
constexpr double kMostOverExpected = 2.0;
constexpr double kAgreedOverExpected = 1.5;
// A frame before the loss below this level (about -50 dBFS) gives no
// estimate.
constexpr double kLeastBeforeRms = 100;

}  // namespace

double LevelGuard::Rms(const int16_t* frame) {
    return Rms(frame, kFrameSamples);
}

double LevelGuard::Rms(const int16_t* samples, int count) {
    double energy = 0;
    for (int i = 0; i < count; ++i) {
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(energy / count);
}

bool LevelGuard::Agree(const int16_t* a, const int16_t* b) {
    double energy = 0;
    for (int i = 0; i < kFrameSamples; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        energy += d * d;
    }
    const double level = std::max({Rms(a), Rms(b), kQuietRms});
    return std::sqrt(energy / kFrameSamples) <= kAgreeShare * level;
}

void LevelGuard::Lost(double beforeRms, double beforeExpected) {
    if (!lost_) {
        beforeRms_ = beforeRms;
        beforeExpected_ = beforeExpected;
    }
    lost_ = true;
    guarding_ = true;
    agreed_ = 0;
    gain_ = 1.0;
}

void LevelGuard::Pass(int16_t* frame, const int16_t* reference, double expected, bool continues) {
    const bool first = lost_;
    lost_ = false;
    decoded_ = first ? 1 : decoded_ + 1;
    if (!guarding_) {
        return;
    }
    const double told = Rms(frame);
    // What the frame's bits give it, scaled as the last frame before the
    // loss played against what its bits gave it; unbounded when it is not
    // known.
    const bool known = expected > 0 && beforeExpected_ > 0 && beforeRms_ >= kLeastBeforeRms;
    const double estimate =
        known ? beforeRms_ * expected / beforeExpected_ : std::numeric_limits<double>::infinity();
    // Twins that agree count as back in step only at a level the bits allow,
    // not far past the estimate (both ran away).
    // Twins that agree may both be wrong where a sound began or rose within
    // the loss (what plays is far louder than the frame before it): neither
    // heard its start, which the sender's predictor had, and both played it
    // up to twice too loud, for up to 200 ms. The frame's bits alone (its
    // excitation gain through its filter) bound them then, and such frames do
    // not count as back in step.
    const double byBits = expected > 0 && told > kRoseWithin * beforeRms_ && decoded_ < kRoseFrames
                              ? kMostOverBits * expected
                              : std::numeric_limits<double>::infinity();
    const bool alike = Agree(frame, reference);
    const bool agree = alike && told <= kAgreedOverExpected * estimate && told <= byBits;
    agreed_ = agree ? agreed_ + 1 : 0;
    double gain = 1.0;
    if (alike && !agree && told > 0) {
        gain = std::min({1.0, kMostOverExpected * estimate / told, byBits / told});
    } else if (!agree && told > 0) {
        const double untold = Rms(reference);
        double target =
            std::max(std::min(told, untold), std::min({untold, estimate, kMostRaise * told}));
        if (continues && known) {
            target = std::max(target, std::min(estimate, kMostOverTwins * std::max(told, untold)));
        }
        target = std::min(target, kMostOverExpected * estimate);
        gain = target / told;
    }
    // The gain moves from the last frame's, except where that would take
    // this frame past the level the last one played at (the decoder climbed
    // between them: the raise it needed is not carried into this frame).
    const double from = first      ? gain
                        : told > 0 ? std::min(gain_, std::max(gain, lastRms_ / told))
                                   : gain;
    for (int i = 0; i < kFrameSamples; ++i) {
        const double g = from + (gain - from) * (i + 1) / kFrameSamples;
        frame[i] = static_cast<int16_t>(std::clamp(std::lround(frame[i] * g), -32768L, 32767L));
    }
    gain_ = gain;
    lastRms_ = Rms(frame);
    if (agreed_ >= kAgreeFrames) {
        guarding_ = false;
    }
}

}  // namespace rtp
