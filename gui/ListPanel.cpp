#include "gui/ListPanel.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"

namespace {

constexpr int ThumbShading = 40;
constexpr int GripGap = 3;

// Narrows the clip to (x, y, width, height) within the clip in force.
void narrowClip(Canvas& canvas, int x, int y, int width, int height) {
    int left = std::max(x, canvas.getClipX());
    int top = std::max(y, canvas.getClipY());
    int right = std::min(x + width, canvas.getClipX() + canvas.getClipWidth());
    int bottom = std::min(y + height, canvas.getClipY() + canvas.getClipHeight());
    canvas.setClip(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The canvas clip and origin of the moment, put back on destruction.
class SavedCanvas {
  public:
    explicit SavedCanvas(Canvas& canvas)
        : canvas_(canvas),
          tx_(canvas.getTranslateX()),
          ty_(canvas.getTranslateY()),
          x_(canvas.getClipX()),
          y_(canvas.getClipY()),
          w_(canvas.getClipWidth()),
          h_(canvas.getClipHeight()) {}
    ~SavedCanvas() { restore(); }
    SavedCanvas(const SavedCanvas&) = delete;
    SavedCanvas& operator=(const SavedCanvas&) = delete;
    void restore() {
        canvas_.translate(tx_ - canvas_.getTranslateX(), ty_ - canvas_.getTranslateY());
        canvas_.setClip(x_, y_, w_, h_);
    }

  private:
    Canvas& canvas_;
    int tx_, ty_, x_, y_, w_, h_;
};

}  // namespace

ListPanel::~ListPanel() {
    if (ownsChildren_) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            delete *it;
        }
    }
}

void ListPanel::init(WidgetHost* host, int width, int height, int horizontal) {
    // Not the virtual attach: a tab strip's attach is its whole set-up.
    Widget::attach(host);
    verticalAlign_ = 0;
    horizontal_ = horizontal;
    wrapDown_ = wrapUp_ = paging_ = noBackground_ = ownsChildren_ = false;
    alwaysShowSelection_ = reserveScrollBar_ = false;
    backgroundColor_ = host->getBackgroundColor();
    selectionColor_ = host->getSelectionColor();
    textColor_ = host->getTextColor();
    selectedTextColor_ = host->getSelectedTextColor();
    lineColor_ = host->getLineColor();
    scrollThumbColor_ = host->getScrollThumbColor();
    scrollTrackColor_ = host->getScrollTrackColor();
    selectionPos_ = -1;
    lastPenX_ = lastPenY_ = lastHit_ = -1;
    scrollOffset_ = contentExtent_ = 0;
    padTop_ = padBottom_ = padLeft_ = padRight_ = 2;
    width_ = width;
    height_ = height;
    font_ = host->getFont();
    dragY_ = NoDrag;
    thumbLength_ = thumbPos_ = barWidthInEffect_ = 0;
    if (host->isNotSmartphone()) {
        minThumb_ = std::max(10, height_ / 10);
        barWidth_ = std::max(12, std::min(width_, height_) / 20);
        if (TheGuiSettings().wideScroller) {
            barWidth_ = barWidth_ * 3 / 2;
        }
    } else {
        barWidth_ = 6;
        minThumb_ = std::max(10, height_ / 15);
    }
    layout(width, height);
}

void ListPanel::setWrap(bool down, bool up) {
    wrapDown_ = down;
    wrapUp_ = up;
}

void ListPanel::setPaddings(int left, int right, int top, int bottom) {
    padLeft_ = left;
    padRight_ = right;
    padTop_ = top;
    padBottom_ = bottom;
    layout(width_, height_);
}

int ListPanel::availableWidth() {
    if (horizontal_ != 0) {
        return height_ - padTop_ - padBottom_;
    }
    return width_ - padLeft_ - padRight_ - scrollBarWidth();
}

int ListPanel::availableHeight() {
    if (horizontal_ != 0) {
        return width_ - padLeft_ - padRight_ - scrollBarWidth();
    }
    return height_ - padTop_ - padBottom_;
}

