#include "foundation/StringUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::vector<std::string> asBytes(const std::vector<String>& pieces) {
    std::vector<std::string> out;
    for (const String& p : pieces) {
        out.push_back(p.toUtf8Bytes());
    }
    return out;
}

}  // namespace

TEST(StringUtil, ReplaceAndSplit) {
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), String("ba"));
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), String("a::b::c"));
    EXPECT_EQ(ReplaceAll("abc", "x", "y"), String("abc"));
    EXPECT_EQ(ReplaceAll("", "x", "y"), String());
    EXPECT_EQ(ReplaceAll("xx", "x", ""), String());

    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"", ",", {}},
        {",", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a::b::", "::", {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asBytes(SplitString(c.text, c.separator)), c.pieces) << c.text;
    }
}

TEST(StringUtil, DelimitedValues) {
    EXPECT_EQ(TextAfter("key=value=x", "="), String("value=x"));
    EXPECT_EQ(TextAfter("key", "="), String());
    EXPECT_EQ(TextBetween("x[1]y", "[", "]"), String("1"));
    EXPECT_EQ(TextBetween("x]0[1]y", "[", "]"), String("1"));
    EXPECT_EQ(TextBetween("x[1y", "[", "]"), String());
    EXPECT_EQ(TextBetween("x1]y", "[", "]"), String());
    EXPECT_EQ(TextBetween("<a></a>", "<a>", "</a>"), String());
}

TEST(StringUtil, DigitsAndSizes) {
    EXPECT_EQ(DigitsOnly("+1 (555) 010-99x"), String("155501099"));
    EXPECT_EQ(PhoneDigits("+44 20"), String("4420"));
    constexpr int64_t KB = 1024;
    constexpr int64_t MB = KB * KB;
    constexpr int64_t GB = KB * MB;
    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {
        // Under a kilobyte in bytes, never "0.0 KB".
        {0, "0 bytes"},
        {1, "1 byte"},
        {20, "20 bytes"},
        {1023, "1023 bytes"},
        // Each unit up to the next, rounded to one decimal: 1.05 KB is
        // 1075.2 bytes.
        {KB, "1.0 KB"},
        {1075, "1.0 KB"},
        {1076, "1.1 KB"},
        {1536, "1.5 KB"},
        {10 * KB + 103, "10.1 KB"},
        {2048000, "2.0 MB"},
        // A size that rounds to 1024 of a unit is one of the next.
        {MB - 1, "1.0 MB"},
        {MB, "1.0 MB"},
        {190 * MB + 100 * KB, "190.1 MB"},
        {GB - 1, "1.0 GB"},
        {5 * GB / 2, "2.5 GB"},
        // Past the largest unit the whole part grows.
        {3000 * GB, "3000.0 GB"},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(FormatFileSize(c.bytes), String(c.text)) << c.bytes;
    }
}

TEST(StringUtil, TypedTexts) {
    struct Case {
        const char* text;
        bool phone;
        bool printable;
        bool userName;
    } cases[] = {
        {"", true, true, false},
        {"+15550100", true, true, true},
        {"john.doe_1#%*+-", false, true, true},
        {"john doe", false, true, false},
        {"a@b", false, true, false},
        {"tab\there", false, false, false},
        {"~", false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPhoneNumber(c.text), c.phone) << c.text;
        EXPECT_EQ(IsPrintable(c.text), c.printable) << c.text;
        EXPECT_EQ(IsValidUserName(c.text), c.userName) << c.text;
    }
    EXPECT_FALSE(IsPrintable(String(u'\u00e9')));
    EXPECT_FALSE(IsValidUserName(String(u'\u00e9')));
    EXPECT_FALSE(IsMadeOf(String(u"a\0", 2), ""));
}

TEST(StringUtil, ParseInteger) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {" 0x1F ", 31},
        {"12ab", 0},
        {"ab12", 12},
        {"-5", 5},
        {"", 0},
        {"0x", 0},
        {"0xff00FF", 0xFF00FF},
        {"16777215", 16777215},
        {"12 34", 34},
        {"9223372036854775807", INT64_MAX},
        // 2^64 + 1 wraps around to 1.
        {"18446744073709551617", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
    }
    EXPECT_EQ(ParseColor("0xFFFFFF"), 0xFFFFFF);
}

TEST(StringUtil, RandomTexts) {
    EXPECT_EQ(RandomDigits(0), String());
    EXPECT_EQ(RandomString(-1, "ab"), String());
    String digits = RandomDigits(64);
    EXPECT_EQ(digits.length(), 64);
    EXPECT_EQ(DigitsOnly(digits), digits);
    String id = RandomAlphanumeric(200);
    EXPECT_TRUE(IsMadeOf(id, ""));
    EXPECT_EQ(RandomString(10, "x"), String("xxxxxxxxxx"));

    // Every unit of a small alphabet shows up in a long draw.
    String draw = RandomString(400, "abc");
    std::set<char16_t> seen(draw.units().begin(), draw.units().end());
    EXPECT_EQ(seen.size(), 3u);
    // Two ids are not the same.
    EXPECT_NE(RandomAlphanumeric(16), RandomAlphanumeric(16));

    int64_t n = RandomNumber(6);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 999999);
}

TEST(StringUtil, OutsideList) {
    std::vector<String> many;
    for (int i = 1; i <= 300; ++i) {
        many.push_back("M" + (String() + i));
    }
    EXPECT_EQ(OutsideList(many, 3, 40, "%NN% more"), String("M1, M2, M3, 297 more"));
    EXPECT_EQ(OutsideList({"A", "B", "C"}, 3, 40, "%NN% more"), String("A, B, C"));
    EXPECT_EQ(OutsideList({"A", "B", "C", "D"}, 3, 40, "%NN% more"), String("A, B, C, 1 more"));
    EXPECT_EQ(OutsideList({}, 3, 40, "%NN% more"), String());
    EXPECT_EQ(OutsideList({String(u"X\u202E-ABCDEFGH", 11)}, 3, 4, "%NN% more"),
              String(u"X-AB\u2026", 5));
}

TEST(StringUtil, ImageMimeType) {
    struct Case {
        std::string bytes;
        const char* type;
    } cases[] = {
        {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), "image/jpeg"},
        {std::string("\xFF\xD8\xFF\xE1\x00\x10"
                     "Exif\x00",
                     11),
         "image/jpeg"},
        {std::string("\xFF\xD8\xFF\xE1\x00\x10Oops\x00", 11), ""},
        {std::string("\x89PNG\r\n\x1A\n\x00\x00", 10), "image/png"},
        // Nine bytes are too few, even for a PNG signature.
        {std::string("\x89PNG\r\n\x1A\n\x00", 9), ""},
        {"GIF89a....", "image/gif"},
        {"plain text", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageMimeType(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                static_cast<int>(c.bytes.size())),
                  String(c.type))
            << c.type;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
