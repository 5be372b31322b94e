#include "foundation/PeerText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

String Units(const std::u16string& text) {
    return String(text.data(), static_cast<int>(text.size()));
}

std::u16string Utf16(char32_t c) {
    if (c < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(c));
    }
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

}  // namespace

// What a server or a peer puts into our sentences cannot reorder them, run
// off the line or hide in them.
TEST(PeerText, OutsideText) {
    const struct {
        const char16_t* text;
        int maxUnits;
        const char16_t* shown;
    } cases[] = {
        {u"SCRAM-SHA-1", 40, u"SCRAM-SHA-1"},
        // Each bidirectional control goes, embeddings, overrides, isolates and marks.
        {u"a\u202Eb\u202Ac\u202Bd\u202Ce\u202Df", 40, u"abcdef"},
        {u"a\u2066b\u2067c\u2068d\u2069e", 40, u"abcde"},
        {u"a\u200Eb\u200Fc\u061Cd", 40, u"abcd"},
        // Letters of either direction stay.
        {u"\u05e9\u05dc\u05d5\u05dd abc", 40, u"\u05e9\u05dc\u05d5\u05dd abc"},
        {u"two\nlines\tand\x7F", 40, u"two lines and "},
        // Every other way to a new line: C1 controls, NEL, the separators.
        {u"a\u0085b\u2028c\u2029d\u0080e\u009Ff", 40, u"a b c d e f"},
        // Characters that draw nothing go, each of them.
        {u"a\u200Bb\u200Cc\u200Dd\u2060e\uFEFFf", 40, u"abcdef"},
        {u"\u200B\u200B\u200Babcde", 5, u"abcde"},
        // A name that would look like another's: invisible operators, a
        // tag character, the soft hyphen, the Mongolian vowel separator and
        // the blank letters.
        {u"B\u2061\U000E0042\u00AD\u180E", 40, u"B"},
        {u"B\u3164\u115F\u1160\uFFA0", 40, u"B"},
        {u"\U0001F3F4\U000E0067\U000E0062\U000E007F", 40, u"\U0001F3F4"},
        // The example of the service browser: one line, in order.
        {u"Gate\u202Eway\u2028Second line", 40, u"Gateway Second line"},
        // A joiner inside an emoji sequence stays: the family is drawn as one.
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 40,
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {u"\u2764\uFE0F\u200D\U0001F525", 40, u"\u2764\uFE0F\u200D\U0001F525"},
        // but not at an end of one, nor between letters, nor after a
        // pictograph's removed tag.
        {u"\u200D\U0001F468\u200D", 40, u"\U0001F468"},
        {u"a\u200D\U0001F468\u200Db", 40, u"a\U0001F468b"},
        {u"abcdefgh", 5, u"abcde\u2026"},
        {u"abcde", 5, u"abcde"},
        // What is removed does not count against the length.
        {u"\u202E\u202E\u202E\U000E0041abcde", 5, u"abcde"},
        // A character above U+FFFF is kept whole or left out whole.
        {u"abcd\U0001F600z", 5, u"abcd\u2026"},
        {u"abc\U0001F600z", 5, u"abc\U0001F600\u2026"},
        // A lone surrogate is no character of the tables: it stays.
        {u"a\xD800"
         u"b",
         40,
         u"a\xD800"
         u"b"},
    };
    for (const auto& c : cases) {
        const String text = Units(c.text);
        EXPECT_EQ(OutsideText(text, c.maxUnits), Units(c.shown)) << text.toUtf8Bytes();
    }
}

// The gate against the Unicode character database the system ships
// (Debian's unicode-data): every control, format character and line or
// paragraph separator, and every letter that is a filler, is shown as a
// space or left out, and every other character stays as it is.
TEST(PeerText, EveryCharacterOfTheUnicodeTables) {
    const char* const path = "/usr/share/unicode/UnicodeData.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << path << " is missing: install the unicode-data package";
    std::vector<char> category(0x110000, 'n');  // 'n': unassigned
    std::string line;
    char32_t rangeStart = 0;
    int controls = 0;
    int formats = 0;
    int fillers = 0;
    while (std::getline(file, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ';');) {
            fields.push_back(field);
        }
        ASSERT_GE(fields.size(), 3u) << line;
        const auto c = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
        const std::string& name = fields[1];
        const std::string& cat = fields[2];
        char kind = 'k';
        if (cat == "Cc" || cat == "Zl" || cat == "Zp") {
            kind = 's';
            ++controls;
        } else if (cat == "Cf") {
            kind = 'r';
            ++formats;
        } else if (cat == "Lo" && name.find("FILLER") != std::string::npos) {
            kind = 'r';
            ++fillers;
        }
        if (name.find(", First>") != std::string::npos) {
            rangeStart = c;
            continue;
        }
        const char32_t first = name.find(", Last>") != std::string::npos ? rangeStart : c;
        for (char32_t each = first; each <= c; ++each) {
            category[each] = kind;
        }
    }
    // The tables of Unicode 15: 65 controls and 2 separators, 170 format
    // characters, 4 fillers.
    EXPECT_GE(controls, 67);
    EXPECT_GE(formats, 170);
    EXPECT_EQ(fillers, 4);
    int wrong = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;  // no character of a text
        }
        const char expected = category[c];
        const std::u16string shown = expected == 's'   ? u"a b"
                                     : expected == 'r' ? u"ab"
                                                       : u"a" + Utf16(c) + u"b";
        const String got = OutsideText(Units(u"a" + Utf16(c) + u"b"), 40);
        if (!(got == Units(shown)) && ++wrong <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " ("
                          << (expected == 'n' ? "unassigned" : std::string(1, expected))
                          << ") shown as " << got.toUtf8Bytes();
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