int ListPanel::getHeight() {
    return contentExtent_ + (horizontal_ != 0 ? padLeft_ + padRight_ : padTop_ + padBottom_);
}

void ListPanel::layout(int width, int height) {
    width_ = width;
    height_ = height;
    updateScroll();
    int k = selectedIndex();
    int w = availableWidth();
    int h = availableHeight();
    int sum = 0;
    for (size_t i = 0; i < children_.size(); ++i) {
        children_[i]->setSize(w, h);
        extents_[i] = children_[i]->getHeight();
        sum += extents_[i];
    }
    topsValid_ = 1;
    contentExtent_ = sum;
    scrollOffset_ = clampOffset(scrollOffset_);
    updateScroll();
    if (k >= 0) {
        select(k, false);
    }
}

void ListPanel::setSize(int width, int height) {
    int w0 = availableWidth();
    int h0 = availableHeight();
    width_ = width;
    height_ = height;
    updateScroll();
    if (horizontal_ != 0 || availableWidth() != w0) {
        layout(width, height);
    } else if (availableHeight() < h0) {
        select(selectedIndex(), false);
    } else if (availableHeight() > h0) {
        // A view that grows shows more rows above, not space below the last.
        scrollOffset_ = clampOffset(scrollOffset_);
        updateScroll();
    }
}

void ListPanel::extendTops(int upTo) const {
    upTo = std::min(upTo, count());
    if (upTo < topsValid_) {
        return;
    }
    tops_.resize(children_.size() + 1);
    for (int i = topsValid_; i <= upTo; ++i) {
        tops_[i] = tops_[i - 1] + extents_[i - 1];
    }
    topsSummed_ += upTo + 1 - topsValid_;
    topsValid_ = upTo + 1;
}

int ListPanel::extendTopsPast(int pos) const {
    // A child put in near the start leaves the tops below pos unsummed
    // until something there is asked for.
    if (topsValid_ <= count() && tops_[topsValid_ - 1] <= pos) {
        tops_.resize(children_.size() + 1);
        while (topsValid_ <= count() && tops_[topsValid_ - 1] <= pos) {
            tops_[topsValid_] = tops_[topsValid_ - 1] + extents_[topsValid_ - 1];
            ++topsValid_;
            ++topsSummed_;
        }
    }
    return topsValid_;
}

int ListPanel::topOf(int index) const {
    index = std::clamp(index, 0, count());
    extendTops(index);
    return tops_[index];
}

int ListPanel::childAt(int pos) const {
    // The last child with an extent whose top is at or above pos.
    const int known = std::min(extendTopsPast(pos), count());
    auto first = tops_.begin();
    int i = static_cast<int>(std::upper_bound(first, first + known, pos) - first) - 1;
    while (i >= 0 && extents_[i] <= 0) {
        --i;
    }
    return i;
}

int ListPanel::selectedIndex() {
    if (selectionPos_ < 0 || selectionPos_ >= getHeight()) {
        return -1;
    }
    return childAt(selectionPos_);
}

void ListPanel::select(int index, bool notify) {
    if (index >= count()) {
        index = count() - 1;
    }
    if (index < 0) {
        selectionPos_ = -1;
        scrollOffset_ = 0;
    } else {
        selectionPos_ = topOf(index);
    }
    scrollOffset_ = scrollOffsetFor(index);
    updateScroll();
    if (notify) {
        notifySelection();
    }
    invalidate();
}

int ListPanel::scrollOffsetFor(int index) {
    if (index < 0 || index >= count()) {
        return scrollOffset_;
    }
    int h = children_[index]->getHeight();
    int view = availableHeight();
    int s = std::max(selectionPos_, 0);
    if (h > view) {
        return s;
    }
    if (selectionPos_ - scrollOffset_ + h > view) {
        return s + h - view;
    }
    if (selectionPos_ < scrollOffset_) {
        return s;
    }
    return scrollOffset_;
}

