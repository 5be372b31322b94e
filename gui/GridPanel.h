#pragma once

#include "gui/ListPanel.h"

class GridModel;

// A grid of picture cells from a GridModel, one PictureRow per grid row,
// centred in its space and rebuilt on every setSize. The arrows move a framed
// selected cell and wrap within its row or column; Fire sends event 4, the
// alternative select event 5, and a tap on a cell event 1 (with
// selectOnFirstTap, the first tap on another cell only selects it).
class GridPanel : public ListPanel {
  public:
    void keyPressed(int key) override { forwardKey(KeyPressedType, key); }
    void keyRepeated(int key) override { forwardKey(KeyRepeatedType, key); }
    void paint(Canvas& canvas, bool focused) override;
    void setSize(int w, int h) override;
    void onPen(int type, int x, int y) override;
    void forwardKey(int type, int key) override;

    // model is not owned.
    virtual void init(WidgetHost* host, int width, int height, GridModel* model);
    int getSelectedCell() const { return selectedCell_; }
    // Stores only.
    void setSelectedCell(int index) { selectedCell_ = index; }
    void setShowSelection(bool on) { showSelection_ = on; }
    void setSelectOnFirstTap(bool on) { selectOnFirstTap_ = on; }

    int getColumns() const { return columns_; }
    int getRows() const { return rows_; }
    int getCellWidth() const { return cellWidth_; }
    int getCellHeight() const { return cellHeight_; }
    int getCellCount() const { return cellCount_; }

    static constexpr uint32_t FrameColor = 0x0000FF;

  private:
    using ListPanel::init;
    void layoutGrid(int a, int b);

    bool showSelection_ = true;
    bool selectOnFirstTap_ = true;
    int32_t cellCount_ = 0;
    int32_t cellWidth_ = 1;
    int32_t cellHeight_ = 1;
    int32_t columns_ = 1;
    int32_t rows_ = 0;
    int32_t selectedCell_ = 0;
    GridModel* model_ = nullptr;
};
