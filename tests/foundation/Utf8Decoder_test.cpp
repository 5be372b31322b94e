#include "foundation/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/foundation/FakeInputStream.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Everything the decoder gives, max units per call.
std::u16string decodeAll(const std::string& bytes, int pieceSize, int max) {
    FakeInputStream source(bytes, pieceSize);
    Utf8Decoder decoder(1024);
    decoder.Attach(&source);
    std::u16string out;
    char16_t units[64];
    int n;
    while ((n = decoder.Read(units, 3, max)) > 0) {
        EXPECT_LE(n, max);
        out.append(units + 3, static_cast<size_t>(n));
    }
    EXPECT_EQ(decoder.GetBytesRead(), static_cast<int>(bytes.size()));
    return out;
}

}  // namespace

TEST(Utf8Decoder, DecodesAcrossEverySplit) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    const Case cases[] = {
        {"plain ascii", u"plain ascii"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        // Above U+FFFF: a surrogate pair, not the truncated low 16 bits.
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        // Lenient: ASCII inside a sequence is emitted and the sequence goes on.
        {"\xC3"
         "a\xA9",
         u"a\u00E9"},
        // A stray continuation gives nothing; a lead byte drops an open sequence.
        {"\x80x\xE2\x82"
         "b\xC3\xA9",
         u"xb\u00E9"},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 2, 3, 1000}) {
            for (int max : {1, 2, 50}) {
                EXPECT_EQ(decodeAll(c.bytes, piece, max), c.units)
                    << c.bytes << " piece " << piece << " max " << max;
            }
        }
    }
}

// Whole sequences of text that is not ASCII are decoded a run at a time;
// whatever the bytes, the units must be those of the byte-at-a-time path.
TEST(Utf8Decoder, RunsOfSequencesDecodeAsByteAtATime) {
    auto oneByOne = [](const std::string& bytes) {
        Utf8Accumulator accumulator;
        std::u16string out;
        for (char b : bytes) {
            accumulator.feed(static_cast<uint8_t>(b), [&](char16_t u) { out += u; });
        }
        return out;
    };
    std::vector<std::string> texts = {
        "Привет, мир! 你好世界 😀😃 mixed текст",
        // Beyond U+10FFFF, overlong, five- and six-byte leads.
        "\xF4\x90\x80\x80 \xF7\xBF\xBF\xBF \xC0\x80 \xE0\x80\x80 \xF8\x88\x80\x80\x80 "
        "\xFC\x84\x80\x80\x80\x80",
        // Cut sequences before ASCII, before another lead, at the end;
        // continuations past a whole sequence.
        "\xD0\xBF\xD0"
        "a\xE4\xBD\xD0\xBF\xF0\x9F\x98"
        "x\xC3\xA9\x80\x80\xBF\xE4",
    };
    // Bytes of UTF-8's shapes in a random order, the same every run.
    std::minstd_rand random(7);
    const uint8_t kBytes[] = {'a',  ' ',  '\r', '\n', 0x80, 0xBF, 0x9F,
                              0xC3, 0xD0, 0xE4, 0xEF, 0xF0, 0xF4, 0xF8};
    for (int t = 0; t < 20; ++t) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += static_cast<char>(kBytes[random() % sizeof kBytes]);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const std::u16string expected = oneByOne(text);
        for (int piece : {1, 2, 3, 7, 1000}) {
            for (int max : {1, 2, 3, 50}) {
                EXPECT_EQ(decodeAll(text, piece, max), expected)
                    << text << " piece " << piece << " max " << max;
            }
        }
    }
}

TEST(Utf8Decoder, NoSourceOrExhausted) {
    Utf8Decoder decoder(16);
    char16_t out[4];
    EXPECT_EQ(decoder.Read(out, 0, 4), -1);

    FakeInputStream empty("", 4);
    decoder.Attach(&empty);
    EXPECT_EQ(decoder.Read(out, 0, 4), -1);
}

TEST(Utf8Decoder, BytesReadCountsSourceBytesAndSurvivesAttach) {
    FakeInputStream first(std::string(40, 'a'), 100);
    Utf8Decoder decoder(16);
    decoder.Attach(&first);
    char16_t out[8];
    EXPECT_EQ(decoder.Read(out, 0, 8), 8);
    EXPECT_EQ(decoder.GetBytesRead(), 16);  // one fill of the buffer

    FakeInputStream second("\xC3", 100);
    decoder.Attach(&second);
    EXPECT_EQ(decoder.GetBytesRead(), 16);
    // The half sequence of the old source is forgotten, and so is this one.
    EXPECT_EQ(decoder.Read(out, 0, 8), -1);
    EXPECT_EQ(decoder.GetBytesRead(), 17);
    decoder.SetBytesRead(0);
    EXPECT_EQ(decoder.GetBytesRead(), 0);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