void ListPanel::selectNext() {
    int old = selectionPos_;
    int total = contentExtent_;
    int view = availableHeight();
    if (selectionPos_ < 0) {
        selectionPos_ = 0;
    } else if (selectionPos_ >= total) {
        selectionPos_ = total - 1;
    } else {
        int i = childAt(selectionPos_);
        int bottom = topOf(i) + children_[i]->getHeight();
        if (bottom - selectionPos_ > view) {
            selectionPos_ += 4 * view / 5;
        } else if (bottom < total) {
            selectionPos_ = bottom;
        } else if (wrapDown_) {
            selectionPos_ = 0;
        }
    }
    scrollOffset_ = scrollOffsetFor(selectedIndex());
    finishMove(old);
}

void ListPanel::selectPrevious() {
    int old = selectionPos_;
    int total = contentExtent_;
    int view = availableHeight();
    if (wrapUp_ && selectionPos_ <= 0) {
        selectionPos_ = total - 1;
    }
    if (selectionPos_ < 0) {
        selectionPos_ = 0;
    } else if (selectionPos_ >= total) {
        selectionPos_ = total - 1;
    } else {
        int i = childAt(selectionPos_);
        int c = topOf(i);
        int p = 0;
        for (int j = i - 1; j >= 0; --j) {
            if (children_[j]->getHeight() > 0) {
                p = topOf(j);
                break;
            }
        }
        if (selectionPos_ > c) {
            selectionPos_ = selectionPos_ - c <= view ? c : selectionPos_ - 4 * view / 5;
        } else {
            selectionPos_ = c - p <= view ? p : selectionPos_ - 4 * view / 5;
        }
    }
    scrollOffset_ = scrollOffsetFor(selectedIndex());
    finishMove(old);
}

void ListPanel::finishMove(int old) {
    updateScroll();
    if (selectionPos_ != old) {
        notifySelection();
    }
}

void ListPanel::pageDown() {
    int old = selectionPos_;
    int total = contentExtent_;
    int view = availableHeight();
    selectionPos_ += 4 * view / 5;
    if (selectionPos_ > total - view) {
        selectionPos_ = total - 1;
        scrollOffset_ = std::max(selectionPos_ - view, 0);
    } else {
        scrollOffset_ = selectionPos_;
    }
    finishMove(old);
}

void ListPanel::pageUp() {
    int old = selectionPos_;
    int view = availableHeight();
    selectionPos_ -= 4 * view / 5;
    if (selectionPos_ - view > 0) {
        scrollOffset_ = selectionPos_ - view;
    } else {
        selectionPos_ = 0;
        scrollOffset_ = 0;
    }
    finishMove(old);
}

void ListPanel::keyPressed(int key) {
    moveOrForward(KeyPressedType, key);
}

void ListPanel::keyRepeated(int key) {
    moveOrForward(KeyRepeatedType, key);
}

void ListPanel::moveOrForward(int type, int key) {
    int next = horizontal_ != 0 ? KeyCode::Right : KeyCode::Down;
    int previous = horizontal_ != 0 ? KeyCode::Left : KeyCode::Up;
    if (key == next) {
        paging_ ? pageDown() : selectNext();
    } else if (key == previous) {
        paging_ ? pageUp() : selectPrevious();
    } else {
        forwardKey(type, key);
    }
}

void ListPanel::forwardKey(int type, int key) {
    Widget* child = get(selectedIndex());
    if (child == nullptr) {
        return;
    }
    if (type == KeyPressedType) {
        child->keyPressed(key);
    } else {
        child->keyRepeated(key);
    }
}

void ListPanel::updateScroll() {
    if (horizontal_ == 0) {
        setScrollMetrics(contentExtent_, scrollOffset_, availableHeight());
    }
}

