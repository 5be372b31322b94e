#include "foundation/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <string>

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
