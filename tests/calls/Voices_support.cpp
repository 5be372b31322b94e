#include "tests/calls/Voices_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// A voiced sound on a pitch: a glottal pulse's harmonics up to 3.8 kHz (as
// the pitch may glide up by headroom) shaped by three formants, its peak
// near -12 dBFS.
struct Vowel {
    Vowel(double pitch, double headroom, const double* formants)
        : harmonics(static_cast<int>(3800 / (pitch * headroom))),
          weight(static_cast<size_t>(harmonics) + 1) {
        double sum = 0;
        for (int h = 1; h <= harmonics; ++h) {
            double w = 0;
            for (int k = 0; k < 3; ++k) {
                const double off = (h * pitch - formants[k]) / (60.0 + 40 * k);
                w += std::pow(0.5, k) / (1 + off * off);
            }
            weight[static_cast<size_t>(h)] = w / h;
            sum += w / h;
        }
        peak = 32768 * std::pow(10, -12.0 / 20) / sum;
    }
    // The sound at the pitch's phase, before the peak.
    double At(double phase) const {
        double v = 0;
        for (int h = 1; h <= harmonics; ++h) {
            v += weight[static_cast<size_t>(h)] * std::sin(h * phase);
        }
        return v;
    }
    int harmonics;
    std::vector<double> weight;
    double peak = 0;
};

}  // namespace

void SamplesMicrophone::Read(Buffer& frame) {
    if (at_ + 160 > samples_.size()) {
        at_ = 0;
    }
    std::memcpy(frame.data, samples_.data() + at_, 320);
    at_ += 160;
    frame.length = 320;
}

std::vector<int16_t> Talk(size_t n, uint32_t seed) {
    std::mt19937 draw(seed);
    auto between = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(draw);
    };
    std::vector<int16_t> samples(n);
    size_t at = 0;
    for (int syllable = 0; at < n; ++syllable) {
        const auto length = static_cast<size_t>(between(0.1, 0.28) * 8000);
        const double pitch = between(100, 200);
        const double glide = between(-0.2, 0.2);
        // The six harmonics add up to about 2.45 times the first one's peak.
        const double peak = 32768 * std::pow(10, between(-20, -8) / 20) / 2.45;
        double phase = 0;
        for (size_t i = 0; i < length && at + i < n; ++i) {
            const double t = static_cast<double>(i) / 8000;
            phase += 2 * M_PI * pitch * (1 + glide * static_cast<double>(i) / length) / 8000;
            double v = 0;
            for (int h = 1; h <= 6; ++h) {
                v += std::sin(h * phase) / h;
            }
            const double edge = std::min({1.0, t / 0.015, (length - i) / (0.04 * 8000)});
            samples[at + i] = static_cast<int16_t>(std::lround(peak * edge * v));
        }
        at += length;
        const double gap = syllable % 6 == 5 ? between(0.25, 0.5) : between(0.03, 0.16);
        for (const size_t end = std::min(n, at + static_cast<size_t>(gap * 8000)); at < end; ++at) {
            samples[at] = static_cast<int16_t>(between(-20, 20));
        }
    }
    return samples;
}

std::vector<int16_t> VoicedTalk(size_t n, uint32_t seed) {
    std::mt19937 draw(seed);
    auto between = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(draw);
    };
    // F1, F2 and F3 of a, e, i, o and u.
    const double vowels[][3] = {{730, 1090, 2440},
                                {530, 1840, 2480},
                                {270, 2290, 3010},
                                {570, 840, 2410},
                                {300, 870, 2240}};
    std::vector<int16_t> samples(n);
    double phase = 0;
    double level = 0.5;
    size_t at = 0;
    while (at < n) {
        const auto length = static_cast<size_t>(between(0.12, 0.3) * 8000);
        const double pitch = between(90, 220);
        const double glide = between(-0.2, 0.2);
        const double* formants = vowels[draw() % 5];
        const double from = level;
        level = between(0.35, 1.0);
        const Vowel vowel(pitch, 1.2, formants);
        for (size_t i = 0; i < length && at < n; ++i, ++at) {
            phase += 2 * M_PI * pitch * (1 + glide * static_cast<double>(i) / length) / 8000;
            const double share = std::min(1.0, static_cast<double>(i) / 160);
            samples[at] = static_cast<int16_t>(
                std::lround(vowel.peak * (from + (level - from) * share) * vowel.At(phase)));
        }
    }
    return samples;
}

std::vector<int16_t> Babble(size_t n, uint32_t seed) {
    std::vector<int16_t> samples(n, 0);
    for (uint32_t talker = 0; talker < 4; ++talker) {
        const std::vector<int16_t> one = Talk(n, seed + talker);
        for (size_t i = 0; i < n; ++i) {
            samples[i] = static_cast<int16_t>(std::clamp(samples[i] + one[i] / 2, -32768, 32767));
        }
    }
    return samples;
}

std::vector<int16_t> HeldVowel(size_t n) {
    // F1, F2 and F3 of "a".
    const double formants[3] = {730, 1090, 2440};
    constexpr double kPitch = 220;
    const Vowel vowel(kPitch, 1.1, formants);
    std::vector<int16_t> samples(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000;
        phase += 2 * M_PI * kPitch * (1 + std::sin(2 * M_PI * 5.5 * t) / 60) / 8000;
        const double v = vowel.At(phase);
        samples[i] = static_cast<int16_t>(
            std::lround(vowel.peak * (0.95 + 0.05 * std::sin(2 * M_PI * 2 * t)) * v));
    }
    return samples;
}

std::vector<int16_t> Spurts(int seconds, uint32_t seed,
                            std::vector<std::pair<size_t, size_t>>* spurts) {
    const size_t n = static_cast<size_t>(seconds) * 8000;
    const std::vector<int16_t> voice = VoicedTalk(n, seed);
    double energy = 0;
    for (int16_t v : voice) {
        energy += static_cast<double>(v) * v;
    }
    const double scale = 32768 * std::pow(10, -28.0 / 20) / std::sqrt(energy / n);
    const double pausesS[] = {0.3, 0.5, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.5, 2.0};
    const double spurtsS[] = {1.2, 3.6, 2.1, 1.0, 4.0, 1.7, 2.6, 1.4, 3.1};
    std::vector<int16_t> samples(n, 0);
    spurts->clear();
    size_t at = 8000;
    for (int k = 0;; ++k) {
        const auto length = static_cast<size_t>(spurtsS[k % 9] * 8000);
        if (at + length + 8000 > n) {
            break;
        }
        spurts->push_back({at, at + length});
        for (size_t i = 0; i < length; ++i) {
            const double edge = std::min({1.0, i / (0.04 * 8000), (length - i) / (0.06 * 8000)});
            samples[at + i] = static_cast<int16_t>(std::lround(voice[at + i] * scale * edge));
        }
        at += length + static_cast<size_t>(pausesS[k % 10] * 8000);
    }
    return samples;
}

std::vector<int16_t> Tone(size_t n, double hertz, double peak) {
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; ++i) {
        samples[i] =
            static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * hertz * i / 8000)));
    }
    return samples;
}
