#pragma once

#include "gui/CommandListener.h"
#include "gui/Form.h"
#include "gui/GridModel.h"

class GridPanel;

// The grid of smiley pictures from which the user picks one for a chat's
// input line. The status line shows the code of the selected picture; the
// choose command (fire, the enter key, a tap on the selected cell or the left
// soft key) goes to the listener, which reads selectedCode. It knows nothing
// of chats. UI thread only.
class SmileyPickerForm : public Form, public GridModel {
  public:
    SmileyPickerForm(FormManager* formManager, CommandListener* listener, int chooseCommand);
    ~SmileyPickerForm() override;

    // The first code of the selected picture; "" when none is selected.
    String selectedCode() const;
    // The edge of a cell: the smiley icon's edge scaled for the screen, larger
    // on large screens and on touch screens.
    int cellSize();
    // Opens on the first picture, whatever was selected the last time.
    void show(Screen* previous);

    void onSelectionChanged(WidgetHost* panel) override;

    // GridModel
    int cellCount(int width, int height) override;
    int columnCount() override { return -1; }
    int cellWidth() override { return cellSize(); }
    int cellHeight() override { return cellSize(); }
    Image* cellImage(int index, int count) override;

    GridPanel* grid() const { return grid_; }

  private:
    GridPanel* grid_;  // the content panel, owned by the form
};
