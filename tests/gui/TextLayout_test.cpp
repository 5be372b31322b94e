#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "WidgetFixture_support.h"
#include "gui/RunBuilders.h"
#include "gui/TextLayout.h"
#include "gui/TextLine.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class TextLayoutTest : public testing::Test {
  protected:
    FixedWidthMetrics metrics;
    Font font;
};

TEST_F(TextLayoutTest, WrapsByTheWalkOfPiecesAndCharacters) {
    struct Case {
        const char* text;
        int width;
        bool atSpaces;
        const char* lines;
    };
    // Widths are units of 6 pixels; 'W' is 30 pixels wide.
    const Case cases[] = {
        // A word that fits a line moves whole, after one word or more.
        {"aaaa bbbbbbbbb", 60, true, "aaaa /bbbbbbbbb"},
        {"aa bb cccccccc", 60, true, "aa bb /cccccccc"},
        // A word as wide as the line, its space hanging past the margin.
        {"aa bbbbbbbbbb cc", 60, true, "aa /bbbbbbbbbb /cc"},
        {"aaaaaaaaaa bb", 60, true, "aaaaaaaaaa /bb"},
        // Only a word longer than a line is cut, from where the line has room.
        {"aaaa bbbbbbbbbbbb", 60, true, "aaaa bbbbb/bbbbbbb"},
        // Between any two characters when not wrapping at spaces.
        {"abcdefghijkl", 30, false, "abcde/fghij/kl"},
        {"ab cd ef", 30, false, "ab cd/ ef"},
        // A newline at the end adds no line; an empty middle line keeps one empty fragment.
        {"ab\n", 60, true, "ab"},
        {"a\n\nb", 60, true, "a//b"},
        // A unit wider than the width stands alone; the line before it gets an empty fragment.
        {"W", 20, true, "/W"},
        {"aWb", 20, false, "a/W/b"},
        {"", 60, true, ""},
        // Between whole characters only: a cut by units would split a
        // surrogate pair or an emoji sequence and draw two replacement
        // characters. A chat line of thumbs up (two units each):
        {"\U0001F44D\U0001F44D\U0001F44D\U0001F44D\U0001F44D\U0001F44D\U0001F44D", 30, false,
         "\U0001F44D\U0001F44D/\U0001F44D\U0001F44D/\U0001F44D\U0001F44D/\U0001F44D"},
        {"\U0001F44D\U0001F44D\U0001F44D\U0001F6B2 ok", 30, true,
         "\U0001F44D\U0001F44D/\U0001F44D\U0001F6B2 /ok"},
        // A thumb with a skin tone, a flag, a letter with a combining accent.
        {"ab\U0001F44D\U0001F3FD", 30, false, "ab/\U0001F44D\U0001F3FD"},
        {"abc\U0001F1E9\U0001F1EA", 30, false, "abc/\U0001F1E9\U0001F1EA"},
        {"abcde\u0301f", 30, false, "abcd/e\u0301f"},
        // A family joined by ZWJ is wider than the line and stands alone.
        {"x\U0001F468\u200D\U0001F469\u200D\U0001F467y", 30, false,
         "x/\U0001F468\u200D\U0001F469\u200D\U0001F467/y"},
        // A blank followed by a combining mark is one character with it.
        {"ab \u0301cdefgh", 30, true, "ab \u0301c/defgh"},
        // Every separator the shaping library ends a line at ends one here,
        // and none is drawn: a carriage return and a line feed end one line.
        {"one\u2028two", 60, true, "one/two"},
        {"one\u2029two\u0085three", 60, true, "one/two/three"},
        {"a\rb\r\nc\vd\fe", 60, true, "a/b/c/d/e"},
        {"\u05e9\u2028\u05dc", 60, true, "\u05e9/\u05dc"},
        {"ab\u2028", 60, false, "ab"},
    };
    for (const Case& c : cases) {
        TextLayout layout(String::fromUtf8Bytes(c.text), font, 0);
        layout.wrap(c.width, c.atSpaces);
        EXPECT_EQ(LinesOf(layout), c.lines) << c.text;
    }
}

