#include "calls/SpeechGate.h"

#include "calls/RtpPacking.h"

#include <algorithm>
#include <cstdlib>

namespace rtp {

namespace {

// Louder is speech whatever the noise (the level the gate once had alone).
constexpr int kSpeechLevel = 300;
// Quieter is never speech: the capture's own hiss.
constexpr int kLeastSpeechLevel = 24;
constexpr int kOverNoise = 3;
constexpr int kHangoverFrames = 35;
// A sound whose frames of the last 300 ms stay within 1.5 times the quietest of
// them is steady: a hiss, a hum, a fan.
constexpr double kSteadyRatio = 1.5;

int FrameLevel(const int16_t* s) {
    int64_t sum = 0;
    for (int i = 0; i < kFrameSamples; ++i) {
        sum += std::abs(static_cast<int>(s[i]));
    }
    return static_cast<int>(sum / kFrameSamples);
}

}  // namespace

SpeechGate::Verdict SpeechGate::Take(const int16_t* samples, int frames) {
    int loudest = 0;
    int quietest = -1;
    for (int f = 0; f < frames; ++f) {
        const int level = FrameLevel(samples + f * kFrameSamples);
        loudest = std::max(loudest, level);
        quietest = quietest < 0 ? level : std::min(quietest, level);
        recent_[next_] = level;
        next_ = (next_ + 1) % kRecentFrames;
    }
    const int threshold = std::clamp(kOverNoise * noise_, kLeastSpeechLevel, kSpeechLevel);
    const bool speech = loudest > threshold;
    // Measured after the decision, so a packet is judged against the noise
    // before it. A voice rises and falls by syllables: the noise rises only
    // into a steady sound, so that a quiet voice talking on never becomes the
    // noise it is judged against.
    const auto [low, high] = std::minmax_element(recent_, recent_ + kRecentFrames);
    const bool steady = *high <= kSteadyRatio * std::max(*low, 1);
    noise_ = std::min(quietest, steady ? noise_ + std::max(2, noise_ / 16) : noise_);
    const bool wasQuiet = quietFrames_ >= kHangoverFrames;
    if (speech) {
        quietFrames_ = 0;
        return wasQuiet ? Verdict::kOnset : Verdict::kSpeech;
    }
    quietFrames_ = std::min(quietFrames_ + frames, 1 << 20);
    return quietFrames_ >= kHangoverFrames ? Verdict::kQuiet : Verdict::kSpeech;
}

}  // namespace rtp
