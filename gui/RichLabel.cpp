/*
 * Lays out rich text, shortens it when collapsed and follows its links from drawing to tap.
 * Painting records a rectangle for each link fragment, and the pen methods look the pen's position
 * up in those rectangles, so a hit refers to the last paint. The pressed link is highlighted by
 * the repaint that penDown requests.
 */
#include "gui/RichLabel.h"

#include "gui/Canvas.h"
#include "gui/ImageTable.h"
#include "gui/WidgetHost.h"

void RichLabel::init(WidgetHost* host, const TextLayout& layout, bool wrapAtSpaces,
                     int collapseLines, bool collapsed) {
    collapseLines_ = collapseLines;
    collapsed_ = collapsed;
    Label::init(host, layout, nullptr, true, nullptr, wrapAtSpaces);
}

void RichLabel::setSize(int width, int height) {
    // The limit and icons of an earlier layout go first, so that the line count below is that of
    // the whole text.
    layout_.setLineLimit(0);
    leftIcon_ = rightIcon_ = nullptr;
    Label::setSize(width, height);
    // With a limit of 3, a text of 3 lines stays whole and one of 4 is cut to 3; a limit of 0
    // turns collapsing off.
    if (collapsed_ && collapseLines_ > 0 && layout_.lineCount() > collapseLines_) {
        Image* more = GetImage(MoreImageId);
        if (align_ == AlignRight) {
            leftIcon_ = more;
        } else {
            rightIcon_ = more;
        }
        layout_.setLineLimit(collapseLines_);
        Label::setSize(width, height);
    }
}

void RichLabel::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) {
        return;
    }
    collapsed_ = collapsed;
    int before = getHeight();
    setSize(width_, height_);
    contentChanged(before);
}

void RichLabel::paint(Canvas& canvas, bool focused) {
    paintedFocused_ = focused;
    // Kept in a field because underFragment is not told whether the paint is focused.
    focusedPaint_ = focused;
    paintBackground(canvas, focused);
    if (!links_.empty()) {
        // Emptied before the lines are drawn, or the rectangles of earlier paints would pile up
        // and still answer hits.
        linkRects_.clear();
    }
    paintLines(canvas, focused, true);
    paintIcons(canvas);
}

int RichLabel::linkOf(const TextFragment& fragment) const {
    // The tag counts from 1 so that 0 can mean plain text: a top byte of 2 gives link 1.
    int tag = static_cast<int>(fragment.selectedColour >> 24);
    if (links_.empty() || tag == 0 || tag > static_cast<int>(links_.size())) {
        return -1;
    }
    return tag - 1;
}

void RichLabel::underFragment(Canvas& canvas, const TextFragment& fragment, int left, int top,
                              int width, int lineHeight) {
    int link = linkOf(fragment);
    if (link < 0) {
        return;
    }
    LinkRect rect{left, top, width, lineHeight};
    linkRects_[link].push_back(rect);
    if (focusedPaint_ && linkPressed_ && selectedLink_ == link) {
        canvas.setColor(PressedLinkColor);
        canvas.fillRect(rect.x, rect.y, rect.width, rect.height);
    }
}

int RichLabel::hitTest(int x, int y) const {
    if (links_.empty()) {
        return -1;
    }
    for (const auto& [link, rects] : linkRects_) {
        for (const LinkRect& rect : rects) {
            // The right and bottom edges are outside: a rectangle at x = 10 with width 20 covers
            // 10 to 29.
            if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) {
                return link;
            }
        }
    }
    return -1;
}

void RichLabel::penDown(int x, int y) {
    Label::penDown(x, y);
    selectedLink_ = hitTest(x, y);
    if (selectedLink_ >= 0 && !linkPressed_) {
        linkPressed_ = true;
        if (host_ != nullptr) {
            host_->invalidate();
        }
    }
}

void RichLabel::penUp(int x, int y) {
    Widget::penUp(x, y);
    // The link under the pen at release is the one that counts, and it replaces the one found by
    // penDown.
    selectedLink_ = hitTest(x, y);
    if (paintedFocused_ && selectedLink_ >= 0 && host_ != nullptr &&
        host_->showChild(this, false)) {
        fireEvent(WidgetEvent::LinkActivated);
    }
    if (linkPressed_) {
        linkPressed_ = false;
        if (host_ != nullptr) {
            host_->invalidate();
        }
    }
}