// Laid out with the real fonts, every piece a line draws is one line for
// the shaping library that draws it, whatever breaks the text holds: no
// piece is drawn as two lines, the second over the line below.
TEST(TextLayoutShaped, EveryPieceIsOneLineForTheShapingLibrary) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    const char16_t* const texts[] = {
        u"one\u2028two three four five six seven eight",
        u"one\u2029two\u0085three\rfour\r\nfive\vsix\fseven\neight",
        u"\u05e9\u05dc\u05d5\u05dd\u2028\u05e2\u05d5\u05dc\u05dd and more words",
        u"\U0001F44D\u2028\U0001F44D\u2029end",
    };
    for (const char16_t* text : texts) {
        for (const bool atSpaces : {true, false}) {
            TextLayout layout(String(text, static_cast<int>(std::u16string(text).size())), Font(),
                              0);
            layout.wrap(120, atSpaces);
            for (const TextLine& line : layout.lines()) {
                for (const TextFragment& fragment : line.fragments) {
                    const String piece = layout.textRef().substring(
                        fragment.start, fragment.start + fragment.length);
                    const std::string utf8 = piece.toUtf8Bytes();
                    PangoLayout* shaped = pango_layout_new(context);
                    pango_layout_set_text(shaped, utf8.data(), static_cast<int>(utf8.size()));
                    EXPECT_EQ(pango_layout_get_line_count(shaped), 1) << "[" << utf8 << "]";
                    g_object_unref(shaped);
                }
            }
        }
    }
    g_object_unref(context);
}

TEST_F(TextLayoutTest, EmptyMiddleLineIsOneFontHigh) {
    TextLayout layout(String("a\n\nb"), font, 0);
    layout.wrap(60, true);
    ASSERT_EQ(layout.lineCount(), 3);
    EXPECT_EQ(layout.line(1).height(), FixedWidthMetrics::Height);
    EXPECT_EQ(layout.height(), 3 * FixedWidthMetrics::Height);
    EXPECT_EQ(layout.width(), 6);
    EXPECT_EQ(layout.singleLineHeight(), FixedWidthMetrics::Height);
}

TEST_F(TextLayoutTest, LineLimitCutsAndOnlyUnlimitedWrapsAreCached) {
    TextLayout layout(String("a\nb\nc\nd\ne"), font, 0);
    layout.setLineLimit(2);
    layout.wrap(60, true);
    EXPECT_EQ(LinesOf(layout), "a/b");

    layout.setLineLimit(0);
    metrics.measured = 0;
    layout.wrap(60, true);
    EXPECT_EQ(LinesOf(layout), "a/b/c/d/e");
    EXPECT_GT(metrics.measured, 0) << "the limited wrap was not cached";

    layout.setLineLimit(2);
    metrics.measured = 0;
    layout.wrap(60, true);
    EXPECT_EQ(LinesOf(layout), "a/b");
    EXPECT_EQ(metrics.measured, 0) << "cut from the cached five lines";

    // The other wrap mode is another cache entry.
    layout.wrap(60, false);
    EXPECT_GT(metrics.measured, 0);
}

TEST_F(TextLayoutTest, RecolouringReachesCachedWraps) {
    TextLayout layout(String("one two"), font, 0x111111);
    layout.wrap(60, true);
    layout.wrap(24, true);
    layout.setColors(0x222222, 0x333333);
    layout.wrap(60, true);
    for (const TextFragment& fragment : layout.line(0).fragments) {
        EXPECT_EQ(fragment.selectedColour, 0x222222u);
        EXPECT_EQ(fragment.colour, 0x333333u);
    }
}

