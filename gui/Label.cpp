/*
 * Wraps, measures and paints a text label with optional icons at its left and right. setSize wraps
 * the text into the width the icons and insets leave and sets labelHeight_, which painting relies
 * on, so a change to those inputs needs another setSize. paint draws background, lines and icons
 * in that order and records the focus that penDown checks. underFragment and drewFragment are
 * called before and after a text fragment is drawn.
 */
#include "gui/Label.h"

#include "gui/ToolkitShared.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/WidgetHost.h"

namespace {

// A missing icon takes no gap either.
int iconSpace(const Image* icon, int gap) {
    return icon != nullptr ? icon->width() + gap : 0;
}

}  // namespace

void Label::init(WidgetHost* host, const TextLayout& layout, Image* leftIcon, bool multiLine,
                 Image* rightIcon, bool wrapAtSpaces) {
    attach(host);
    paintedFocused_ = false;
    noBackground_ = false;
    // The division rounds down: a font 20 high gives 2 pixels above and 2 below.
    padV_ = host->isNotSmartphone() ? host->getFont().height() / 7 : 0;
    padH_ = 0;
    iconGap_ = 2;
    insetLeft_ = insetRight_ = align_ = valign_ = textHeight_ = gradientStep_ = 0;
    layout_ = layout;
    leftIcon_ = leftIcon;
    rightIcon_ = rightIcon;
    multiLine_ = multiLine;
    wrapAtSpaces_ = wrapAtSpaces;
    // Measures with the fields set above, so it has to come last.
    setSize(width_, height_);
}

// height is stored, but labelHeight_ comes from the content. At width 200 with no insets, a left
// icon 16 wide and a gap of 2 leave 182 for the text. Text 20 high beside an icon 32 high, with
// padV_ 2, gives 36.
void Label::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    int l = iconSpace(leftIcon_, iconGap_);
    int r = iconSpace(rightIcon_, iconGap_);
    layout_.wrap(width - 2 * padH_ - l - r - insetLeft_ - insetRight_, wrapAtSpaces_);
    textHeight_ = multiLine_ ? layout_.height() : layout_.singleLineHeight();
    labelHeight_ = std::max(textHeight_, std::max(toolkit::IconHeight(leftIcon_),
                                                  toolkit::IconHeight(rightIcon_))) +
                   2 * padV_;
}

void Label::setColors(int selectedColour, int colour) {
    layout_.setColors(static_cast<uint32_t>(selectedColour), static_cast<uint32_t>(colour));
}

void Label::setIcons(Image* left, Image* right) {
    // Taken before the icons change: they alter both the wrap width and the minimum height, and
    // the host is told the difference.
    int before = getHeight();
    leftIcon_ = left;
    rightIcon_ = right;
    setSize(width_, height_);
    int after = getHeight();
    if (after != before && host_ != nullptr) {
        host_->onChildResized(this, after - before);
    }
}

void Label::penDown(int x, int y) {
    clearPress();
    // Uses the focus of the last paint, so a press on a label not yet painted as focused records
    // no position and fires no PenDown.
    if (inside(x, y) && paintedFocused_) {
        pressX_ = x;
        pressY_ = y;
        fireEvent(WidgetEvent::PenDown);
    }
}

void Label::paintBackground(Canvas& canvas, bool focused) {
    if (noBackground_ || host_ == nullptr) {
        return;
    }
    if (focused) {
        auto colour = static_cast<uint32_t>(host_->getSelectionColor());
        // The gradient is for a label lower than the height it was given; otherwise the selection
        // is a flat fill.
        if (labelHeight_ < height_) {
            FillGradient(canvas, 0, 0, width_, labelHeight_, colour, SelectionDelta, gradientStep_);
            return;
        }
        canvas.setColor(colour);
    } else {
        canvas.setColor(static_cast<uint32_t>(host_->getBackgroundColor()));
    }
    canvas.fillRect(0, 0, width_, labelHeight_);
}

