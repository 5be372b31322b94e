#include "calls/SpeechGate.h"

#include <algorithm>
#include <cstdlib>

namespace rtp {

namespace {

constexpr int kFrameSamples = 160;
// Louder is speech whatever the noise (the level the gate once had alone).
constexpr int kSpeechLevel = 300;
// Quieter is never speech: the capture's own hiss.
constexpr int kLeastSpeechLevel = 24;
constexpr int kOverNoise = 3;
constexpr int kHangoverFrames = 35;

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
    }
    const int threshold = std::clamp(kOverNoise * noise_, kLeastSpeechLevel, kSpeechLevel);
    const bool speech = loudest > threshold;
    // Measured after the decision, so a packet is judged against the noise
    // before it.
    noise_ = std::min(quietest, noise_ + std::max(2, noise_ / 16));
    const bool wasQuiet = quietFrames_ >= kHangoverFrames;
    if (speech) {
        quietFrames_ = 0;
        return wasQuiet ? Verdict::kOnset : Verdict::kSpeech;
    }
    quietFrames_ = std::min(quietFrames_ + frames, 1 << 20);
    return quietFrames_ >= kHangoverFrames ? Verdict::kQuiet : Verdict::kSpeech;
}

}  // namespace rtp