void ListPanel::setScrollMetrics(int content, int offset, int view) {
    if (view > 0 && view < content) {
        thumbLength_ = std::max(minThumb_, view * height_ / content);
        int shown = std::min(std::max(offset, 0), content - view);
        thumbPos_ = (height_ - thumbLength_) * shown / (content - view);
    } else {
        thumbLength_ = 0;
    }
    barWidthInEffect_ = content > view ? barWidth_ : 0;
}

int ListPanel::thumbToOffset(int range) const {
    int track = height_ - thumbLength_;
    return track <= 0 ? 0 : range * thumbPos_ / track;
}

int ListPanel::centring() {
    int view = availableHeight();
    return contentExtent_ <= view && verticalAlign_ == 1 ? (view - contentExtent_) / 2 : 0;
}

void ListPanel::paint(Canvas& canvas, bool focused) {
    SavedCanvas saved(canvas);
    if (!noBackground_) {
        canvas.setColor(static_cast<uint32_t>(backgroundColor_));
        canvas.fillRect(0, 0, width_, height_);
    }
    canvas.translate(padLeft_, padTop_);
    int view = availableHeight();
    int across = availableWidth();
    int c = centring();
    int off = scrollOffset_;
    // The first child that reaches into the view: the ones above are skipped
    // without a walk over them.
    int first = 0;
    if (off > 0) {
        const int held = extendTopsPast(off);
        auto ends = tops_.begin() + 1;
        first = static_cast<int>(std::lower_bound(ends, ends + held - 1, off) - ends);
    }
    int top = topOf(first);
    int outerX = canvas.getClipX();
    int outerY = canvas.getClipY();
    int outerW = canvas.getClipWidth();
    int outerH = canvas.getClipHeight();
    for (int i = first; i < count() && top < view + off; ++i) {
        Widget* child = children_[i];
        int h = child->getHeight();
        if (top + h < off) {
            top += h;
            continue;
        }
        int start = std::max(0, c - off + top);
        int length = std::min({h, view + off - top, view});
        canvas.setClip(outerX, outerY, outerW, outerH);
        if (horizontal_ != 0) {
            narrowClip(canvas, start, -padTop_, length, height_);
            canvas.translate(c - off + top, 0);
        } else {
            narrowClip(canvas, 0, start, across, length);
            canvas.translate(0, c - off + top);
        }
        bool selected =
            (focused || alwaysShowSelection_) && top <= selectionPos_ && selectionPos_ < top + h;
        child->paint(canvas, selected);
        if (horizontal_ != 0) {
            canvas.translate(-(c - off + top), 0);
        } else {
            canvas.translate(0, -(c - off + top));
        }
        top += h;
    }
    saved.restore();
    if (thumbLength_ <= 0) {
        return;
    }
    int bar = barWidthInEffect_;
    canvas.translate(width_ - scrollBarWidth(), 0);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(static_cast<uint32_t>(scrollTrackColor_));
    canvas.fillRect(0, 0, bar, height_);
    auto thumb = static_cast<uint32_t>(scrollThumbColor_);
    FillGradient(canvas, 0, thumbPos_, bar, thumbLength_, thumb, ThumbShading, 0);
    canvas.setColor(static_cast<uint32_t>(lineColor_));
    canvas.drawLine(0, 0, 0, height_ - 1);
    canvas.drawLine(bar - 1, 0, bar - 1, height_ - 1);
    canvas.drawRect(0, thumbPos_, bar - 1, thumbLength_ - 1);
    int bottom = thumbPos_ + thumbLength_ - 2;
    canvas.setColor(ShadeColor(thumb, BevelShade));
    canvas.drawLine(1, thumbPos_ + 1, 1, bottom);
    canvas.drawLine(1, thumbPos_ + 1, bar - 2, thumbPos_ + 1);
    canvas.setColor(ShadeColor(thumb, -BevelShade));
    canvas.drawLine(bar - 2, thumbPos_ + 1, bar - 2, bottom);
    canvas.drawLine(1, bottom, bar - 2, bottom);
    if (isNotSmartphone()) {
        canvas.setColor(0x000000);
        int m = thumbPos_ + thumbLength_ / 2;
        for (int y : {m - GripGap, m, m + GripGap}) {
            canvas.drawLine(3, y, bar - 4, y);
        }
    }
}