void Label::paint(Canvas& canvas, bool focused) {
    paintedFocused_ = focused;
    paintBackground(canvas, focused);
    paintLines(canvas, focused, false);
    paintIcons(canvas);
}

// Gives the x that goes with the line's anchor, so for centred text it is the middle of the label,
// whatever the icons and insets. A left-aligned line after an icon 16 wide, with gap 2, inset 4
// and no padH_, starts at 22.
int Label::lineStartX(bool countLeftIcon) const {
    int xl = countLeftIcon ? iconSpace(leftIcon_, iconGap_) : 0;
    switch (align_) {
        case AlignCentre:
            return width_ / 2;
        case AlignRight:
            // A right-aligned line ends its right inset inside the edge.
            return xl + width_ - padH_ - insetRight_;
        default:
            return xl + padH_ + insetLeft_;
    }
}

void Label::paintLines(Canvas& canvas, bool focused, bool richStyle) {
    int yOff = 0;
    if (!richStyle && valign_ == 1) {
        // Centres the text beside a taller icon: label 36, padV_ 2 and text 20 give an offset of
        // 6.
        yOff = std::max(0, (labelHeight_ - 2 * padV_ - textHeight_) / 2);
    }
    int anchor = align_ == AlignCentre  ? Anchor::HCenter
                 : align_ == AlignRight ? Anchor::Right
                                        : Anchor::Left;
    int clipBottom = canvas.getClipY() + canvas.getClipHeight();
    const String& text = layout_.textRef();
    int y = padV_;
    // A single-line label stops after its first line, the one setSize measured; lines below the
    // clip are not visited.
    for (int i = 0; i < layout_.lineCount() && (multiLine_ || i == 0) && y < clipBottom; ++i) {
        const TextLine& line = layout_.lines()[i];
        int h = line.height();
        int a = line.ascent();
        // A line above the clip is not drawn but still moves y, so the lines after it keep their
        // places.
        if (y + h <= canvas.getClipY()) {
            y += h;
            continue;
        }
        int x = lineStartX(!richStyle);
        for (const TextFragment& fragment : line.fragments) {
            int w = fragment.width(text);
            if (fragment.isImage()) {
                canvas.drawImage(fragment.image, x, y + yOff + h / 2, anchor | Anchor::VCenter);
            } else {
                // The hooks take the fragment's left edge, while drawSubstring takes the anchored
                // x. For x 100 and width 30, left is 70 when right-aligned and 85 when centred.
                int left = align_ == AlignRight ? x - w : align_ == AlignCentre ? x - w / 2 : x;
                underFragment(canvas, fragment, left, y, w, h);
                canvas.setFont(fragment.font);
                canvas.setTextDirection(fragment.rightToLeft ? Canvas::RightToLeft
                                                             : Canvas::LeftToRight);
                canvas.setColor(focused && !richStyle ? fragment.selectedColour : fragment.colour);
                canvas.drawSubstring(text, fragment.start, fragment.length, x, y + yOff + a,
                                     anchor | Anchor::Baseline);
                drewFragment(canvas, fragment, left, y, w, h);
            }
            // Right-aligned lines are laid from the right edge inwards, so their first fragment
            // ends up rightmost.
            x += align_ == AlignRight ? -w : w;
        }
        y += h;
    }
    // Keeps a right-to-left fragment from affecting what is drawn on the canvas next.
    canvas.setTextDirection(Canvas::LeftToRight);
}

void Label::paintIcons(Canvas& canvas) {
    int middle = labelHeight_ / 2;
    if (leftIcon_ != nullptr) {
        canvas.drawImage(leftIcon_, padH_, middle, Anchor::Left | Anchor::VCenter);
    }
    if (rightIcon_ != nullptr) {
        // Anchored by its left edge, so its own width is subtracted to end it padH_ inside the
        // right edge.
        canvas.drawImage(rightIcon_, width_ - rightIcon_->width() - padH_, middle,
                         Anchor::Left | Anchor::VCenter);
    }
}
