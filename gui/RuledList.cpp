/*
 * Paints a table in layers: the background, the header, the rows drawn by ListPanel below it, and
 * the rules on top. Each translate is undone after its layer, so the canvas leaves with the origin
 * it came with.
 */
#include "gui/RuledList.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/ColumnHeader.h"
#include "gui/Measure.h"

void RuledList::init(WidgetHost* host, int width, int height, const std::vector<int>& columnWidths,
                     Widget* header) {
    ListPanel::init(host, width, height, 0);
    columnWidths_.assign(columnWidths.begin(), columnWidths.end());
    header_ = header;
    noBackground_ = true;
    headerHeight_ = 0;
    if (header != nullptr) {
        header->setHost(this);
        headerHeight_ = header->getHeight();
        // The header now takes part of the available height, so the rows are laid out again.
        layout(width_, height_);
    }
}

void RuledList::paint(Canvas& canvas, bool focused) {
    canvas.setColor(static_cast<uint32_t>(backgroundColor_));
    canvas.fillRect(0, 0, width_, height_);
    int rowH = RowHeight(FontHeight(font_), isNotSmartphone());
    int w = availableWidth();
    int rows = std::min(availableHeight() / rowH, count());
    if (header_ != nullptr) {
        headerHeight_ = header_->getHeight();
        canvas.translate(padLeft_, padTop_);
        header_->paint(canvas, false);
        canvas.translate(-padLeft_, -padTop_);
    }
    canvas.translate(0, headerHeight_);
    ListPanel::paint(canvas, focused);
    canvas.translate(0, -headerHeight_);
    int off = scrollOffset_;
    // Distance from the top of the view to the first row boundary: with rows of 20 and an offset
    // of 30, 49 / 20 * 20 - 30 = 10.
    int yStart = (off + rowH - 1) / rowH * rowH - off;
    int originY = padTop_ + headerHeight_ + yStart;
    canvas.translate(padLeft_, originY);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(RuleColor);
    // One rule more than there are rows, to close the last one.
    for (int r = 0; r <= rows; ++r) {
        canvas.drawLine(0, r * rowH, w, r * rowH);
    }
    // Undoes the shift of originY so that the vertical rules also cross the header: a header of 24
    // and yStart 10 give -34.
    int top = header_ != nullptr ? -(headerHeight_ + yStart) : 0;
    int x = 0;
    // The last column gets no rule at its right. With widths 30 and 70 and w = 240, the single
    // rule is at 72.
    for (size_t i = 0; i + 1 < columnWidths_.size(); ++i) {
        x += columnWidths_[i] * w / 100;
        canvas.drawLine(x, top, x, rows * rowH);
    }
    canvas.translate(-padLeft_, -originY);
}