void ListPanel::penDown(int x, int y) {
    horizontal_ != 0 ? onPen(WidgetEvent::PenDown, y, x) : onPen(WidgetEvent::PenDown, x, y);
}

void ListPanel::penMove(int x, int y) {
    horizontal_ != 0 ? onPen(WidgetEvent::PenMove, y, x) : onPen(WidgetEvent::PenMove, x, y);
}

void ListPanel::penUp(int x, int y) {
    horizontal_ != 0 ? onPen(WidgetEvent::PenUp, y, x) : onPen(WidgetEvent::PenUp, x, y);
}

int ListPanel::furthestScrollOffset() {
    return std::max(0, contentExtent_ - availableHeight());
}

int ListPanel::clampOffset(int offset) {
    return std::clamp(offset, 0, furthestScrollOffset());
}

void ListPanel::dropSelection() {
    selectionPos_ = -1;
    notifySelection();
}

void ListPanel::onPen(int type, int x, int y) {
    bool across = horizontal_ != 0;
    int crossExtent = across ? height_ : width_;
    int alongExtent = across ? width_ : height_;
    int px = across ? padTop_ : padLeft_;
    int py = across ? padLeft_ : padTop_;
    if (x < 0 || y < 0 || x >= crossExtent || y >= alongExtent) {
        return;
    }
    int view = availableHeight();
    int total = contentExtent_;
    int off = scrollOffset_;
    int ly = y - centring() - py;
    int previousHit = lastHit_;
    lastHit_ = -1;
    int top = 0;
    for (int i = 0; i < count() && top <= view + off; ++i) {
        int h = children_[i]->getHeight();
        if (off - top + ly >= 0 && off - top + ly < h) {
            lastHit_ = i;
            Widget* child = children_[i];
            int cx = x - px - 1;
            int cy = off - top + ly;
            if (type == WidgetEvent::PenDown) {
                child->penDown(cx, cy);
            } else if (type == WidgetEvent::PenMove) {
                child->penMove(cx, cy);
            } else {
                child->penUp(cx, cy);
            }
            break;
        }
        top += h;
    }
    if (type == WidgetEvent::PenUp) {
        dragY_ = NoDrag;
        lastPenX_ = lastPenY_ = -1;
        return;
    }
    if (type == WidgetEvent::PenDown) {
        dragY_ = NoDrag;
        lastPenX_ = lastPenY_ = -1;
        if (x < px + availableWidth() + 1) {
            if (ly >= 0 && y < view + py + 1 && y < total - off) {
                selectionPos_ = off + ly;
                lastPenX_ = x;
                lastPenY_ = y;
                notifySelection();
            }
        } else if (thumbPos_ <= y && y < thumbPos_ + thumbLength_) {
            dragY_ = y;
        } else if (x >= crossExtent - scrollBarWidth()) {
            scrollOffset_ = clampOffset(y >= thumbPos_ + thumbLength_ ? off + view : off - view);
            updateScroll();
            dropSelection();
        }
        return;
    }
    if (dragY_ != NoDrag) {
        int newTop = std::max(0, std::min(thumbPos_ - dragY_ + y, height_ - thumbLength_));
        dragY_ = y;
        if (newTop != thumbPos_) {
            thumbPos_ = newTop;
            if (total > view) {
                scrollOffset_ = clampOffset(thumbToOffset(total - view));
                dropSelection();
            }
        }
    }
    if (lastPenX_ > 0 && lastPenY_ > 0 && x < availableWidth() + px + 1 && py + 1 <= y &&
        y < view + py + 1 && y < total - off) {
        scrollOffset_ = clampOffset(off - y + lastPenY_);
        updateScroll();
        // A drag that scrolls is no choice; over a list with nowhere to
        // scroll, the row the pen went down on stays chosen.
        if (selectionPos_ >= 0 && lastHit_ != previousHit && scrollOffset_ != off) {
            dropSelection();
        }
        lastPenX_ = x;
        lastPenY_ = y;
    }
}

