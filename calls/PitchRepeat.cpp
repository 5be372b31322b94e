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
    double scores[kLongestLag + 1] = {};
    for (int lag = kShortestPeriod; lag <= longestPeriod_; ++lag) {
        double cross = 0, energy = 0;
        for (int i = 0; i < window; ++i) {
            const double now = end[i - window], then = end[i - window - lag];
            cross += now * then;
            energy += then * then;
        }
        const double score = energy > 0 ? cross / std::sqrt(energy) : 0;
        scores[lag] = score;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    if (longestPeriod_ <= kLongestPeriod || bestScore <= 0) {
        return best;
    }
    // Repeating a steady sound for long, the period's length sets its pitch:
    // one sample off in 46 is a tone 1 % flat. Of the lags that match nearly
    // as well as the best, the one whose end meets its start in the phase of
    // the sound's strongest frequency the most exactly.
    const double hertz = StrongestHertz();
    double leastOff = 1;
    for (int lag = kShortestPeriod; lag <= longestPeriod_; ++lag) {
        const double cycles = hertz * lag / kRate;
        const double off = std::abs(cycles - std::round(cycles));
        if (scores[lag] >= kNearlyAsGood * bestScore && off <= leastOff) {
            leastOff = off;
            best = lag;
        }
    }
    return best;
}

double PitchRepeat::Rms(const int16_t* samples, int count) {
    double energy = 0;
    for (int i = 0; i < count; ++i) {
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(energy / count);
}

double PitchRepeat::StrongestHertz() const {
    // The power of the history (Hann window) at f: first on a coarse grid,
    // then finely around its peak.
    auto power = [this](double f) {
        double c = 0, s = 0;
        for (int i = 0; i < kHistory; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / kHistory);
            const double phase = 2 * M_PI * f * i / kRate;
            c += w * history_[i] * std::cos(phase);
            s += w * history_[i] * std::sin(phase);
        }
        return c * c + s * s;
    };
    double best = 0, most = -1;
    for (double f = kCoarseHertz; f < kRate / 2; f += kCoarseHertz) {
        const double p = power(f);
        if (p > most) {
            most = p;
            best = f;
        }
    }
    const double around = best;
    for (double f = around - kCoarseHertz; f <= around + kCoarseHertz; f += kFineHertz) {
        const double p = power(f);
        if (p > most) {
            most = p;
            best = f;
        }
    }
    return best;
}

int16_t PitchRepeat::Next() {
    const int16_t* period = history_ + kHistory - period_;
    const int sample = static_cast<int>(std::lround(period[at_] * scale_));
    at_ = (at_ + 1) % period_;
    const int past = concealed_++ - fade_.fullSamples;
    if (past <= 0) {
        return static_cast<int16_t>(sample);
    }
    const int left = std::max(fade_.fadeSamples - past, 0);
    return static_cast<int16_t>(sample * left / fade_.fadeSamples);
}

bool PitchRepeat::Conceal(int16_t* out) {
    if (heard_ < kReady) {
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
        // A steady sound repeated for long plays at the level it had over
        // the whole history, not at its last period's: a decoder's rendering
        // of a tone wavers from frame to frame (by half, at 1.2 kHz), and the
        // loudest period held would stay that loud.
        scale_ = 1.0;
        if (longestPeriod_ > kLongestPeriod) {
            const double last = Rms(period, period_);
            scale_ = last > 0 ? std::min(1.0, Rms(history_, kHistory) / last) : 1.0;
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
