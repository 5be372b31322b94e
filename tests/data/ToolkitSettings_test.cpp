/*
 * Checks that ApplyToolkitSettings carries values from a Settings object into the toolkit's own
 * state. Each table row joins a change to the settings, a reader of the toolkit side and the
 * number expected there, and both tests walk the rows. The toolkit state is shared by the whole
 * process, so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/Settings.h"
#include "data/SmileySet.h"
#include "data/ToolkitSettings.h"
#include "gui/Canvas.h"
#include "gui/GuiSettings.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// One value the settings table hands the toolkit: how to change it in the
// settings and where the toolkit shows it.
struct Handed {
    const char* name;
    std::function<void(Settings&)> change;
    // Flags pass through int(), so one signature serves numbers and bools: true reads as 1, false
    // as 0.
    std::function<int()> shown;
    // Must differ from the default, because the second test also expects this number to be gone
    // once the defaults are applied.
    int changedTo;
};

const Handed HandedValues[] = {
    {"defaultFont", [](Settings& s) { s.defaultFont = 16; },
     [] { return TheGuiSettings().defaultFont; }, 16},
    {"menuFont", [](Settings& s) { s.menuFont = 0; }, [] { return TheGuiSettings().menuFont; }, 0},
    {"chatFont", [](Settings& s) { s.chatFont = 16; }, [] { return TheGuiSettings().chatFont; },
     16},
    {"wideScroller", [](Settings& s) { s.wideScroller = true; },
     [] { return int(TheGuiSettings().wideScroller); }, 1},
    {"useSmiles", [](Settings& s) { s.useSmiles = false; },
     [] { return int(TheGuiSettings().useSmiles); }, 0},
    {"chatTextAlignRight", [](Settings& s) { s.chatTextAlignRight = true; },
     [] { return int(TheGuiSettings().chatTextAlignRight); }, 1},
    {"collapseMessageSize", [](Settings& s) { s.collapseMessageSize = 4; },
     [] { return TheGuiSettings().collapseMessageSize; }, 4},
    {"autoCollapseSize", [](Settings& s) { s.autoCollapseSize = 0; },
     [] { return TheGuiSettings().autoCollapseSize; }, 0},
    {"showSendButton", [](Settings& s) { s.showSendButton = true; },
     [] { return int(TheGuiSettings().showSendButton); }, 1},
    {"pageScroll", [](Settings& s) { s.pageScroll = false; },
     [] { return int(TheGuiSettings().pageScroll); }, 0},
    {"numberOfLinesInEdit", [](Settings& s) { s.numberOfLinesInEdit = 3; },
     [] { return TheGuiSettings().numberOfLinesInEdit; }, 3},
    {"specialEffects", [](Settings& s) { s.specialEffects = true; },
     [] { return int(SpecialEffects()); }, 1},
};

class ToolkitSettingsTest : public testing::Test {
  protected:
    // The special effects flag is not read through TheGuiSettings(), so it needs its own reset.
    ~ToolkitSettingsTest() override {
        TheGuiSettings() = GuiSettings();
        SetSpecialEffects(false);
    }
};

TEST_F(ToolkitSettingsTest, TheToolkitStartsWithTheTableDefaults) {
    // What the toolkit shows before any hand-over is what handing over the
    // table's defaults gives: one source, no second set of defaults.
    std::vector<int> before;
    for (const Handed& value : HandedValues) {
        before.push_back(value.shown());
    }
    // Comes after all the reads, since it may overwrite what they are meant to capture.
    ApplyToolkitSettings(Settings());
    for (size_t i = 0; i < std::size(HandedValues); ++i) {
        EXPECT_EQ(HandedValues[i].shown(), before[i]) << HandedValues[i].name;
    }
}

TEST_F(ToolkitSettingsTest, EveryHandedValueReachesTheToolkit) {
    for (const Handed& value : HandedValues) {
        // A fresh object in each round leaves one value changed at a time, so a failure points to
        // its row.
        Settings changed;
        value.change(changed);
        ApplyToolkitSettings(changed);
        EXPECT_EQ(value.shown(), value.changedTo) << value.name;
        ApplyToolkitSettings(Settings());
        EXPECT_NE(value.shown(), value.changedTo) << value.name << " back to its default";
    }
    // Compares addresses: the toolkit must point at the shared source itself.
    EXPECT_EQ(TheGuiSettings().smileys, &TheSmileySource());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