TEST_F(TextLayoutTest, PicturesAndUnbreakableRunsStayWhole) {
    auto picture = BlankPicture(24, 16);
    std::vector<TextRun> runs{TextRun("aaaaaaaa", font, 0, 0),
                              TextRun(":)", font, 0, 0, picture.get()),
                              TextRun("xyzxyzxyzxyz", font, 0, 0, nullptr, true)};
    TextLayout layout(runs);
    layout.wrap(60, true);
    EXPECT_EQ(LinesOf(layout), "aaaaaaaa/[img]/xyzxyzxyzxyz");
    // A picture line is as tall as the picture, its baseline at half of it.
    EXPECT_EQ(layout.line(1).height(), 16);
    EXPECT_EQ(layout.line(1).ascent(), 8);
    EXPECT_EQ(layout.line(2).width(layout.textRef()), 72) << "overflows rather than breaks";
}

TEST_F(TextLayoutTest, RightToLeftWordsAreMarkedAndNotMerged) {
    // "abc " then a Hebrew word, then Arabic after a newline.
    TextLayout layout(String::fromUtf8Bytes("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D de\n"
                                            "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"),
                      font, 0);
    layout.wrap(200, true);
    ASSERT_EQ(layout.lineCount(), 2);
    const TextLine first = layout.line(0);
    ASSERT_EQ(first.fragments.size(), 3u);
    EXPECT_FALSE(first.fragments[0].rightToLeft);
    EXPECT_TRUE(first.fragments[1].rightToLeft);
    EXPECT_FALSE(first.fragments[2].rightToLeft);
    EXPECT_TRUE(layout.line(1).fragments[0].rightToLeft);
}

// The lines as they are seen, left to right: fragments in line order, each
// right-to-left one read backwards, lines split by '/'.
std::string VisualOf(const TextLayout& layout) {
    std::string out;
    for (int i = 0; i < layout.lineCount(); ++i) {
        out += i > 0 ? "/" : "";
        for (const TextFragment& fragment : layout.line(i).fragments) {
            if (fragment.isImage()) {
                out += "[img]";
                continue;
            }
            // Whole characters, a surrogate pair as one.
            std::vector<std::u16string> chars;
            const std::u16string& units = layout.textRef().units();
            for (int u = fragment.start; u < fragment.start + fragment.length; ++u) {
                bool pairEnd = u > fragment.start && units[u] >= 0xDC00 && units[u] <= 0xDFFF;
                if (pairEnd) {
                    chars.back() += units[u];
                } else {
                    chars.emplace_back(1, units[u]);
                }
            }
            if (fragment.rightToLeft) {
                std::reverse(chars.begin(), chars.end());
            }
            std::u16string seen;
            for (const std::u16string& c : chars) {
                seen += c;
            }
            out += String(seen.data(), static_cast<int>(seen.size())).toUtf8Bytes();
        }
    }
    return out;
}

