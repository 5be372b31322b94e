#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

String units(std::initializer_list<char16_t> list) {
    std::u16string s(list);
    return String(s.data(), static_cast<int>(s.size()));
}

String bytes(const std::string& b) {
    return String(b.data(), 0, static_cast<int>(b.size()));
}

}  // namespace

TEST(String, ConstructionAndAccess) {
    EXPECT_EQ(String(u'\0').length(), 1);
    EXPECT_EQ(String(u"ab\0cd", 5).length(), 5);
    EXPECT_EQ(String(u"abcdef", 2, 100), String("cdef"));
    EXPECT_EQ(String(u"abcdef", 1, 2), String("bc"));
    EXPECT_EQ(bytes(std::string("a\0b", 3)).length(), 3);

    String abc("abc");
    for (int i : {-1, 3, 100}) {
        EXPECT_EQ(abc.charAt(i), 0xFFFF) << i;
    }
    EXPECT_EQ(String().charAt(0), 0xFFFF);
    EXPECT_EQ(abc.charAt(1), u'b');
}

TEST(String, BytesSignExtendAndRoundTrip) {
    String e9("\xE9");
    EXPECT_EQ(e9.charAt(0), 0xFFE9);
    EXPECT_STREQ(e9.narrow(), "\xE9");
    EXPECT_EQ(e9.toUTF8(), bytes("\xEF\xBF\xA9"));
    EXPECT_FALSE(e9.equals(String(u'\u00E9')));

    std::string all;
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(bytes(all).bytes(), all);

    // A copy never shares the narrow scratch of its source.
    String s("hello");
    const char* p = s.narrow();
    String copy(s);
    EXPECT_STREQ(copy.narrow(), "hello");
    EXPECT_NE(p, copy.narrow());
}

