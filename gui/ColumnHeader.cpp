#include "gui/ColumnHeader.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/Measure.h"
#include "gui/WidgetHost.h"

int RowHeight(int fontHeight, bool touch) {
    return fontHeight + (touch ? 2 * fontHeight / 7 : 0) + 2;
}

void ColumnHeader::init(WidgetHost* host, const std::vector<String>& texts,
                        const std::vector<int>& columnWidths) {
    attach(host);
    texts_ = texts;
    columnWidths_.assign(columnWidths.begin(), columnWidths.end());
    setSize(width_, height_);
}

void ColumnHeader::setTexts(const std::vector<String>& texts) {
    texts_ = texts;
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

int ColumnHeader::getHeight() {
    if (host_ == nullptr) {
        return 0;
    }
    return RowHeight(FontHeight(host_->getFont()), host_->isNotSmartphone());
}

void ColumnHeader::setSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void ColumnHeader::penDown(int x, int y) {
    if (paintedFocused_) {
        Widget::penDown(x, y);
    } else {
        clearPress();
    }
}

void ColumnHeader::paint(Canvas& canvas, bool focused) {
    if (host_ == nullptr) {
        return;
    }
    paintedFocused_ = focused;
    int height = getHeight();
    canvas.setColor(
        static_cast<uint32_t>(focused ? host_->getSelectionColor() : host_->getBackgroundColor()));
    canvas.fillRect(0, 0, width_, height);
    Font font = host_->getFont();
    canvas.setFont(font);
    canvas.setColor(
        static_cast<uint32_t>(focused ? host_->getSelectedTextColor() : host_->getTextColor()));
    int y = std::max(0, (height - FontHeight(font)) / 2);
    int clipX = canvas.getClipX();
    int clipY = canvas.getClipY();
    int clipW = canvas.getClipWidth();
    int clipH = canvas.getClipHeight();
    int x = 2;
    for (size_t i = 0; i < columnWidths_.size(); ++i) {
        int w = columnWidths_[i] * width_ / 100;
        int left = std::max(clipX, x);
        int right = std::min(x + w, clipX + clipW);
        int top = std::max(clipY, 0);
        int bottom = std::min(height, clipY + clipH);
        canvas.setClip(left, top, std::max(0, right - left), std::max(0, bottom - top));
        if (i < texts_.size()) {
            canvas.drawString(texts_[i], x, y, Anchor::Left | Anchor::Top);
        }
        canvas.setClip(clipX, clipY, clipW, clipH);
        x += w;
    }
}
