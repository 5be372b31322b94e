#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pango/pango.h>

#include "platform/gui/TextBidi.h"
#include "platform/gui/TextClusters.h"
#include "platform/gui/TextConvert.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Texts of ASCII only take a short way through the cluster and direction
// analysis; a letter past ASCII at their end sends the same text the long
// way, through the shaping and bidi libraries, and leaves the analysis of
// what stands before it as it was. The two ways must agree.
const std::u16string Beyond = u"\u00e9";

// Every ASCII character after every other, so that each pair of neighbours
// meets once, and texts with a line break, a paragraph separator, digits
// and neutrals alone.
std::vector<std::u16string> AsciiTexts() {
    std::vector<std::u16string> texts = {u"\r\n",
                                         u"a\r\nb",
                                         u"\n\r",
                                         u"\r\r\n\n",
                                         u"123",
                                         u"-5 + 3,2 %",
                                         u"a\rb\x1c"
                                         u"c",
                                         u"  ",
                                         u"x\t\x0b y",
                                         u"menu 1\nmenu 2"};
    for (char16_t first = 0; first < 0x80; ++first) {
        for (char16_t second = 0; second < 0x80; ++second) {
            texts.push_back(std::u16string{first, second});
        }
    }
    return texts;
}

std::string Shown(const std::u16string& text) {
    std::string shown;
    for (char16_t unit : text) {
        shown += std::to_string(unit) + " ";
    }
    return shown;
}

TEST(GuiTextAnalysis, AsciiClustersAreTheShapingLibrarys) {
    for (const std::u16string& text : AsciiTexts()) {
        std::vector<bool> quick = GraphemeStarts(text);
        std::vector<bool> full = GraphemeStarts(text + Beyond);
        full.resize(text.size());
        EXPECT_EQ(quick, full) << Shown(text);
    }
}

TEST(GuiTextAnalysis, AsciiLineEndsAreTheShapingLibrarys) {
    for (const std::u16string& text : AsciiTexts()) {
        std::vector<bool> quick = LineEnds(text);
        std::vector<bool> full = LineEnds(text + Beyond);
        full.resize(text.size());
        EXPECT_EQ(quick, full) << Shown(text);
    }
}

// Every character between two letters, asked of the shaping library itself:
// a line ends after it exactly where LineEnds says, and only a separator
// ends one.
TEST(GuiTextAnalysis, LineEndsAreTheShapingLibrarysForEveryCharacter) {
    int wrong = 0;
    for (char32_t c = 1; c < 0x110000 && wrong < 10; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        std::u16string text = u"a";
        if (c < 0x10000) {
            text += static_cast<char16_t>(c);
        } else {
            text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        text += u"b";
        const std::string utf8 = TextConvert::toUtf8Bytes(text);
        PangoLogAttr attributes[4];
        pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1,
                            pango_language_get_default(), attributes, 4);
        const bool library = attributes[2].is_mandatory_break != 0;
        const std::vector<bool> ends = LineEnds(text);
        const bool ours = ends[text.size() - 2];
        if (library != ours) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": the library "
                          << (library ? "ends" : "does not end") << " a line after it";
            ++wrong;
        }
    }
}

TEST(GuiTextAnalysis, AsciiDirectionsAreTheBidiLibrarys) {
    struct Case {
        std::u16string text;
        std::vector<int> isolates;
    };
    std::vector<Case> cases;
    for (const std::u16string& text : AsciiTexts()) {
        cases.push_back({text, {}});
    }
    // An isolate raises its text a level even when it is all ASCII.
    cases.push_back({u"To: ", {2}});
    cases.push_back({u"ab cd", {3}});
    cases.push_back({u"12\n34 56", {6}});
    for (const Case& c : cases) {
        const int size = static_cast<int>(c.text.size());
        const TextBidi quick(c.text, c.isolates);
        const TextBidi full(c.text + Beyond, c.isolates);
        EXPECT_EQ(quick.lineLevels(0, size), full.lineLevels(0, size)) << Shown(c.text);
        for (int unit = 0; unit < size; ++unit) {
            EXPECT_EQ(quick.paragraphLevel(unit), full.paragraphLevel(unit))
                << Shown(c.text) << "at " << unit;
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
