// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/AboutForm.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Device.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "platform/gui/HeadlessWindow.h"
#include "settings_ui/AccountSettingsForm.h"
#include "tests/settings_ui/AccountHost_support.h"
#include "tests/settings_ui/OpenForm_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The device's facts; with a step, free memory grows by it at every reading.
class FakeFacts {
  public:
    // Each call returns a copy, so facts keeps its starting values while the free memory reported
    // moves. The lambda holds a pointer to this object, which must therefore exist for as long as
    // the reader can be called.
    AboutFactsReader reader() {
        return [this] {
            AboutFacts read = facts;
            // The count is raised after use, so the first reading adds nothing: with a step of
            // 1024 the first three readings add 0, 1024 and 2048 bytes.
            read.freeMemory += reads++ * freeStep;
            return read;
        };
    }
    AboutFacts facts{String("PocketPC Handheld 3000"), 134217728, 52428800};
    int64_t freeStep = 0;
    int reads = 0;
};

bool Contains(const String& text, const std::string& part) {
    return text.toUtf8Bytes().find(part) != std::string::npos;
}

class AboutScreen : public OpenForm {
  protected:
    explicit AboutScreen(WindowSize size = WindowSize()) : OpenForm(size) {}
    AboutForm* open() { return OpenForm::open<AboutForm>(fake.reader()); }
    // The first and the last column drawn in the text block's width, below
    // the title bar.
    std::pair<int, int> inkColumns(AboutForm& f) {
        // The pixels are read back from the window, so the form has to be painted in its present
        // layout first.
        RepaintIfCurrent(&f);
        screens.ui.gui.pump();
        const int width = f.getContent(0)->getWidth();
        // The middle of the bottom row stands for the background colour. This needs a text block
        // that leaves that pixel undrawn; otherwise the text colour would be taken as the
        // background.
        const int background = screens.ui.pixel(width / 2, ScreenHeight() - 1);
        int first = width;
        int last = -1;
        for (int y = f.getTitleBar().getHeight(); y < ScreenHeight(); ++y) {
            for (int x = 0; x < width; ++x) {
                if (screens.ui.pixel(x, y) != static_cast<uint32_t>(background)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        // The second value is counted from the right edge, so equal values mean a centred block:
        // with a width of 240 and ink from column 10 to 229 the result is {10, 10}. When no pixel
        // differs, the result is {width, width}.
        return {first, width - 1 - last};
    }

    FakeFacts fake;
};

// Sizes are shown in whole KB, rounded down: 134217728 bytes give 131072 KB and 1023 bytes give 0
// KB. The last case is above 32 bits, so a total cut to 32 bits would show 0 instead of 8388608
// KB.
TEST_F(AboutScreen, VersionDeviceAndMemory) {
    const struct {
        const char* device;
        int64_t total, free;
        const char* lines;
    } cases[] = {
        {"PocketPC Handheld 3000", 134217728, 52428800,
         " \nPocketPC Handheld 3000\nTotal memory: 131072 KB\nFree memory: 51200 KB\n"},
        {"SmartPhone", 1023, 0, " \nSmartPhone\nTotal memory: 0 KB\nFree memory: 0 KB\n"},
        {"PocketPC x", 8589934592LL + 5, 4294967296LL,
         " \nPocketPC x\nTotal memory: 8388608 KB\nFree memory: 4194304 KB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // The facts are set before the form opens, because its text is made from what the reader
        // returns at that time.
        fake.facts = AboutFacts{String(c.device), c.total, c.free};
        AboutForm* f = open();
        const std::string text = f->text().toUtf8Bytes();
        // A position of 0 means that the text begins with the version lines, not merely that it
        // contains them.
        EXPECT_EQ(text.find("*Zelvorant version 5.66.38*\nLinux edition\n"), 0u);
        EXPECT_NE(text.find(c.lines), std::string::npos) << text;
        EXPECT_TRUE(Contains(f->text(), "\n        *Credits:*\n \n"));
        EXPECT_TRUE(Contains(f->text(), " \n        *Developers:*\n \n"));
        EXPECT_EQ(f->contentCount(), 1);
    }
}

TEST_F(AboutScreen, OnlyGoesBack) {
    open();
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u" ");  // an empty key
    EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), u"Back");
    // Neither of these keys may leave the form; the right soft key alone brings the previous one
    // back.
    screens.ui.key(KeyCode::SoftLeft);
    screens.ui.key(KeyCode::Fire);
    EXPECT_NE(current(), &screens.ui.previous);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
}

// A rotation builds the text again for the new width: the free memory is
// read anew and the block stays in the middle.
TEST_F(AboutScreen, RotationRebuildsTheCentredBlock) {
    // A step of one KB makes each reading visible as a change of one in the text.
    fake.freeStep = 1024;
    AboutForm* f = open();
    EXPECT_TRUE(screens.ui.matchesReference("about"));
    auto [left, right] = inkColumns(*f);
    EXPECT_NEAR(left, right, 3);
    // Taken after the first painting, so that only readings caused by the rotation count. The
    // check below asks for more readings, not for an exact number.
    const int reads = fake.reads;
    const String before = f->text();

    screens.ui.gui.headless->injectResize(320, 240);
    screens.ui.gui.pump();
    RepaintIfCurrent(f);
    screens.ui.gui.pump();
    EXPECT_GT(fake.reads, reads);
    EXPECT_NE(f->text(), before);
    // The text must come from the latest reading, which added reads - 1 steps: after two readings
    // in all it says 51201 KB.
    EXPECT_TRUE(Contains(
        f->text(), "Free memory: " + std::to_string(52428800 / 1024 + fake.reads - 1) + " KB\n"));
    EXPECT_EQ(f->getContent(0)->getWidth(), f->getContentPanel()->availableWidth());
    std::tie(left, right) = inkColumns(*f);
    EXPECT_NEAR(left, right, 3);
}

class LargeAboutScreen : public AboutScreen {
  protected:
    LargeAboutScreen() : AboutScreen(WindowSize{480, 640}) {}
};

TEST_F(LargeAboutScreen, Looks) {
    AboutForm* f = open();
    EXPECT_TRUE(screens.ui.matchesReference("about"));
    auto [left, right] = inkColumns(*f);
    EXPECT_NEAR(left, right, 3);
}

// The description is checked for both platform types. Memory is held to bounds only, as the
// figures depend on the machine that runs the test.
TEST(AboutFacts, ThePlatformTypeThenTheMachine) {
    ScreenFixture screens;
    for (int type : {PlatformPocketPC, PlatformSmartPhone}) {
        PlatformType = type;
        const AboutFacts facts = ReadAboutFacts();
        const String name(type == PlatformSmartPhone ? "SmartPhone" : "PocketPC");
        EXPECT_EQ(facts.device, DeviceDescription(name));
        EXPECT_GT(facts.totalMemory, 0);
        EXPECT_GE(facts.freeMemory, 0);
        EXPECT_LE(facts.freeMemory, facts.totalMemory);
    }
}

// The account page's menu opens the program's about screen, whose back
// returns to the page.
TEST(AboutFromTheAccountPage, MenuItemOpensIt) {
    ScreenFixture screens;
    AccountHost host;
    {
        // The inner block ends the page's life before the host and the fixture it uses. The host's
        // page pointer stays null here, so the host deletes nothing.
        AccountSettingsForm page(screens.ui.gui.forms.get(), &host, String(), false);
        page.show(&screens.ui.previous);
        screens.ui.gui.pump();
        page.onCommand(AccountSettingsForm::OpenAbout);
        screens.ui.gui.pump();
        Screen* about = screens.ui.gui.forms->current();
        ASSERT_NE(dynamic_cast<AboutForm*>(about), nullptr);
        EXPECT_EQ(static_cast<Form*>(about)->getTitle(), GetLangString(9));
        screens.ui.key(KeyCode::SoftRight);
        EXPECT_EQ(screens.ui.gui.forms->current(), &page);
        // The page is about to be destroyed at the end of the block, so another form is made
        // current first.
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