void ListPanel::insert(int index, Widget* child) {
    int w0 = availableWidth();
    index = std::max(0, std::min(index, count()));
    children_.insert(children_.begin() + index, child);
    int extent = child->getHeight();
    extents_.insert(extents_.begin() + index, extent);
    dropTopsFrom(index);
    contentExtent_ += extent;
    updateScroll();
    if (availableWidth() != w0) {
        layout(width_, height_);
    }
    invalidate();
}

int ListPanel::add(Widget* child) {
    int index = count();
    insert(index, child);
    return index;
}

void ListPanel::remove(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    int w0 = availableWidth();
    Widget* child = children_[index];
    contentExtent_ -= child->getHeight();
    children_.erase(children_.begin() + index);
    extents_.erase(extents_.begin() + index);
    dropTopsFrom(index);
    if (ownsChildren_) {
        delete child;
    }
    if (availableWidth() != w0) {
        layout(width_, height_);
    }
    // Rows gone at the end never leave the list standing past it.
    scrollOffset_ = clampOffset(scrollOffset_);
    updateScroll();
    invalidate();
}

void ListPanel::clear() {
    if (ownsChildren_) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            delete *it;
        }
    }
    children_.clear();
    extents_.clear();
    topsValid_ = 1;
    selectionPos_ = -1;
    scrollOffset_ = 0;
    contentExtent_ = 0;
    updateScroll();
    invalidate();
}

Widget* ListPanel::get(int index) const {
    return index >= 0 && index < count() ? children_[index] : nullptr;
}

void ListPanel::onChildResized(Widget* child, int delta) {
    // The content is the rows' extents and nothing else: a part the panel
    // hosts without holding it as a row (a chat's hint) adds no content, or
    // Down would look for a row where there is none.
    auto at = std::find(children_.begin(), children_.end(), child);
    if (at != children_.end()) {
        auto index = static_cast<size_t>(at - children_.begin());
        const int extent = child->getHeight();
        contentExtent_ += extent - extents_[index];
        extents_[index] = extent;
        dropTopsFrom(static_cast<int>(index));
    } else {
        // A part of a child (a field's note) or of the panel changed: which
        // row grew, if any, is not known, so every extent is read again.
        contentExtent_ = 0;
        for (size_t i = 0; i < children_.size(); ++i) {
            extents_[i] = children_[i]->getHeight();
            contentExtent_ += extents_[i];
        }
        topsValid_ = 1;
    }
    scrollOffset_ = clampOffset(scrollOffset_);
    int w0 = availableWidth();
    int h0 = availableHeight();
    updateScroll();
    if (availableWidth() != w0 || availableHeight() != h0) {
        layout(width_, height_);
    }
}

bool ListPanel::showChild(Widget* child, bool notify) {
    for (int i = count() - 1; i >= 0; --i) {
        if (children_[i] == child) {
            select(i, notify);
            return true;
        }
    }
    return false;
}

void ListPanel::notifySelection() {
    if (host_ != nullptr) {
        host_->onSelectionChanged(this);
    }
}

int ListPanel::onCommand(int command) {
    return host_ != nullptr ? host_->onCommand(command) : 0;
}

Screen* ListPanel::getScreen() {
    return host_ != nullptr ? host_->getScreen() : nullptr;
}

FormManager* ListPanel::getFormManager() {
    return host_ != nullptr ? host_->getFormManager() : nullptr;
}

void ListPanel::invalidate() {
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void ListPanel::setFont(const Font& font) {
    font_ = font;
    layout(width_, height_);
    invalidate();
}

bool ListPanel::isNotSmartphone() {
    return host_ != nullptr && host_->isNotSmartphone();
}

void ListPanel::onSelectionChanged(WidgetHost* panel) {
    if (host_ != nullptr) {
        host_->onSelectionChanged(panel);
    }
}
