// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/SmileyPickerForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/SmileySet.h"
#include "foundation/Folders.h"
#include "gui/GridPanel.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/settings_ui/OpenForm_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Checks the smiley picker: the size of its cells, the status line that follows the selection, and
// the command it sends to screens.owner when a picture is chosen. The listener gets only this
// number, so the picture itself is read from the form with selectedCode(). The icons come from a
// smiley set shared by the whole process, which a test that empties it must load again.
constexpr int Choose = 51158;
constexpr int EnterKey = -13;

class SmileyScreen : public OpenForm {
  protected:
    // This name hides the base's open template, hence the qualified call.
    SmileyPickerForm* open() { return OpenForm::open<SmileyPickerForm>(&screens.owner, Choose); }
    // The screen position of the middle of cell i.
    void tapCell(SmileyPickerForm& f, int i) {
        // Cells are numbered row by row, so the remainder gives the column and the quotient the
        // row. The grid starts below the title bar, and half a cell is added to hit the middle.
        GridPanel* grid = f.grid();
        const int column = i % grid->getColumns();
        const int row = i / grid->getColumns();
        screens.ui.tap(
            grid->paddingLeft() + column * grid->getCellWidth() + grid->getCellWidth() / 2,
            f.getTitleBar().getHeight() + grid->paddingTop() + row * grid->getCellHeight() +
                grid->getCellHeight() / 2);
    }
};

// The delivered icons are 16 pixels: 2.25 on a screen larger than 320 on
// either side, else 1.5 on a touch screen and 1.333 with keys only.
TEST(SmileyCells, ScaledForTheScreenAndTheDevice) {
    // With 16 pixel icons, 16 * 2.25 = 36, 16 * 1.5 = 24 and 16 * 1.333 = 21.3, which becomes 21.
    // A side of exactly 320 does not count as large.
    const struct {
        WindowSize window;
        int platform;
        int cell;
    } cases[] = {
        {{480, 640}, PlatformPocketPC, 36},   {{480, 640}, PlatformSmartPhone, 36},
        {{640, 480}, PlatformPocketPC, 36},   {{240, 320}, PlatformPocketPC, 24},
        {{320, 240}, PlatformPocketPC, 24},   {{240, 320}, PlatformSmartPhone, 21},
        {{176, 220}, PlatformSmartPhone, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.window) + " platform " + std::to_string(c.platform));
        ScreenFixture screens(c.window);
        // Set before the picker is made, since cellSize() is read before the form is even shown.
        PlatformType = c.platform;
        // The expected sizes hold for 16 pixel icons only, so other icons stop the test here.
        ASSERT_EQ(GetSmileSize(), 16);
        SmileyPickerForm picker(screens.ui.gui.forms.get(), &screens.owner, Choose);
        EXPECT_EQ(picker.cellSize(), c.cell);
        picker.show(&screens.ui.previous);
        screens.ui.gui.pump();
        EXPECT_EQ(picker.grid()->getCellCount(), GetSmileCount());
        EXPECT_GE(picker.grid()->getCellWidth(), c.cell);
        // The picker is a local of the loop, so the manager has to leave it before the round ends.
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
}

TEST_F(SmileyScreen, StatusLineFollowsTheSelectedPicture) {
    SmileyPickerForm* f = open();
    EXPECT_EQ(f->getStatus(), String(":)"));
    screens.ui.key(KeyCode::Right);
    EXPECT_EQ(f->selectedCode(), String(":D"));
    EXPECT_EQ(f->getStatus(), String(":D"));
    screens.ui.key(KeyCode::Down);
    // Right moved to cell 1, and Down adds one full row to that.
    const int cell = f->grid()->getColumns() + 1;
    EXPECT_EQ(f->grid()->getSelectedCell(), cell);
    EXPECT_EQ(f->getStatus(), GetSmileCode(cell));
    EXPECT_TRUE(screens.owner.take().empty());
}

// Fire, the enter key, a tap on the selected picture and the left soft key
// all choose; a first tap on another picture only selects it.
TEST_F(SmileyScreen, EveryWayOfChoosingSendsTheOneCommand) {
    SmileyPickerForm* f = open();
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Choose});
    // The handheld's enter key; the desktop's window sends Fire for it.
    f->keyPressed(EnterKey);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Choose});
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Choose});

    // Cell 0 is still selected here, so the first tap only moves the selection to cell 2 and the
    // second one chooses.
    tapCell(*f, 2);
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(f->selectedCode(), String(";)"));
    EXPECT_EQ(f->getStatus(), String(";)"));
    tapCell(*f, 2);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Choose});
    EXPECT_EQ(f->selectedCode(), String(";)"));

    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
    EXPECT_TRUE(screens.owner.take().empty());
}

TEST_F(SmileyScreen, OpensOnTheFirstPictureEveryTime) {
    SmileyPickerForm* f = open();
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Right);
    // Without a selection that really moved, finding cell 0 later would prove nothing.
    ASSERT_NE(f->grid()->getSelectedCell(), 0);
    screens.ui.key(KeyCode::SoftRight);
    // Shows the same form object again, so the reset to the first picture must come from showing
    // it, not from constructing it.
    f->show(&screens.ui.previous);
    screens.ui.gui.pump();
    EXPECT_EQ(f->grid()->getSelectedCell(), 0);
    EXPECT_EQ(f->getStatus(), String(":)"));
    EXPECT_TRUE(screens.ui.matchesReference("smiley-picker"));
}

TEST_F(SmileyScreen, NoIconsNoCells) {
    // The scratch folder supplies no icons. The set has to be reloaded before the form opens,
    // because the grid takes its cells from it.
    SetAssetsFolder(screens.ui.gui.scratch.folder());
    LoadSmiles();
    SmileyPickerForm* f = open();
    EXPECT_EQ(f->grid()->getCellCount(), 0);
    EXPECT_EQ(f->grid()->getRows(), 0);
    EXPECT_EQ(f->selectedCode(), String());
    // Moving and choosing must cope with a grid that has no cell to select.
    screens.ui.key(KeyCode::Right);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(f->selectedCode(), String());
    // Folder and smiley set outlive this test, so both are put back for the next one.
    SetAssetsFolder(SourceAssets());
    LoadSmiles();
}

class LargeSmileyScreen : public OpenForm {
  protected:
    LargeSmileyScreen() : OpenForm(WindowSize{480, 640}) {}
};

TEST_F(LargeSmileyScreen, Looks) {
    open<SmileyPickerForm>(&screens.owner, Choose);
    screens.ui.key(KeyCode::Right);
    EXPECT_TRUE(screens.ui.matchesReference("smiley-picker"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
