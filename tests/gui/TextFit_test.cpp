#include <gtest/gtest.h>

#include <string>

#include "GuiFixture_support.h"
#include "WidgetFixture_support.h"
#include "gui/FormTitle.h"
#include "gui/TextFit.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const String E(String::Unit(u'\u2026'));

// Widths in units of 6 pixels ('W' 30), the ellipsis one unit. The results
// are those the title gave when it cut one character at a time, but where
// that cut a character in two.
TEST(FittedText, CutsWhereTheOneCharacterAtATimeCutDid) {
    GuiFixture gui;
    FixedWidthMetrics metrics;
    const String pair = String("ab") + String::Unit(0xD83D) + String::Unit(0xDE00) + "cd";
    const struct {
        const char* what;
        String text;
        int room;
        String fitted;
    } cases[] = {
        {"fits exactly", "Hello world", 66, "Hello world"},
        {"one unit short", "Hello world", 60, String("Hello wor") + E},
        {"the blank at the cut goes", "Hello world", 42, String("Hello") + E},
        {"leading blanks go too", "  padded", 30, String("padd") + E},
        {"wide letters", "WWWW", 100, String("WWW") + E},
        {"nothing fits", "Hello world", 5, E},
        {"no room given", "Hello world", 0, "Hello world"},
        {"empty", "", 10, ""},
        {"a pair that fits stays", pair, 30, pair.substring(0, 4) + E},
        // Cut one unit at a time this was "ab" and half a pair.
        {"a pair is never cut in two", pair, 24, String("ab") + E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FittedText(c.text, Font(), c.room), c.fitted);
    }
}

// A name of thousands of characters froze the window when its chat opened:
// fitting must measure about what shows, whatever the length.
TEST(FittedText, MeasuresAboutWhatShowsWhateverTheLength) {
    GuiFixture gui;
    FixedWidthMetrics metrics;
    for (int length : {3'000, 100'000}) {
        SCOPED_TRACE(length);
        const String text = String::fromUtf8Bytes(std::string(static_cast<size_t>(length), 'a'));
        metrics.measured = 0;
        metrics.measuredUnits = 0;
        // 240 pixels hold 39 units and the ellipsis.
        EXPECT_EQ(FittedText(text, Font(), 240), text.substring(0, 39) + E);
        EXPECT_LE(metrics.measured, 24);
        EXPECT_LE(metrics.measuredUnits, 24 * 80);
        EXPECT_FALSE(TextFits(Font(), text, 240));
        EXPECT_TRUE(TextFits(Font(), text, 6 * length));

        FakeHost host;
        host.width = 240;
        metrics.measuredUnits = 0;
        FormTitle title;
        title.init(&host, text);
        EXPECT_LE(metrics.measuredUnits, 4 * 24 * 80) << "the title bar";
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
