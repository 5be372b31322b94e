#include "calls/SpeexLevelProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "calls/LevelGuard.h"
#include "calls/RtpPacking.h"
#include "platform/audio/SpeexCodec.h"

namespace rtp {

namespace {

// A decoder's frames play at about this many times the excitation gain
// through the filter measured with the probe (the median over frames of
// coded talk decoded without loss).
constexpr double kPlayedPerProbed = 2.4;

int Bit(const uint8_t* frame, int at) {
    return (frame[at / 8] >> (7 - at % 8)) & 1;
}

int Bits(const uint8_t* frame, int at, int count) {
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        value = value * 2 + Bit(frame, i);
    }
    return value;
}

// A narrowband frame opens with the wideband flag (0), the mode (4 bits),
// the line spectral pairs and the excitation gain (5 bits).
constexpr int kFirstPair = 5;

struct Mode {
    int id;
    int pairBits;  // the line spectral pairs' length
    int quality;   // an encoder quality that codes in this mode
};
constexpr Mode kModes[] = {{3, 18, 4}, {4, 18, 5}, {5, 30, 8}};

const Mode* ModeOf(const uint8_t* frame, int length) {
    if (length < 1 || Bit(frame, 0) != 0) {
        return nullptr;
    }
    const int id = Bits(frame, 1, 4);
    for (const Mode& mode : kModes) {
        if (mode.id == id && length * 8 >= kFirstPair + mode.pairBits + 5) {
            return &mode;
        }
    }
    return nullptr;
}

}  // namespace

int SpeexLevelProbe::ExcitationIndex(const uint8_t* frame, int length) {
    const Mode* mode = ModeOf(frame, length);
    return mode != nullptr ? Bits(frame, kFirstPair + mode->pairBits, 5) : -1;
}

int SpeexLevelProbe::SpectrumDistance(const uint8_t* a, int aLength, const uint8_t* b,
                                      int bLength) {
    const Mode* mode = ModeOf(a, aLength);
    if (mode == nullptr || mode != ModeOf(b, bLength)) {
        return -1;
    }
    int distance = 0;
    for (int i = kFirstPair; i < kFirstPair + mode->pairBits; ++i) {
        distance += Bit(a, i) != Bit(b, i) ? 1 : 0;
    }
    return distance;
}

bool SpeexLevelProbe::SameSound(const uint8_t* a, int aLength, const uint8_t* b, int bLength) {
    return SpectrumDistance(a, aLength, b, bLength) == 0 &&
           std::abs(ExcitationIndex(a, aLength) - ExcitationIndex(b, bLength)) <= 1;
}

double SpeexLevelProbe::DecodeTwice(const uint8_t* frame, int length) {
    std::unique_ptr<SpeexCodec> decoder = SpeexCodec::CreateDecoder(4);
    if (decoder == nullptr) {
        return 0;
    }
    int16_t pcm[kFrameSamples];
    for (int pass = 0; pass < 2; ++pass) {
        int count = kFrameBytes;
        decoder->Decode(frame, length, pcm, &count);
    }
    return LevelGuard::Rms(pcm);
}

double SpeexLevelProbe::Expected(const uint8_t* frame, int length) {
    const Mode* mode = ModeOf(frame, length);
    if (mode == nullptr) {
        return 0;
    }
    if (mode_ != mode->id) {
        // Flat noise, coded by an encoder that has settled on it.
        std::unique_ptr<SpeexCodec> encoder = SpeexCodec::CreateEncoder(mode->quality);
        if (encoder == nullptr) {
            return 0;
        }
        std::mt19937 draw(7);
        std::uniform_int_distribution<int> noise(-4000, 4000);
        for (int f = 0; f < 6; ++f) {
            int16_t pcm[kFrameSamples];
            std::generate(pcm, pcm + kFrameSamples,
                          [&] { return static_cast<int16_t>(noise(draw)); });
            encoder->Encode(pcm, probe_, &probeLength_);
        }
        probeRms_ = DecodeTwice(probe_, probeLength_);
        mode_ = mode->id;
    }
    if (length != probeLength_ || probeRms_ <= 0) {
        return 0;
    }
    uint8_t probe[kFrameBytes];
    std::copy(probe_, probe_ + probeLength_, probe);
    for (int i = kFirstPair; i < kFirstPair + mode->pairBits; ++i) {
        const int mask = 1 << (7 - i % 8);
        probe[i / 8] = static_cast<uint8_t>((probe[i / 8] & ~mask) | (Bit(frame, i) ? mask : 0));
    }
    const int index = Bits(frame, kFirstPair + mode->pairBits, 5);
    return kPlayedPerProbed * std::exp(index / 3.5) * DecodeTwice(probe, length) / probeRms_;
}

}  // namespace rtp
