#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/SpeexCodec.h"
#include "tests/platform/Sox_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kFrame = SpeexCodec::kFrameSamples;

// One second of a 1 kHz sine made by sox at the given amplitude (0..1).
std::vector<int16_t> Tone(const char* amplitude) {
    std::string bytes, error;
    EXPECT_TRUE(RunSox({"-n"}, "", SoxLinear(), {"synth", "1", "sine", "1000", "vol", amplitude},
                       &bytes, &error))
        << error;
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

double Rms(const std::vector<int16_t>& s, size_t from) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i) {
        sum += double(s[i]) * s[i];
    }
    return std::sqrt(sum / double(s.size() - from));
}

// The frequency from the rising zero crossings.
double Frequency(const std::vector<int16_t>& s, size_t from) {
    int rising = 0;
    for (size_t i = from + 1; i < s.size(); ++i) {
        rising += s[i - 1] < 0 && s[i] >= 0 ? 1 : 0;
    }
    return rising * 8000.0 / double(s.size() - from);
}

}  // namespace

// The frame sizes peers expect at each rate offered, with the two encoder
// settings that change them (voice activity detection would shrink silent
// frames).
TEST(SpeexCodec, FrameBytesFollowTheQuality) {
    const struct {
        int quality;
        int bytes;
    } cases[] = {{0, 6}, {1, 10}, {2, 15}, {4, 20}, {5, 28}};
    std::vector<int16_t> tone = Tone("0.3");
    std::vector<int16_t> silence(kFrame, 0);
    for (const auto& c : cases) {
        auto encoder = SpeexCodec::CreateEncoder(c.quality);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->frameSize(), kFrame);
        for (const int16_t* frame : {tone.data(), tone.data() + kFrame, silence.data()}) {
            uint8_t out[kFrame];
            int count = -1;
            EXPECT_EQ(encoder->Encode(frame, out, &count), 1);
            EXPECT_EQ(count, c.bytes) << "quality " << c.quality;
        }
    }
}

// At the two highest rates in use a pure tone keeps its pitch and level; the
// lower rates model speech too coarsely for a tone to be a fair measure.
TEST(SpeexCodec, ToneSurvivesARoundTrip) {
    std::vector<int16_t> tone = Tone("0.3");
    ASSERT_EQ(tone.size(), 8000u);
    for (int quality : {4, 5}) {
        SCOPED_TRACE(quality);
        auto encoder = SpeexCodec::CreateEncoder(quality);
        auto decoder = SpeexCodec::CreateDecoder(4);
        ASSERT_NE(decoder, nullptr);
        std::vector<int16_t> decoded(tone.size());
        for (size_t at = 0; at + kFrame <= tone.size(); at += kFrame) {
            uint8_t bits[kFrame];
            int count = 0;
            encoder->Encode(tone.data() + at, bits, &count);
            int bytes = 0;
            EXPECT_EQ(decoder->Decode(bits, count, decoded.data() + at, &bytes), 1);
            EXPECT_EQ(bytes, 320);
        }
        // The coder needs a few frames to settle.
        const size_t from = 10 * kFrame;
        EXPECT_NEAR(Frequency(decoded, from), 1000.0, 20.0);
        double gainDb = 20 * std::log10(Rms(decoded, from) / Rms(tone, from));
        EXPECT_NEAR(gainDb, 0.0, 3.0);
    }
}

TEST(SpeexCodec, DamagedFramesAreReportedNotFatal) {
    auto decoder = SpeexCodec::CreateDecoder(4);
    std::vector<int16_t> out(kFrame);
    int bytes = 0;
    const uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    decoder->Decode(garbage, sizeof garbage, out.data(), &bytes);
    EXPECT_EQ(bytes, 320);
    EXPECT_EQ(decoder->Decode(garbage, -1, out.data(), &bytes), 0);
    EXPECT_EQ(decoder->Decode(garbage, 0, out.data(), &bytes), 0);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