TEST_F(TextLayoutTest, MixedDirectionsAreSeenInTheBidiAlgorithmsOrder) {
    // Hebrew: shalom \u05E9\u05DC\u05D5\u05DD, olam \u05E2\u05D5\u05DC\u05DD; Arabic: marhaba
    // \u0645\u0631\u062D\u0628\u0627. A paragraph reads in the direction of its first
    // letter of either kind; each word keeps its own. A '|' ends a first run and
    // the rest opens an isolate, as a chat message's body follows its time and name.
    StandInSmileys smileys;
    struct Case {
        const char* text;
        int width;
        const char* seen;
    };
    const Case cases[] = {
        // "How are you?": the question mark ends the sentence, at its left.
        {"\u05DE\u05D4 \u05E9\u05DC\u05D5\u05DE\u05DA?", 400,
         "?\u05DA\u05DE\u05D5\u05DC\u05E9 \u05D4\u05DE"},
        // The blank between a Hebrew and a Latin word stays between them.
        {"\u05E9\u05DC\u05D5\u05DD friends", 400, "friends \u05DD\u05D5\u05DC\u05E9"},
        {"ok \u05E9\u05DC\u05D5\u05DD friends", 400, "ok \u05DD\u05D5\u05DC\u05E9 friends"},
        {"Hello \u0645\u0631\u062D\u0628\u0627 world", 400,
         "Hello \u0627\u0628\u062D\u0631\u0645 world"},
        // Numbers read left to right inside right-to-left text.
        {"\u05E9\u05DC\u05D5\u05DD 123 \u05E2\u05D5\u05DC\u05DD", 400,
         "\u05DD\u05DC\u05D5\u05E2 123 \u05DD\u05D5\u05DC\u05E9"},
        {"\u0645\u0631\u062D\u0628\u0627 \u0661\u0662\u0663!", 400,
         "!\u0661\u0662\u0663 \u0627\u0628\u062D\u0631\u0645"},
        {"\u05E7\u05D5\u05D3 ABC-123 \u05DB\u05D0\u05DF", 400,
         "\u05DF\u05D0\u05DB ABC-123 \u05D3\u05D5\u05E7"},
        // A left-to-right sentence keeps its full stop at its right end.
        {"Price: 50 \u05E9\u05E7\u05DC.", 400, "Price: 50 \u05DC\u05E7\u05E9."},
        {"123 ?", 400, "123 ?"},
        // Wrapped: the blank that ends a line goes to the paragraph's side.
        {"ok \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", 50,
         "ok \u05DD\u05D5\u05DC\u05E9 /\u05DD\u05DC\u05D5\u05E2"},
        // A smiley between two Hebrew words stands between them.
        {"\u05E9\u05DC\u05D5\u05DD :) \u05E2\u05D5\u05DC\u05DD", 400,
         "\u05DD\u05DC\u05D5\u05E2 [img] \u05DD\u05D5\u05DC\u05E9"},
        // An isolated body after a Latin time and name reads in its own
        // direction: a Hebrew or Arabic sentence ends at its left, the time
        // and name stay first.
        {"12:00 Dan: |\u05DE\u05D4 \u05E9\u05DC\u05D5\u05DE\u05DA?", 400,
         "12:00 Dan: ?\u05DA\u05DE\u05D5\u05DC\u05E9 \u05D4\u05DE"},
        {"12:00 Dan: |\u0645\u0631\u062D\u0628\u0627!", 400,
         "12:00 Dan: !\u0627\u0628\u062D\u0631\u0645"},
        {"12:00 Dan: |\u05E9\u05DC\u05D5\u05DD :) \u05E2\u05D5\u05DC\u05DD.", 400,
         "12:00 Dan: .\u05DD\u05DC\u05D5\u05E2 [img] \u05DD\u05D5\u05DC\u05E9"},
        // Wrapped inside the body: each line keeps the body's direction.
        {"12:00 Dan: |\u05DE\u05D4 \u05E9\u05DC\u05D5\u05DE\u05DA?", 100,
         "12:00 Dan: \u05D4\u05DE /?\u05DA\u05DE\u05D5\u05DC\u05E9"},
        // A Latin body with a Hebrew word reads as before.
        {"12:00 Dan: |see \u05E9\u05DC\u05D5\u05DD here.", 400,
         "12:00 Dan: see \u05DD\u05D5\u05DC\u05E9 here."},
        // The body's next paragraphs read in their own direction too.
        {"Dan: |\u05E9\u05DC\u05D5\u05DD.\n\u05E2\u05D5\u05DC\u05DD!", 400,
         "Dan: .\u05DD\u05D5\u05DC\u05E9/!\u05DD\u05DC\u05D5\u05E2"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        size_t bar = text.find('|');
        std::vector<TextRun> runs;
        if (bar != std::string::npos) {
            runs.emplace_back(String::fromUtf8Bytes(text.substr(0, bar)), font, 0, 0);
            text.erase(0, bar + 1);
        }
        std::vector<TextRun> body =
            SplitSmileys(TextRun(String::fromUtf8Bytes(text), font, 0, 0), smileys);
        body.front().opensIsolate = bar != std::string::npos;
        runs.insert(runs.end(), body.begin(), body.end());
        TextLayout layout(runs);
        layout.wrap(c.width, true);
        EXPECT_EQ(VisualOf(layout), c.seen) << c.text;
    }
}

TEST_F(TextLayoutTest, RightToLeftRangesIncludeTheirBounds) {
    struct Case {
        char16_t unit;
        bool rightToLeft;
    };
    const Case cases[] = {{0x058F, false}, {0x0590, true},  {0x06FF, true},  {0x0700, false},
                          {0x0750, true},  {0x077F, true},  {0xFB1C, false}, {0xFB1D, true},
                          {0xFB40, true},  {0xFB41, false}, {0xFB50, true},  {0xFDFF, true},
                          {0xFE70, true},  {0xFEFF, true},  {0xFF00, false}};
    for (const Case& c : cases) {
        String text(c.unit);
        TextFragment fragment;
        fragment.length = 1;
        EXPECT_EQ(IsRightToLeft(text, fragment), c.rightToLeft) << std::hex << int(c.unit);
    }
}

TEST_F(TextLayoutTest, MergeJoinsOnlyLikeNeighbours) {
    auto picture = BlankPicture(8, 8);
    TextLine line;
    auto add = [&](int start, int length, uint32_t colour, Image* image, bool unbreakable) {
        TextFragment f;
        f.start = start;
        f.length = length;
        f.colour = colour;
        f.image = image;
        f.unbreakable = unbreakable;
        line.fragments.push_back(f);
    };
    add(0, 2, 1, nullptr, false);
    add(2, 3, 1, nullptr, false);        // joined
    add(5, 1, 2, nullptr, false);        // other colour
    add(6, 2, 2, picture.get(), false);  // picture alone
    add(8, 1, 2, nullptr, false);        // new accumulator after the picture
    add(9, 1, 2, nullptr, true);         // unbreakable: not joined
    TextLine merged = MergeLine(line);
    std::vector<std::pair<int, int>> spans;
    for (const TextFragment& f : merged.fragments) {
        spans.emplace_back(f.start, f.length);
    }
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 5}, {5, 1}, {6, 2}, {8, 1}, {9, 1}}));
}

