// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/TrafficForm.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/settings_ui/OpenForm_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Checks the form that shows how much was received and sent since a date. The counts appear as
// sent over the line and, when asked for, again as they were before compression. Reset only sends
// this number to screens.owner, and the lines change when the listener calls setText.
constexpr int Reset = 51022;

class TrafficScreen : public OpenForm {
  protected:
    // The uncompressed counts are three and two times the given ones, so a line that showed the
    // wrong count would stand out.
    TrafficForm* open(int64_t received, int64_t sent, bool uncompressed) {
        return OpenForm::open<TrafficForm>(&screens.owner, Reset, String("2026-12-01 08:15"),
                                           received, sent, received * 3, sent * 2, uncompressed);
    }
    // Reads the line object itself, so it also works for lines the form is not showing.
    String text(int line) { return static_cast<TrafficForm*>(form.get())->line(line).getText(); }
};

// Kilobytes with one decimal rounded to the nearest, past the 32-bit range too.
TEST_F(TrafficScreen, CountsInTheUnitThatFits) {
    // 2047 / 1024 = 1.999 becomes 2.0 KB. 190 MB is 199229440 bytes, and 7000 more do not reach
    // the next tenth. The unit changes at exactly 1024, so 1023 stays in bytes.
    const struct {
        int64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},           {1024, "1.0 KB"},
        {2047, "2.0 KB"},         {199229440 + 7000, "190.0 MB"}, {2147483647, "2.0 GB"},
        {2147483648LL, "2.0 GB"}, {5368709120LL + 512, "5.0 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        open(c.bytes, c.bytes, false);
        const String size(c.shown);
        EXPECT_EQ(text(1), GetLangString(72) + " " + size);
        EXPECT_EQ(text(2), GetLangString(73) + " " + size);
    }
}

TEST_F(TrafficScreen, CompressionLinesOnlyWhenAsked) {
    TrafficForm* f = open(4096, 2048, false);
    // The date and the two counts; the caption and the two uncompressed counts make it six.
    EXPECT_EQ(f->contentCount(), 3);
    EXPECT_EQ(text(0), GetLangString(71) + "\n2026-12-01 08:15\n ");
    EXPECT_EQ(text(2), GetLangString(73) + " 2.0 KB");
    EXPECT_EQ(f->selectedIndex(), 0);

    f = open(4096, 2048, true);
    ASSERT_EQ(f->contentCount(), 6);
    EXPECT_EQ(f->getContent(3), &f->line(3));
    EXPECT_EQ(text(3), String("\n") + GetLangString(386));
    // 4096 * 3 = 12288 bytes are 12.0 KB, and 2048 * 2 = 4096 bytes are 4.0 KB.
    EXPECT_EQ(text(4), GetLangString(72) + " 12.0 KB");
    EXPECT_EQ(text(5), GetLangString(73) + " 4.0 KB");
}

// Reset goes to the listener; its answer, setText, rewrites the date and all
// four counts, the hidden ones as well.
TEST_F(TrafficScreen, ResetAskedOfTheListenerWhichRewritesTheLines) {
    TrafficForm* f = open(700000, 90000, false);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Reset});
    EXPECT_EQ(current(), f);

    f->setText(String("2026-12-15 01:00"), 0, 0, 0, 0);
    EXPECT_EQ(text(0), GetLangString(71) + "\n2026-12-15 01:00\n ");
    for (int line : {1, 4}) {
        EXPECT_EQ(text(line), GetLangString(72) + " 0 bytes");
    }
    for (int line : {2, 5}) {
        EXPECT_EQ(text(line), GetLangString(73) + " 0 bytes");
    }
    EXPECT_EQ(text(3), String("\n") + GetLangString(386));
    // Rewriting the hidden lines must not bring them into view.
    EXPECT_EQ(f->contentCount(), 3);

    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
    EXPECT_TRUE(screens.owner.take().empty());
}

TEST_F(TrafficScreen, Looks) {
    // 3 GB and 50 MB, so the uncompressed lines stand for 9 GB and 100 MB.
    open(3221225472LL, 52428800, true);
    EXPECT_TRUE(screens.ui.matchesReference("traffic-form"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
