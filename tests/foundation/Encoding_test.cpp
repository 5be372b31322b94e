/*
 * Checks the text encoders: Base64 in both directions, hex, percent encoding for URLs and escaping
 * for XML. Base64 is tested through the raw functions, where the caller sizes the output, and
 * through the String forms built for text. The tables hold ordinary input as well as the edges:
 * zero bytes, stray characters and halves of surrogate pairs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Encoding.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

String bytes(const std::string& b) {
    return String(b.data(), 0, static_cast<int>(b.size()));
}

// Every unit of the literal, zero units included.
template <size_t N>
String utf16(const char16_t (&units)[N]) {
    return String(units, static_cast<int>(N - 1));
}

std::string decode(const std::string& text) {
    // Four characters give at most three bytes, and one more is needed for the closing zero: 8
    // characters get 7 bytes. The 0xAA fill makes a missing zero visible.
    std::vector<uint8_t> out(3 * text.size() / 4 + 1, 0xAA);
    int n = Base64Decode(text.data(), out.data(), static_cast<int>(text.size()));
    EXPECT_EQ(out[static_cast<size_t>(n)], 0) << "a zero byte follows the decoded bytes";
    return std::string(out.begin(), out.begin() + n);
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    // RFC 4648, section 10, and the short texts of our own examples.
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
    };
    for (const auto& c : cases) {
        std::string plain = c.plain;
        // Four characters for each started group of three bytes, plus the closing zero: "foob"
        // gets 4 * 2 + 1 = 9.
        std::vector<char> out(4 * ((plain.size() + 2) / 3) + 1, 'x');
        int n = Base64Encode(reinterpret_cast<const uint8_t*>(plain.data()), out.data(),
                             static_cast<int>(plain.size()));
        // Reads up to the first zero, so it also shows that the encoder ends its text; the fill of
        // 'x' would otherwise run on.
        EXPECT_EQ(std::string(out.data()), c.encoded);
        EXPECT_EQ(n, static_cast<int>(std::string(c.encoded).size()));
        EXPECT_EQ(Base64EncodeText(String(c.plain)), String(c.encoded));
        EXPECT_EQ(decode(c.encoded), plain) << c.encoded;
        EXPECT_EQ(Base64DecodeText(String(c.encoded)), String(c.plain));
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    // 256, 255 and 254 bytes leave 1, 0 and 2 over when divided by three, which covers each kind
    // of padding.
    for (size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
        std::string piece = all.substr(all.size() - length);
        String text = Base64EncodeText(bytes(piece));
        EXPECT_EQ(decode(text.bytes()), piece);
    }
}

TEST(Base64, DecodingIsLenient) {
    struct Case {
        // A std::string, not a pointer, because one text has a zero byte inside.
        std::string text;
        std::string expected;
    } cases[] = {
        {"YW\r\nJj", "abc"},
        // "=" is skipped wherever it stands: 'YQYQ' is one group.
        {"YQ==YQ==", "\x61\x06\x10"},
        {std::string("YW\0Jj", 5), "abc"},
        // Characters outside the alphabet count as 0.
        {"YW J", std::string("\x61\x60\x09", 3)},
        {"-A==", std::string("\0", 1)},
        // A final group of one character gives nothing.
        {"YWJjZ", "abc"},
        {"", ""},
        {"====", ""},
    };
    // Two characters left at the end give one byte, so "-A==" becomes a single zero byte. In "YW
    // J" the blank counts as 0 and still takes its place in the group, giving 61 60 09.
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.text), c.expected) << c.text;
    }
}

TEST(Base64, DecodeTextEndsAtTheFirstZeroByte) {
    EXPECT_EQ(Base64DecodeText(Base64EncodeText(bytes(std::string("a\0b", 3)))), String("a"));
    // Three characters counted as 0 decode to zero bytes, so the text ends before it starts.
    EXPECT_EQ(Base64DecodeText("!!!"), String());
    EXPECT_EQ(Base64DecodeText(Base64EncodeText(bytes("\xFF\x80"))), bytes("\xFF\x80"));
}

TEST(Encoding, HexAndPercent) {
    const uint8_t data[] = {0x0A, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(HexBytes(data, 2), String("0aff"));
    EXPECT_EQ(HexBytes(data, 4), String("0aff007f"));
    EXPECT_EQ(HexBytes(data, 0), String());
    EXPECT_EQ(PercentEncodeByte(0xC3), String("%c3"));
    // Small values keep both digits.
    EXPECT_EQ(PercentEncodeByte(0x00), String("%00"));
}

TEST(Encoding, UrlEncode) {
    struct Case {
        String text;
        const char* expected;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"=/?%+", "%3d%2f%3f%25%2b"},
        {utf16(u"\u00e9"), "%c3%a9"},
        {utf16(u"\u20ac"), "%e2%82%ac"},
        {utf16(u"\u007f\u0080\u07ff\u0800"), "%7f%c2%80%df%bf%e0%a0%80"},
        // Above U+FFFF: one 4-byte sequence for the pair; a lone half keeps
        // its own three bytes.
        {utf16(u"\U0001F600"), "%f0%9f%98%80"},
        {String(u"\xD83D", 1), "%ed%a0%bd"},
        {"", ""},
    };
    // Text is turned into UTF-8 first and then escaped byte by byte: U+00E9 is c3 a9 and gives
    // "%c3%a9". The row from U+007F to U+0800 stands at the edges between one, two and three
    // bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), String(c.expected)) << c.expected;
    }
}

TEST(Encoding, XmlEscapeReplacesMarkupAndDropsForbiddenUnits) {
    struct Case {
        String text;
        String expected;
    } cases[] = {
        {"\"'&", "&quot;&apos;&amp;"},
        {"&lt;", "&amp;lt;"},
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        // U+0000, the other C0 controls and U+FFFE/U+FFFF are not XML characters.
        {utf16(u"a\u0000b\u0001\u0008\u000b\u000c\u001f\ufffe\uffffc"), "abc"},
        // A pair stays; a lone half of one goes.
        {utf16(u"\U0001F600"), utf16(u"\U0001F600")},
        {utf16(u"x\xD83Dy\xDE00z"), "xyz"},
        {utf16(u"\xDE00\xD83D"), ""},
        {utf16(u"\u00e9\ud7ff\ue000\ufffd"), utf16(u"\u00e9\ud7ff\ue000\ufffd")},
    };
    // Existing entities are escaped again, "&lt;" becoming "&amp;lt;", so text must pass through
    // only once. Halves in the wrong order form no pair, and both are dropped.
    for (const auto& c : cases) {
        EXPECT_EQ(XmlEscape(c.text), c.expected) << c.text.toUtf8Bytes();
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
