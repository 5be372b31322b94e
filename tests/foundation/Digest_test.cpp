/*
 * Checks MD5 and SHA-1 against published messages, both through the one-call hex functions and
 * through the objects that take input in pieces. One object serves all cases of a table, so Init
 * or Reset must clear what the case before left behind. Further tests cover input after a finished
 * SHA-1 and the way text units become bytes.
 */
#include "foundation/Digest.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Encoding.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The explicit length keeps zero bytes in the message.
String bytes(const std::string& b) {
    return String(b.data(), 0, static_cast<int>(b.size()));
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The pointer is valid only while s lives. In a call such as Input(raw("abc"), 3) the temporary
// string lasts until Input has returned.
const uint8_t* raw(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

TEST(Md5, Rfc1321Vectors) {
    // RFC 1321, appendix A.5.
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    Md5 md5;
    for (const auto& c : cases) {
        EXPECT_EQ(Md5Hex(bytes(c.message)), String(c.digest)) << c.message;
        // The same message fed in uneven pieces, after a zero-length feed.
        md5.Init();
        // Zero and negative lengths must leave the state untouched, or the digest below would
        // differ.
        md5.Update(raw(c.message), 0);
        md5.Update(raw(c.message), -5);
        // Seven does not divide MD5's 64-byte block: in the 80-byte message the tenth piece covers
        // bytes 63 to 69 and so crosses a block edge.
        for (size_t i = 0; i < c.message.size(); i += 7) {
            std::string piece = c.message.substr(i, 7);
            md5.Update(raw(piece), static_cast<int>(piece.size()));
        }
        uint8_t digest[16];
        md5.Final(digest);
        EXPECT_EQ(HexBytes(digest, 16), String(c.digest)) << c.message;
    }
}

TEST(Sha1, Rfc3174Vectors) {
    // RFC 3174, section 7.3 (TEST1 to TEST4), and the digest of no bytes.
    struct Case {
        std::string piece;
        // The copies form one message: "a" with 1000000 is a million bytes, fed one at a time
        // below.
        int times;
        const char* digest;
    } cases[] = {
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
    };
    Sha1 sha1;
    for (const auto& c : cases) {
        EXPECT_EQ(Sha1Hex(bytes(repeat(c.piece, c.times))), String(c.digest)) << c.piece;
        sha1.Reset();
        for (int i = 0; i < c.times; ++i) {
            sha1.Input(raw(c.piece), static_cast<int>(c.piece.size()));
        }
        // Result finishes the hash and must succeed before Digest is read.
        ASSERT_EQ(sha1.Result(), 1);
        EXPECT_EQ(HexBytes(sha1.Digest(), 20), String(c.digest)) << c.piece;
    }
}

TEST(Sha1, ResultIsFinalAndLateInputCorrupts) {
    Sha1 sha1;
    sha1.Input(raw("abc"), 3);
    ASSERT_EQ(sha1.Result(), 1);
    // Asking again must not pad the message a second time; the digest below is still that of
    // "abc".
    ASSERT_EQ(sha1.Result(), 1);
    EXPECT_EQ(HexBytes(sha1.Digest(), 20), String("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // Input after the result makes Result return 0, and more input does not mend it. Reset makes
    // the object usable again.
    sha1.Input(raw("d"), 1);
    EXPECT_EQ(sha1.Result(), 0);
    sha1.Input(raw("e"), 1);
    EXPECT_EQ(sha1.Result(), 0);
    sha1.Reset();
    sha1.Input(raw("abc"), 3);
    ASSERT_EQ(sha1.Result(), 1);
    EXPECT_EQ(HexBytes(sha1.Digest(), 20), String("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(Digest, HexTakesTheLowByteOfEachUnit) {
    // A byte String (sign-extended units) hashes its bytes.
    EXPECT_EQ(Md5Hex(bytes("\xFF")), Md5Hex(String(u'\u00FF')));
    EXPECT_EQ(Sha1Hex(bytes(std::string("a\0b", 3))).length(), 40);
    // Would be equal if hashing stopped at the zero byte.
    EXPECT_NE(Sha1Hex(bytes(std::string("a\0b", 3))), Sha1Hex("a"));
}

}  // namespace ZEL_TEST_FILE
}  // namespace