TEST(String, Utf8Conversions) {
    // Source: the text's own worked examples, with characters above U+FFFF
    // kept whole as surrogate pairs.
    struct Case {
        std::string utf8;
        String text;
    } cases[] = {
        {"\xC3\xA9", units({0x00E9})},
        {"\xF0\x9F\x98\x80", units({0xD83D, 0xDE00})},  // U+1F600
        {"\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},  // U+10FFFF
        {"a\xE2\x82\xAC", units({'a', 0x20AC})},
        {"", String()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes(c.utf8).fromUTF8(), c.text) << c.utf8;
        EXPECT_EQ(c.text.toUTF8(), bytes(c.utf8)) << c.utf8;
        EXPECT_EQ(c.text.toUtf8Bytes(), c.utf8);
    }
    EXPECT_EQ(units({0x00E9}).toUTF8().charAt(0), 0xFFC3);
}

TEST(String, Utf8DecodingIsLenient) {
    struct Case {
        std::string utf8;
        String text;
    } cases[] = {
        {"\x80"
         "A",
         String("A")},                          // stray continuation
        {"\xC3", String()},                     // unfinished at the end
        {"\xE2\x82\xC3\xA9", units({0x00E9})},  // abandoned by a lead byte
        {"\xC3"
         "A\xA9",
         units({'A', 0x00E9})},                     // ASCII inside a sequence
        {"\xF8\x88\x80\x80\x80", units({0xFFFD})},  // beyond U+10FFFF
        {"\xED\xA0\xBD", units({0xD83D})},          // an encoded lone surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes(c.utf8).fromUTF8(), c.text);
    }
}

TEST(String, ToUtf8StopsAtNul) {
    EXPECT_EQ(units({'a', 0, 'b'}).toUTF8(), String("a"));
    // A lone surrogate is encoded on its own as three bytes.
    EXPECT_EQ(units({0xD800}).toUtf8Bytes(), "\xED\xA0\x80");
}

TEST(String, Search) {
    String abc("abc");
    EXPECT_EQ(abc.indexOf(""), 0);
    EXPECT_EQ(String().indexOf(""), 0);
    EXPECT_EQ(abc.indexOf("", 0), 0);
    EXPECT_EQ(String().indexOf("", 0), -1);
    EXPECT_EQ(abc.indexOf("c"), 2);
    EXPECT_EQ(abc.indexOf("x"), -1);
    EXPECT_EQ(String("abab").indexOf("b", 2), 3);
    EXPECT_EQ(abc.indexOf("a", -1), -1);
    EXPECT_EQ(abc.indexOf("a", 3), -1);

    String s("a/b/c");
    EXPECT_EQ(s.lastIndexOf(u'/', 100), 3);
    EXPECT_EQ(s.lastIndexOf(u'/', -1), 3);
    EXPECT_EQ(s.lastIndexOf(u'/', 2), 1);
    EXPECT_EQ(s.lastIndexOf(u'x', 4), -1);
    EXPECT_EQ(String().lastIndexOf(u'x', 0), -1);

    for (const String& t : {String(), abc}) {
        EXPECT_TRUE(t.startsWith(""));
        EXPECT_TRUE(t.endsWith(""));
    }
    EXPECT_TRUE(abc.startsWith("ab"));
    EXPECT_FALSE(abc.startsWith("abcd"));
    EXPECT_TRUE(abc.endsWith("bc"));
    EXPECT_FALSE(abc.endsWith("xabc"));
}

TEST(String, OrderIsOrdinal) {
    EXPECT_EQ(String("ab").compareTo("abc"), -1);
    EXPECT_EQ(String("b").compareTo("abc"), 1);
    EXPECT_EQ(String("x").compareTo("x"), 0);
    EXPECT_TRUE(String("Z") < String("a"));
    EXPECT_TRUE(String("a") < String("\xE9"));  // 0x61 < 0xFFE9
}

TEST(String, Substrings) {
    String abcd("abcd");
    EXPECT_EQ(abcd.substring(2, 100), String("cd"));
    EXPECT_EQ(abcd.substring(4), String());
    EXPECT_EQ(abcd.substring(-1, 2), String());
    EXPECT_EQ(abcd.substring(3, 1), String());
    EXPECT_EQ(abcd.substring(1), String("bcd"));

    EXPECT_EQ(String("\tx\r\n").trim(), String("\tx\r\n"));
    EXPECT_EQ(String("  a  ").trim(), String("a"));
    EXPECT_EQ(String("   ").trim(), String());
}

TEST(String, CaseMapping) {
    EXPECT_EQ(String("AbC-1").toLowerCase(), String("abc-1"));
    EXPECT_EQ(String("AbC-1").toUpperCase(), String("ABC-1"));
    EXPECT_EQ(units({0x00C9}).toLowerCase(), units({0x00E9}));
    EXPECT_EQ(units({0x0416}).toLowerCase(), units({0x0436}));
    EXPECT_EQ(units({0xD83D, 0xDE00}).toUpperCase(), units({0xD83D, 0xDE00}));
}

// Byte strings equal but for ASCII case: what the call engine compares its
// protocol texts and usernames with.
TEST(String, EqualsNoCaseFoldsAsciiLettersOnly) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"udp", "UDP", true},
        {"PEER000011112222abcd", "peer000011112222ABCD", true},
        {"", "", true},
        {"udp", "udp ", false},
        {"udp", "ud", false},
        {"", "a", false},
        {"stun", "stum", false},
        {"@[\\]^", "`{|}~", false},       // one bit apart, as letters of either case are
        {"\xC3\xA9", "\xC3\x89", false},  // é and É in UTF-8: not ASCII letters
        {"\xC3\xA9", "\xC3\xA9", true},
        {nullptr, "udp", false},
        {"udp", nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.equal, EqualsNoCase(c.a, c.b))
            << (c.a != nullptr ? c.a : "null") << " / " << (c.b != nullptr ? c.b : "null");
    }
}

TEST(String, ConcatenationAndReplace) {
    EXPECT_EQ(String("x") + -12, String("x-12"));
    EXPECT_EQ(String() + 0, String("0"));
    EXPECT_EQ(String("a") + String("b") + u'c' + "d", String("abcd"));

    String s("a.b.c");
    s.replace(u'.', u'/');
    EXPECT_EQ(s, String("a/b/c"));
    s.replace(1, 4, "--");
    EXPECT_EQ(s, String("a--c"));
    s += "!";
    s += String("?");
    EXPECT_EQ(s, String("a--c!?"));
    s = "new";
    EXPECT_EQ(s, String("new"));
}

TEST(StringPair, HoldsCopies) {
    String a("k");
    StringPair p(a, "v");
    a += "x";
    EXPECT_EQ(p.first, String("k"));
    EXPECT_EQ(p.second, String("v"));
}

}  // namespace ZEL_TEST_FILE
}  // namespace
