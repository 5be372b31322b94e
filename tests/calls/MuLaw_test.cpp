// support: platform/Sox
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/MuLaw.h"
#include "tests/platform/Sox_support.h"

namespace {
namespace ZEL_TEST_FILE {

// Checks the mu-law coder from single samples up to whole buffers. Fixed pairs pin down the
// per-sample functions first, then the buffer functions are tried with too little and enough room,
// and at last every 16-bit sample and every code is compared with sox. The buffer calls take their
// input length and capacity in bytes, return the bytes written, and use the capacity argument for
// both input and output.
TEST(MuLaw, WorkedValues) {
    const struct {
        int16_t sample;
        uint8_t code;
        int16_t decoded;
    } cases[] = {{0, 0xFF, 0},
                 {-1, 0x7E, -8},
                 {100, 0xF2, 104},
                 {32767, 0x80, 32124},
                 {-32768, 0x00, -32124}};
    for (const auto& c : cases) {
        EXPECT_EQ(MuLawFromLinear(c.sample), c.code) << c.sample;
        EXPECT_EQ(LinearFromMuLaw(c.code), c.decoded) << c.sample;
    }
}

TEST(MuLaw, BuffersThatDoNotFitAreLeftAlone) {
    std::vector<int16_t> samples(160, 1000);
    std::vector<uint8_t> codes(160, 0xAA);
    int capacity = 100;
    // 320 bytes hold 160 samples and need 160 codes, so room for 100 gives 0 and leaves both the
    // capacity and the output as they were.
    EXPECT_EQ(MuLawEncode(samples.data(), 320, codes.data(), &capacity), 0);
    EXPECT_EQ(capacity, 100);
    EXPECT_EQ(codes[0], 0xAA);
    capacity = 160;
    // The odd 321st byte is half a sample and yields no code.
    EXPECT_EQ(MuLawEncode(samples.data(), 321, codes.data(), &capacity), 160);
    EXPECT_EQ(capacity, 160);

    std::vector<int16_t> out(160, 7);
    capacity = 319;
    EXPECT_EQ(MuLawDecode(codes.data(), 160, out.data(), &capacity), 0);
    EXPECT_EQ(capacity, 319);
    EXPECT_EQ(out[0], 7);
    capacity = 400;
    // Decodes the codes left by the successful encode above; 400 bytes of room shrink to the 320
    // used.
    EXPECT_EQ(MuLawDecode(codes.data(), 160, out.data(), &capacity), 320);
    EXPECT_EQ(capacity, 320);
    EXPECT_EQ(out[0], LinearFromMuLaw(MuLawFromLinear(1000)));
}

// Every sample and every code against an independent coder. sox rounds a
// sample to 14 bits where this coder drops the two low bits (-1 must code to
// 0x7E, not to the code of 0), so sox gets each sample with those bits
// already cleared; the mapping from there on must be the same.
TEST(MuLaw, AgreesWithSoxBothWays) {
    std::vector<int16_t> samples, truncated;
    // An int counter, since an int16_t could never pass 32767 to end the loop.
    for (int v = -32768; v <= 32767; ++v) {
        samples.push_back(static_cast<int16_t>(v));
        // Clears downwards for negatives too: -1 becomes -4, and 7 becomes 4.
        truncated.push_back(static_cast<int16_t>(v & ~3));
    }
    std::string linear(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    std::string soxInput(reinterpret_cast<const char*>(truncated.data()), truncated.size() * 2);
    std::string theirs, error;
    ASSERT_TRUE(RunSox(SoxLinear(), soxInput, SoxMuLaw(), {}, &theirs, &error)) << error;
    ASSERT_EQ(theirs.size(), samples.size());
    std::vector<uint8_t> ours(samples.size());
    int capacity = static_cast<int>(ours.size());
    ASSERT_EQ(MuLawEncode(samples.data(), static_cast<int>(linear.size()), ours.data(), &capacity),
              65536);
    int wrong = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // The count goes up only on a mismatch, so all are counted but just the first five are
        // printed.
        if (ours[i] != static_cast<uint8_t>(theirs[i]) && wrong++ < 5) {
            ADD_FAILURE() << "sample " << samples[i] << ": " << int(ours[i]) << " vs "
                          << int(static_cast<uint8_t>(theirs[i]));
        }
    }
    EXPECT_EQ(wrong, 0);

    std::string codes;
    for (int c = 0; c < 256; ++c) {
        codes.push_back(static_cast<char>(c));
    }
    ASSERT_TRUE(RunSox(SoxMuLaw(), codes, SoxLinear(), {}, &theirs, &error)) << error;
    ASSERT_EQ(theirs.size(), 512u);
    std::vector<int16_t> expanded(256);
    capacity = 512;
    ASSERT_EQ(MuLawDecode(reinterpret_cast<const uint8_t*>(codes.data()), 256, expanded.data(),
                          &capacity),
              512);
    for (int c = 0; c < 256; ++c) {
        int16_t reference;
        // Copied out because the string's bytes need not be aligned for int16_t.
        std::memcpy(&reference, theirs.data() + 2 * c, 2);
        EXPECT_EQ(expanded[c], reference) << "code " << c;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