std::string Describe(const std::vector<TextRun>& runs) {
    std::string out;
    for (const TextRun& run : runs) {
        if (!out.empty()) {
            out += ",";
        }
        out.append(1, '\'').append(run.text.toUtf8Bytes()).append(1, '\'');
        if (run.font.style() != 0) {
            out += std::to_string(run.font.style());
        }
        if (run.link) {
            out += "L";
        }
        if (run.image != nullptr) {
            out += "I";
        }
    }
    return out;
}

// A line's fragments as "start+length", with "r" for right to left, "p" for
// a picture and the colour.
std::string Spans(const TextLine& line) {
    std::string out;
    for (const TextFragment& f : line.fragments) {
        out += std::to_string(f.start) + "+" + std::to_string(f.length) +
               (f.rightToLeft ? "r" : "") + (f.isImage() ? "p" : "") + "c" +
               std::to_string(f.colour) + " ";
    }
    return out;
}

// Lines of ASCII text skip the bidi analysis: each must come out as the
// analysis and the reordering would make it.
TEST_F(TextLayoutTest, AnAsciiLineIsOrderedAsTheAnalysisOrdersIt) {
    auto picture = BlankPicture(8, 8);
    struct Piece {
        int start;
        int length;
        bool rightToLeft;
        bool picture;
    };
    struct Case {
        const char* text;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"hello", {}},
        {"hello world", {{0, 6, false, false}, {6, 5, false, false}}},
        // A fragment marked right to left before the ordering is not.
        {"abc def", {{0, 4, true, false}, {4, 3, false, false}}},
        // A fragment past the text's end is cut at it; a picture is not.
        {"abcdef", {{0, 3, false, false}, {3, 6, false, false}}},
        {"ab", {{0, 2, false, false}, {2, 3, false, true}}},
        {"ab cd", {{0, 3, false, false}, {3, 1, false, true}, {4, 1, false, false}}},
        // An empty fragment, tabs, a line break and control characters.
        {"a\tb\nc", {{0, 0, false, false}, {0, 3, false, false}, {3, 3, false, false}}},
        {"x\x1cy\x1fz", {{0, 5, false, false}}},
        // A line that starts inside the text.
        {"first second", {{6, 6, false, false}}},
    };
    for (const Case& c : cases) {
        const String text(c.text);
        TextLine line;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            TextFragment f;
            f.start = c.pieces[i].start;
            f.length = c.pieces[i].length;
            f.rightToLeft = c.pieces[i].rightToLeft;
            f.image = c.pieces[i].picture ? picture.get() : nullptr;
            f.colour = static_cast<uint32_t>(i);
            line.fragments.push_back(f);
        }
        const TextBidi bidi(text.units());
        EXPECT_EQ(Spans(LeftToRightLine(text, line)), Spans(OrderDirections(text, line, bidi)))
            << c.text;
    }
}

