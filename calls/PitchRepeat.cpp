#include "calls/PitchRepeat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rtp {

int PitchRepeat::FindPeriod() const {
    // The lag whose wave best matches the last 20 ms (normalised
    // correlation).
    const int16_t* end = history_ + kHistory;
    const int window = kFrameSamples;
    int best = kShortestPeriod;
    double bestScore = -1;
    for (int lag = kShortestPeriod; lag <= kLongestPeriod; ++lag) {
        double cross = 0, energy = 0;
        for (int i = 0; i < window; ++i) {
            const double now = end[i - window], then = end[i - window - lag];
            cross += now * then;
            energy += then * then;
        }
        const double score = energy > 0 ? cross / std::sqrt(energy) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

int16_t PitchRepeat::Next() {
    const int16_t* period = history_ + kHistory - period_;
    const int sample = period[at_];
    at_ = (at_ + 1) % period_;
    const int past = concealed_++ - fade_.fullSamples;
    if (past <= 0) {
        return static_cast<int16_t>(sample);
    }
    const int left = std::max(fade_.fadeSamples - past, 0);
    return static_cast<int16_t>(sample * left / fade_.fadeSamples);
}

bool PitchRepeat::Conceal(int16_t* out) {
    if (heard_ < kHistory) {
        std::memset(out, 0, kFrameSamples * sizeof(int16_t));
        return false;
    }
    if (concealed_ == 0) {
        period_ = FindPeriod();
        at_ = 0;
        // The period's end is faded into the wave just before it, so that
        // each repetition runs on from the last without a step.
        int16_t* period = history_ + kHistory - period_;
        const int16_t* before = period - period_;
        const int blend = period_ / 4;
        for (int i = 0; i < blend; ++i) {
            const int k = period_ - blend + i;
            period[k] = static_cast<int16_t>((period[k] * (blend - i) + before[k] * i) / blend);
        }
    }
    for (int i = 0; i < kFrameSamples; ++i) {
        out[i] = Next();
    }
    return true;
}

void PitchRepeat::Played(int16_t* frame) {
    if (concealed_ > 0) {
        for (int i = 0; i < kJoin; ++i) {
            const int wave = Next();
            frame[i] = static_cast<int16_t>((wave * (kJoin - i) + frame[i] * i) / kJoin);
        }
        concealed_ = 0;
    }
    std::memmove(history_, history_ + kFrameSamples, (kHistory - kFrameSamples) * sizeof(int16_t));
    std::memcpy(history_ + kHistory - kFrameSamples, frame, kFrameSamples * sizeof(int16_t));
    heard_ = std::min(heard_ + kFrameSamples, kHistory);
}

}  // namespace rtp
