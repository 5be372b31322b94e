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
// At least two seconds of frames held up to the level, raised at most
// sixteenfold (the first frames after a loss come back at a twelfth of it).
constexpr int kRecoverFrames = 100;
constexpr double kMostRaise = 16.0;
// The most the first frame after a loss is raised by from its first sample
// (unless its owner expected a sound that began within the loss).
constexpr double kMostJoinedRaise = 4.0;
// A frame raised quarter by quarter: 40 samples (5 ms) each.
constexpr int kQuarterSamples = kFrameSamples / 4;
// A decoder that has not climbed back in five seconds plays what it plays.
constexpr int kMostRaisedFrames = 250;
// Both decoders this far below the level before a loss: the sound has ended.
constexpr double kEndedShare = 1.0 / 16;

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

void LevelGuard::Lost() {
    // A raise still running from an earlier loss keeps that loss's level
    // only while the sound it was taken from goes on.
    if (!lost_ && (!raising_ || ended_)) {
        beforeLossRms_ = lastRms_;
    }
    ended_ = false;
    lost_ = true;
    raising_ = true;
    decodedSince_ = 0;
    rawPeak_ = 0;
    raised_ = 0;
    guarding_ = loudestPeak_ > 0;
    calm_ = 0;
    recovering_ = kRecoverFrames;
}

void LevelGuard::Bridged(int16_t* frame) {
    const double before = lastRms_;
    Pass(frame);
    lastRms_ = std::max(before, lastRms_);
}

void LevelGuard::Pass(int16_t* frame, const int16_t* reference, double expected) {
    int peak = 0;
    for (int i = 0; i < kFrameSamples; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(frame[i])));
    }
    const double rms = Rms(frame);
    double raise = 1.0;
    if (reference != nullptr) {
        lost_ = false;
        std::copy_backward(referenceRms_, referenceRms_ + 2, referenceRms_ + 3);
        referenceRms_[0] = Rms(reference);
    }
    if (raising_ && reference != nullptr) {
        // The first frame decoded after the loss still plays at the level
        // before it; from the next on the climb starts.
        decodedSince_ = std::min(decodedSince_ + 1, 2);
        rawPeak_ = decodedSince_ < 2 ? 0 : std::max(rawPeak_, rms);
        const double held = rawPeak_ > 0 ? std::min(1.0, rms / rawPeak_) : 1.0;
        // The sound before the loss has ended when the decoder and its twin
        // both fell to a sixteenth of it (a pause): what follows is a new
        // sound, whose level the one before does not tell.
        ended_ = ended_ || (held < kEndedShare && referenceRms_[0] < kEndedShare * beforeLossRms_);
        // The loudest of the twin's last three frames evens out its wandering
        // on a steady sound; where it fell below half of that, and the
        // decoder's own output below half its loudest since the loss, the
        // sound is fading, and its tail is raised no further than the twin
        // plays it.
        const double recent = *std::max_element(referenceRms_, referenceRms_ + 3);
        const bool fading = referenceRms_[0] < recent / 2 && held < 0.5;
        const double twin = fading ? referenceRms_[0] : recent;
        const double wanted = std::max({twin, ended_ ? 0.0 : beforeLossRms_ * held, expected});
        raise = rms > 0 ? std::clamp(wanted / rms, 1.0, kMostRaise) : 1.0;
        recovering_ = std::max(recovering_ - 1, 0);
        ++raised_;
        raising_ = (recovering_ > 0 || raise > 1.0) && raised_ < kMostRaisedFrames;
    }
    if (!guarding_) {
        loudestPeak_ = std::max(loudestPeak_, peak);
        loudestRms_ = std::max(loudestRms_, rms);
        lastRms_ = rms;
        return;
    }
    const int ceiling = std::max(loudestPeak_, kFloorPeak);
    const double ceilingRms = std::max(loudestRms_, kFloorRms);
    const double byRms = rms > 0 ? ceilingRms / rms : 1.0;
    const double held =
        std::min({1.0, peak > 0 ? ceiling / static_cast<double>(peak) : 1.0, byRms});
    calm_ = held < 1.0 ? 0 : calm_ + 1;
    // A decoder climbing back after a loss plays a spiky wave: held to the
    // peak it would stay down, so a raise is held to the RMS only, and its
    // spikes to the ceiling sample by sample.
    const double target = raise > 1.0 ? std::min(raise, byRms) : held;
    // A raise never carries into a frame that needs less: the decoder's own
    // climb would add to it. The first frame decoded after a loss follows a
    // concealment its owner played and joins to it: where the decoder came
    // back at a quarter of the level or more (its concealment's fade), the
    // frame is raised from its first sample, not climbing out of the fade
    // across it. Further down the sound may have ended within the loss, and
    // a near-silent frame's raise still climbs.
    // A raise towards the level the owner expected is left across the next
    // frame instead: that level is a guess per frame, and the step between
    // two guesses, or down to the decoder's own level where the guesses end,
    // would be heard as a click.
    // Where the owner expected a sound that began within the loss, the first
    // frame is raised from its first sample however far, and quarter by
    // quarter: a starved decoder's frame swells across its 20 ms, and one
    // gain for the whole of it left its start, right after the quiet
    // concealment, at half the level or less.
    const bool expectedFirst = expected > 0 && decodedSince_ == 1;
    const bool firstAfterLoss =
        raise > 1.0 && decodedSince_ == 1 && (raise <= kMostJoinedRaise || expectedFirst);
    const double from = firstAfterLoss                      ? target
                        : gain_ > 1.0 && !raisedToExpected_ ? std::min(gain_, std::max(target, 1.0))
                                                            : gain_;
    raisedToExpected_ = raise > 1.0 && expected > 0;
    const bool byQuarter = firstAfterLoss && expectedFirst;
    double quarter[4] = {};
    for (int q = 0; byQuarter && q < 4; ++q) {
        const double part = Rms(frame + q * kQuarterSamples, kQuarterSamples);
        quarter[q] = part > 0 ? std::clamp(target * rms / part, 1.0, kMostRaise) : kMostRaise;
    }
    for (int i = 0; i < kFrameSamples; ++i) {
        double gain = from + (target - from) * (i + 1) / kFrameSamples;
        if (byQuarter) {
            // From the middle of one quarter to the middle of the next.
            const double at = std::clamp((i - kQuarterSamples / 2.0) / kQuarterSamples, 0.0, 3.0);
            const int q = std::min(static_cast<int>(at), 2);
            gain = quarter[q] + (quarter[q + 1] - quarter[q]) * (at - q);
        }
        const int scaled = static_cast<int>(frame[i] * gain);
        frame[i] = static_cast<int16_t>(std::clamp(scaled, -ceiling, ceiling));
    }
    gain_ = byQuarter ? quarter[3] : target;
    lastRms_ = Rms(frame);
    if (calm_ >= kCalmFrames) {
        guarding_ = false;
    }
}

}  // namespace rtp
