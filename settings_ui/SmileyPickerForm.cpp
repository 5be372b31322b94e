/*
 * Shows the smileys in a grid that takes the place of the form's usual content list. The form is
 * both host and model of the grid: the grid asks it for the cell count, size and pictures, and
 * reports selection changes, which update the status line.
 */
#include "settings_ui/SmileyPickerForm.h"

#include <algorithm>
#include <memory>

#include "data/SmileySet.h"
#include "gui/FormManager.h"
#include "gui/GridPanel.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 259;
constexpr int ChooseText = 2;
constexpr int BackText = 1;
constexpr int LargeScreen = 320;

}  // namespace

SmileyPickerForm::SmileyPickerForm(FormManager* formManager, CommandListener* listener,
                                   int chooseCommand)
    : Form(formManager) {
    setCommandListener(listener);
    setTitle(GetLangString(TitleText), nullptr);
    auto grid = std::make_unique<GridPanel>();
    grid->init(this, ScreenWidth(), contentHeight(), this);
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        grid->setCommand(event, chooseCommand);
    }
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    grid_ = grid.get();
    // The toolkit's own list goes; the grid is the content from now on.
    replaceContentPanel(std::move(grid));
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    setSoftKeyText(chooseCommand, ChooseText, SoftKeyKind::Command);
    setStatus(selectedCode());
}

SmileyPickerForm::~SmileyPickerForm() = default;

// The range check covers a grid without a selection as well as an empty smiley set.
String SmileyPickerForm::selectedCode() const {
    const int cell = grid_->getSelectedCell();
    return cell >= 0 && cell < GetSmileCount() ? GetSmileCode(cell) : String();
}

// The result is cut to whole pixels: an icon edge of 18 gives 40 when the longer screen side
// exceeds 320, otherwise 27 if isNotSmartphone() holds and 23 if not.
int SmileyPickerForm::cellSize() {
    const int largest = std::max(ScreenWidth(), ScreenHeight());
    double factor = 1.333;
    if (largest > LargeScreen) {
        factor = 2.25;
    } else if (isNotSmartphone()) {
        factor = 1.5;
    }
    return static_cast<int>(GetSmileSize() * factor);
}

void SmileyPickerForm::show(Screen* previous) {
    grid_->setSelectedCell(0);
    grid_->select(0, false);
    setStatus(selectedCode());
    Form::show(previous);
}

void SmileyPickerForm::onSelectionChanged(WidgetHost* panel) {
    if (panel != grid_) {
        return;
    }
    setStatus(selectedCode());
    RepaintIfCurrent(this);
}

int SmileyPickerForm::cellCount(int, int) {
    return GetSmileCount();
}

Image* SmileyPickerForm::cellImage(int index, int) {
    return GetSmileImage(index);
}
