/*
 * Fits the model's cells into the space given, builds one PictureRow per grid row, and maps keys
 * and taps to a cell index. layoutGrid sets the columns, rows and cell size that painting, keys
 * and pen all compute with, so those must stay as they were when the rows were built. A cell index
 * counts row by row: index = row * columns_ + column.
 */
#include "gui/GridPanel.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/GridModel.h"
#include "gui/KeyCode.h"
#include "gui/PictureRow.h"

void GridPanel::init(WidgetHost* host, int width, int height, GridModel* model) {
    // Set before the base init, so that a layout started from there would already find the model.
    model_ = model;
    ListPanel::init(host, width, height, 0);
    setOwnsChildren(true);
    setPaddings(0, 0, 0, 0);
}

void GridPanel::setSize(int w, int h) {
    // The old rows go first, as layoutGrid only adds rows.
    clear();
    setPaddings(0, 0, 0, 0);
    ListPanel::setSize(w, h);
    layoutGrid(availableWidth(), availableHeight());
}

void GridPanel::layoutGrid(int a, int b) {
    if (model_ == nullptr) {
        return;
    }
    cellCount_ = model_->cellCount(a, b);
    // At least 1, because the cell sizes are divisors below.
    int preferredWidth = std::max(1, model_->cellWidth());
    int preferredHeight = std::max(1, model_->cellHeight());
    cellWidth_ = preferredWidth;
    cellHeight_ = preferredHeight;
    int c = model_->columnCount();
    if (c > 0) {
        columns_ = c;
        rows_ = cellCount_ / c;
        if (rows_ > b / cellHeight_) {
            a -= getConfiguredBarWidth();
        }
    } else {
        // hf is the number of rows that fit at the preferred height. More cells than one such page
        // holds means scrolling, so the bar's width is taken off first.
        int hf = b / cellHeight_;
        if (cellCount_ > hf * (a / cellWidth_)) {
            a -= getConfiguredBarWidth();
        }
        columns_ = std::max(1, a / cellWidth_);
        auto rowsFor = [this](int columns) { return (cellCount_ + columns - 1) / columns; };
        rows_ = rowsFor(columns_);
        // Trades columns for rows while the grid is wider than high and another row fits. Ten
        // cells of 20 by 20 in 200 by 100 start as 10 columns and 1 row and end as 3 columns and 4
        // rows, as 60 is no longer more than 80.
        while (columns_ * cellWidth_ > rows_ * cellHeight_ && rows_ < hf && columns_ > 1) {
            --columns_;
            rows_ = rowsFor(columns_);
        }
        if (a > columns_ * cellWidth_) {
            cellWidth_ = a / columns_;
        }
        if (rows_ > 0 && b > rows_ * cellHeight_) {
            cellHeight_ = b / rows_;
        }
        // The smaller growth factor serves both sides, so the cells keep their proportions. In the
        // example above the cells could grow to 66 by 25; k is 1.25 and they become 25 by 25.
        double k = std::min(static_cast<double>(cellWidth_) / preferredWidth,
                            static_cast<double>(cellHeight_) / preferredHeight);
        cellWidth_ = std::max(1, static_cast<int>(preferredWidth * k));
        cellHeight_ = std::max(1, static_cast<int>(preferredHeight * k));
    }
    for (int r = 0; r < rows_; ++r) {
        std::vector<Image*> images;
        for (int j = 0; j < columns_ && r * columns_ + j < cellCount_; ++j) {
            Image* image = model_->cellImage(r * columns_ + j, cellCount_);
            if (image != nullptr) {
                images.push_back(image);
            }
        }
        auto* row = new PictureRow();
        row->init(this, images, cellWidth_, cellHeight_);
        add(row);
    }
    int l = (a - columns_ * cellWidth_) / 2;
    // Rows taller than the space would give a negative padding; they start at the top and scroll.
    int t = std::max(0, (b - rows_ * cellHeight_) / 2);
    setPaddings(l, l, t, t);
}

void GridPanel::paint(Canvas& canvas, bool focused) {
    ListPanel::paint(canvas, focused);
    if (!showSelection_ || columns_ <= 0) {
        return;
    }
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(FrameColor);
    canvas.drawRect(padLeft_ + cellWidth_ * (selectedCell_ % columns_),
                    padTop_ + cellHeight_ * (selectedCell_ / columns_) - scrollOffset_, cellWidth_,
                    cellHeight_);
}

void GridPanel::forwardKey(int type, int key) {
    if (type == KeyPressedType && key == KeyCode::Fire) {
        fireEvent(WidgetEvent::Fire);
        return;
    }
    if (type == KeyPressedType && key == KeyCode::AltSelect) {
        fireEvent(WidgetEvent::AltSelect);
        return;
    }
    // An empty grid has no cell to move to, and columns_ is a divisor below.
    if (columns_ <= 0 || rows_ <= 0) {
        return;
    }
    int col = selectedCell_ % columns_;
    int row = selectedCell_ / columns_;
    if (key == KeyCode::Left) {
        col = col > 0 ? col - 1 : columns_ - 1;
    } else if (key == KeyCode::Right) {
        col = col + 1 < columns_ ? col + 1 : 0;
    } else if (key == KeyCode::Up) {
        row = row > 0 ? row - 1 : rows_ - 1;
    } else if (key == KeyCode::Down) {
        row = row + 1 < rows_ ? row + 1 : 0;
    }
    // The last row may be short: with 10 cells in 4 columns, Down from cell 7 aims at 11 and lands
    // on 9. The cell is stored before the notice, so a listener reads the new one.
    selectedCell_ = std::min(row * columns_ + col, cellCount_ - 1);
    selectAndNotify(row);
}

void GridPanel::onPen(int type, int x, int y) {
    ListPanel::onPen(type, x, y);
    if (type != WidgetEvent::PenDown || columns_ <= 0) {
        return;
    }
    bool inGrid = padLeft_ <= x && x < padLeft_ + columns_ * cellWidth_ && padTop_ <= y &&
                  y < std::min(height_, padTop_ + cellHeight_ * rows_);
    if (!inGrid) {
        return;
    }
    // The scroll offset turns the window position into one within the content. With 3 columns of
    // 20 by 20 cells, no padding and an offset of 30, a tap at (25, 15) gives row 45 / 20 = 2,
    // column 1, cell 7.
    int row = (y + scrollOffset_ - padTop_) / cellHeight_;
    int col = (x - padLeft_) / cellWidth_;
    int cell = row * columns_ + col;
    // A tap on the empty places after the last cell selects nothing.
    if (cell >= cellCount_) {
        return;
    }
    if (selectOnFirstTap_) {
        if (cell == selectedCell_) {
            fireEvent(WidgetEvent::Click);
        } else {
            selectedCell_ = cell;
            selectAndNotify(row);
        }
    } else {
        selectedCell_ = cell;
        selectAndNotify(row);
        fireEvent(WidgetEvent::Click);
    }
}
