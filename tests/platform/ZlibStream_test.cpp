#include "platform/net/ZlibStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::vector<uint8_t> Deflated(Deflater& deflater, const std::string& text) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(deflater.Deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &out));
    return out;
}

// Reads until the inflater wants input again.
std::string Drain(Inflater& inflater, size_t capacity) {
    std::string got;
    std::vector<uint8_t> buffer(capacity);
    while (!inflater.NeedsInput()) {
        int n = inflater.Read(buffer.data(), buffer.size());
        EXPECT_GE(n, 0);
        if (n < 0) {
            break;
        }
        got.append(reinterpret_cast<char*>(buffer.data()), n);
    }
    return got;
}

const std::string kStanzas[] = {
    "<stream:stream to='example.org' xmlns='jabber:client' version='1.0'>",
    "<message to='romeo@example.net' type='chat'><body>Wherefore art thou?</body></message>",
    "<message to='romeo@example.net' type='chat'><body>Wherefore art thou?</body></message>",
    "<presence/>",
};

TEST(ZlibStreamTest, EveryWriteIsWhollyReadableAsSoonAsItsBytesArrive) {
    Deflater deflater;
    Inflater inflater;
    ASSERT_TRUE(deflater.IsReady() && inflater.IsReady());
    for (const std::string& stanza : kStanzas) {
        std::vector<uint8_t> wire = Deflated(deflater, stanza);
        inflater.Feed(wire.data(), wire.size());
        EXPECT_EQ(stanza, Drain(inflater, 4096));
    }
}

TEST(ZlibStreamTest, InputSplitAnywhereAndSmallReadsLoseNothing) {
    Deflater deflater;
    std::vector<uint8_t> wire;
    std::string sent;
    for (const std::string& stanza : kStanzas) {
        std::vector<uint8_t> part = Deflated(deflater, stanza);
        wire.insert(wire.end(), part.begin(), part.end());
        sent += stanza;
    }
    std::string big(100000, 'x');  // far more output than one read takes
    std::vector<uint8_t> part = Deflated(deflater, big);
    wire.insert(wire.end(), part.begin(), part.end());
    sent += big;
    for (size_t split : {size_t{1}, size_t{7}, wire.size()}) {
        for (size_t capacity : {size_t{1}, size_t{180}}) {
            SCOPED_TRACE(std::to_string(split) + " / " + std::to_string(capacity));
            Inflater inflater;
            std::string got;
            for (size_t at = 0; at < wire.size(); at += split) {
                inflater.Feed(wire.data() + at, std::min(split, wire.size() - at));
                got += Drain(inflater, capacity);
            }
            EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
        }
    }
}

TEST(ZlibStreamTest, CorruptInputFailsAndStaysFailed) {
    Inflater inflater;
    const uint8_t garbage[] = {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0x00, 0x01};
    inflater.Feed(garbage, sizeof garbage);
    uint8_t buffer[64];
    EXPECT_EQ(-1, inflater.Read(buffer, sizeof buffer));
    EXPECT_EQ(-1, inflater.Read(buffer, sizeof buffer));
    EXPECT_FALSE(inflater.Ended());
}

// A complete zlib stream of 5,000 'x' followed by the bytes "trailing", fed in
// pieces of every size and read into small and large buffers: a read gives
// nothing only while input is wanted, the whole text comes out, the stray
// bytes never do, and the end is told as an ended stream.
TEST(ZlibStreamTest, TheEndOfTheStreamIsToldWhateverFollowsIt) {
    const std::vector<uint8_t> wire = {0x78, 0x9c, 0xed, 0xc1, 0x31, 0x01, 0x00, 0x00, 0x00,
                                       0xc2, 0xa0, 0xda, 0x8b, 0x6f, 0x0a, 0x3f, 0xa0, 0x00,
                                       0x00, 0x00, 0x00, 0x80, 0xb7, 0x01, 0x14, 0x16, 0x28,
                                       0x48, 't',  'r',  'a',  'i',  'l',  'i',  'n',  'g'};
    const size_t streamEnd = wire.size() - 8;
    for (size_t cut : {wire.size(), streamEnd}) {
        for (size_t piece = 1; piece <= cut; ++piece) {
            for (size_t capacity : {size_t{1}, size_t{180}, size_t{65536}}) {
                SCOPED_TRACE(std::to_string(cut) + " / " + std::to_string(piece) + " / " +
                             std::to_string(capacity));
                Inflater inflater;
                std::vector<uint8_t> buffer(capacity);
                std::string got;
                size_t fed = 0;
                int n = 0;
                while (true) {
                    if (inflater.NeedsInput()) {
                        ASSERT_LT(fed, cut) << "input wanted after the end";
                        size_t count = std::min(piece, cut - fed);
                        inflater.Feed(wire.data() + fed, count);
                        fed += count;
                    }
                    n = inflater.Read(buffer.data(), buffer.size());
                    if (n < 0) {
                        break;
                    }
                    ASSERT_TRUE(n > 0 || inflater.NeedsInput()) << "an empty read wanting no input";
                    got.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
                }
                EXPECT_TRUE(inflater.Ended());
                EXPECT_FALSE(inflater.NeedsInput());
                EXPECT_TRUE(got == std::string(5000, 'x')) << got.size();
                EXPECT_EQ(-1, inflater.Read(buffer.data(), buffer.size()));
            }
        }
    }
}

TEST(ZlibStreamTest, BytesAfterTheEndOfTheStreamAreRefused) {
    // A complete zlib stream holding "a", then one stray byte.
    const uint8_t ended[] = {0x78, 0x9c, 0x4b, 0x04, 0x00, 0x00, 0x62, 0x00, 0x62, 0x2a};
    Inflater inflater;
    inflater.Feed(ended, sizeof ended);
    uint8_t buffer[64];
    EXPECT_EQ(1, inflater.Read(buffer, sizeof buffer));
    EXPECT_EQ('a', buffer[0]);
    EXPECT_EQ(-1, inflater.Read(buffer, sizeof buffer));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
