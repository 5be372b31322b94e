#include "calls/SpeexLevelProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/SpeexCodec.h"

namespace {
namespace ZEL_TEST_FILE {

// A held vowel: 140 Hz with its harmonics falling as 1/h, at peak.
std::vector<int16_t> Vowel(double peak, int frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 160);
    for (size_t i = 0; i < pcm.size(); ++i) {
        double v = 0;
        for (int h = 1; h <= 10; ++h) {
            v += std::sin(2 * M_PI * 140 * h * static_cast<double>(i) / 8000) / h;
        }
        pcm[i] = static_cast<int16_t>(std::lround(peak / 2.9 * v));
    }
    return pcm;
}

struct Coded {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> playedRms;  // as a decoder that heard them all plays them
};

Coded Code(const std::vector<int16_t>& pcm, int quality) {
    auto encoder = SpeexCodec::CreateEncoder(quality);
    auto decoder = SpeexCodec::CreateDecoder(4);
    Coded coded;
    for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
        std::vector<uint8_t> frame(160);
        int count = 0;
        encoder->Encode(pcm.data() + at, frame.data(), &count);
        frame.resize(static_cast<size_t>(count));
        int16_t out[160];
        int samples = 320;
        decoder->Decode(frame.data(), count, out, &samples);
        double energy = 0;
        for (int16_t s : out) {
            energy += static_cast<double>(s) * s;
        }
        coded.frames.push_back(frame);
        coded.playedRms.push_back(std::sqrt(energy / 160));
    }
    return coded;
}

// Frames of the modes read (8, 11 and 15 kbit/s) give their level; the
// others, and frames too short to hold their excitation gain, give none.
TEST(SpeexLevelProbe, ReadsTheModesItKnowsAndNothingPastAFrame) {
    const std::vector<int16_t> vowel = Vowel(8000, 12);
    for (const int quality : {4, 5, 8}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        const Coded coded = Code(vowel, quality);
        const std::vector<uint8_t>& frame = coded.frames.back();
        rtp::SpeexLevelProbe probe;
        EXPECT_GE(rtp::SpeexLevelProbe::ExcitationIndex(frame.data(), int(frame.size())), 0);
        EXPECT_GT(probe.Expected(frame.data(), int(frame.size())), 0);
        // Cut before the excitation gain's last bit.
        const int shorter = quality == 8 ? 4 : 3;
        EXPECT_EQ(-1, rtp::SpeexLevelProbe::ExcitationIndex(frame.data(), shorter));
        EXPECT_EQ(0, probe.Expected(frame.data(), shorter));
    }
    for (const int quality : {1, 2, 9, 10}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        const Coded coded = Code(vowel, quality);
        const std::vector<uint8_t>& frame = coded.frames.back();
        rtp::SpeexLevelProbe probe;
        EXPECT_EQ(-1, rtp::SpeexLevelProbe::ExcitationIndex(frame.data(), int(frame.size())));
        EXPECT_EQ(0, probe.Expected(frame.data(), int(frame.size())));
    }
    const uint8_t wideband[20] = {0x80 | (3 << 3)};
    rtp::SpeexLevelProbe probe;
    EXPECT_EQ(-1, rtp::SpeexLevelProbe::ExcitationIndex(wideband, 20));
    EXPECT_EQ(0, probe.Expected(wideband, 0));
}

// The estimate is an absolute level: the same vowel 12 dB softer is
// expected a quarter as loud (the gain comes in steps of a third), and each
// within a factor of two of what a decoder that heard every frame plays.
TEST(SpeexLevelProbe, ExpectsTheLevelTheDecoderPlays) {
    for (const int quality : {4, 5, 8}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        const Coded loud = Code(Vowel(16000, 25), quality);
        const Coded soft = Code(Vowel(4000, 25), quality);
        rtp::SpeexLevelProbe probe;
        for (size_t f = 10; f < loud.frames.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const double expectedLoud =
                probe.Expected(loud.frames[f].data(), int(loud.frames[f].size()));
            const double expectedSoft =
                probe.Expected(soft.frames[f].data(), int(soft.frames[f].size()));
            EXPECT_NEAR(4.0, expectedLoud / expectedSoft, 1.4);
            for (const double played :
                 {expectedLoud / loud.playedRms[f], expectedSoft / soft.playedRms[f]}) {
                EXPECT_GT(played, 0.5);
                EXPECT_LT(played, 2.0);
            }
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
