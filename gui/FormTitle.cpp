/*
 * Lays out and paints a one-line or wrapped bar and sorts taps into left icon, right icon and
 * text. Changes of icon or wrapping go through setSize, which picks the alignment and shortens the
 * text again for the room left.
 */
#include "gui/FormTitle.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/TextFit.h"
#include "gui/WidgetHost.h"

namespace {

constexpr int BarDelta = 60;

}  // namespace

void FormTitle::init(WidgetHost* host, const String& text) {
    // While this is off, setSize leaves align_ alone; it is switched on once font, insets and
    // colours are in place, and the last setSize then chooses.
    autoCentre_ = false;
    TextBox::init(host, text, host->getBoldFont(), AlignCentre, false);
    if (!host->isNotSmartphone()) {
        padV_ += 1;
    }
    insetLeft_ = 2;
    insetRight_ = 0;
    setColor(host->getSelectedTextColor());
    barColor_ = host->getSelectionColor();
    valign_ = 1;
    autoCentre_ = true;
    setSize(width_, height_);
}

void FormTitle::setSize(int width, int height) {
    if (autoCentre_) {
        bool fits = leftIcon_ == nullptr && TextFits(font_, text_, width - 1);
        align_ = fits ? AlignCentre : AlignLeft;
    }
    // One line: a text too long for the bar ends in an ellipsis instead of
    // being cut off mid-letter. The whole text stays the bar's text.
    int room = width - 2 * padH_ - insetLeft_ - insetRight_;
    // With width 100, padH_ 2, insets 2 and 0, and one icon 16 wide with a gap of 4, the text gets
    // 100 - 4 - 2 - 20 = 74 pixels.
    for (Image* icon : {leftIcon_, rightIcon_}) {
        if (icon != nullptr) {
            room -= icon->width() + iconGap_;
        }
    }
    if (!wrapped_ && text_.indexOf(String("\n")) < 0) {
        layout_ =
            TextLayout(FittedText(text_, font_, room), font_, static_cast<uint32_t>(textColor_));
    }
    Label::setSize(width, height);
    labelHeight_ = std::max<int32_t>(labelHeight_, MinHeight);
}

void FormTitle::setWrapped(bool wrapped) {
    wrapped_ = wrapped;
    multiLine_ = wrapped;
    wrapAtSpaces_ = wrapped;
    // Starts from the whole text again, as setSize may have left a shortened layout here and does
    // not replace it for a wrapped bar.
    layout_ = TextLayout(text_, font_, static_cast<uint32_t>(textColor_));
    setSize(width_, height_);
}

void FormTitle::setAlign(int align) {
    // Any other alignment lasts only until the next setSize while automatic centring is on.
    if (align == AlignLeft) {
        autoCentre_ = false;
    }
    align_ = align;
}

void FormTitle::setLeftIcon(Image* icon) {
    leftIcon_ = icon;
    setSize(width_, height_);
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void FormTitle::setRightIcon(Image* icon) {
    rightIcon_ = icon;
    setSize(width_, height_);
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void FormTitle::paint(Canvas& canvas, bool focused) {
    FillGradient(canvas, 0, 0, width_, labelHeight_, static_cast<uint32_t>(barColor_), BarDelta, 0);
    TextBox::paint(canvas, false);
}

void FormTitle::penDown(int x, int y) {
    clearPress();
    if (!inside(x, y)) {
        return;
    }
    // The icons answer whether or not the bar was painted focused; a tap elsewhere counts only
    // when it was.
    if (leftIcon_ != nullptr && x < leftIcon_->width() + iconGap_) {
        fireEvent(WidgetEvent::TitleLeftIcon);
    } else if (rightIcon_ != nullptr && x >= width_ - rightIcon_->width() - padH_) {
        fireEvent(WidgetEvent::TitleRightIcon);
    } else if (paintedFocused_) {
        pressX_ = x;
        pressY_ = y;
        fireEvent(WidgetEvent::PenDown);
    }
}