TEST_F(TextLayoutTest, MarkupGivesBoldAndItalicRuns) {
    struct Case {
        const char* text;
        const char* runs;  // style 1 bold, 2 italic, 3 both
    };
    const Case cases[] = {
        {"a *b _c_* d", "'a ','b '1,'c'3,' d'"},
        {"*bold*", "'bold'1"},
        {"a*b*", "'a*b*'"},
        {"*a b", "'*a b'"},
        {"**", "'**'1"},
        {"*x*y", "'*x*y'"},
        {"*a* _b_", "'a'1,' ','b'2"},
        {"_it_ *b*.", "'it'2,' ','b'1,'.'"},
        {"*a *b*", "'*a ','b'1"},
        {"x\t*y*", "'x    ','y'1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ParseMarkup(TextRun(c.text, font, 0, 0))), c.runs) << c.text;
    }
}

TEST_F(TextLayoutTest, AnAlreadyBoldRunIsLeftAlone) {
    Font bold(0, Font::StyleBold, 0);
    auto runs = SplitEmphasis(TextRun("*a*", bold, 0, 0), u'*');
    EXPECT_EQ(Describe(runs), "'*a*'1");
}

TEST_F(TextLayoutTest, LinksAreFoundWordByWord) {
    struct Case {
        const char* text;
        const char* runs;
    };
    const Case cases[] = {
        {"see www.example.com.", "'see ','www.example.com.'L"},
        {"join talk@conference.example.org now", "'join ','talk@conference.example.org 'L,'now'"},
        {"HTTPS://Example.ORG/a b", "'HTTPS://Example.ORG/a 'L,'b'"},
        {"a http://x\nhttp://y", "'a ','http://x\n'L,'http://y'L"},
        {"no links here", "'no links here'"},
        {"mailto:me@example.org", "'mailto:me@example.org'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(FindLinks(TextRun(c.text, font, 0, 0))), c.runs) << c.text;
    }
}

TEST_F(TextLayoutTest, SmileysBecomePicturesUpToTwentyPerRun) {
    StandInSmileys smileys;
    EXPECT_EQ(Describe(SplitSmileys(TextRun("hi :-) and :)8)", font, 0, 0), smileys)),
              "'hi ',':-)'I,' and ',':)'I,'8)'");
    std::string many;
    for (int i = 0; i < 21; ++i) {
        many += ":)";
    }
    auto runs = SplitSmileys(TextRun(many.c_str(), font, 0, 0), smileys);
    ASSERT_EQ(runs.size(), 21u);
    EXPECT_NE(runs[19].image, nullptr);
    EXPECT_EQ(runs[20].image, nullptr) << "the 21st code stays text";
    EXPECT_EQ(runs[20].text, String(":)"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
