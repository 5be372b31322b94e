/*
 * Draws a check box in the space it reserves left of a Label's caption, and flips checked_ on a
 * key or a completed tap. Both go through toggle, which repaints and fires ValueChanged, whereas
 * setChecked stays silent. init must come first, as it fetches the picture that fixes the box's
 * size.
 */
#include "gui/CheckItem.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/TextMetrics.h"
#include "gui/WidgetHost.h"

void CheckItem::init(WidgetHost* host, const String& text, bool checked) {
    font_ = host->getBoldFont();
    textColour_ = host->getTextColor();
    auto colour = static_cast<uint32_t>(textColour_);
    Label::init(host, TextLayout(text, font_, colour), nullptr, true, nullptr, true);
    text_ = text;
    checked_ = checked;
    setNoBackground(true);
    frameColour_ = host->getLineColor();
    checkImage_ = GetImage(CheckImageId);
    // Moves the caption clear of the box; setSize then applies the size again with the new inset.
    insetLeft_ = (checkImage_ != nullptr ? checkImage_->width() : 0) + iconGap_;
    setSize(width_, height_);
}

void CheckItem::setChecked(bool checked) {
    checked_ = checked;
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void CheckItem::setColor(int colour) {
    textColour_ = colour;
    setColors(colour, colour);
}

void CheckItem::toggle() {
    checked_ = !checked_;
    if (host_ != nullptr) {
        host_->invalidate();
    }
    // Fired after the flip, so a handler reads the new state.
    fireEvent(WidgetEvent::ValueChanged);
}

void CheckItem::keyPressed(int key) {
    if (key == KeyCode::Fire || key == KeyCode::AltSelect) {
        toggle();
    }
}

void CheckItem::penUp(int x, int y) {
    // The press is tested before clearPress wipes it; a pen lifted outside only clears it.
    if (inside(x, y) && pressed()) {
        fireEvent(WidgetEvent::PenUp);
        toggle();
    }
    clearPress();
}

int CheckItem::getHeight() {
    int picture = checkImage_ != nullptr ? checkImage_->height() : 0;
    // With a label of 20, a picture of 16, padding 3 and font height 16: max(20, 22) + 4 = 26.
    return std::max(labelHeight_, picture + 2 * padV_) + TextMetrics::current().height(font_) / 4;
}

void CheckItem::paint(Canvas& canvas, bool focused) {
    if (focused) {
        FillGradient(canvas, 0, 0, width_, getHeight(), static_cast<uint32_t>(focusBackground_),
                     GradientDelta, 0);
    }
    Label::paint(canvas, focused);
    int w = checkImage_ != nullptr ? checkImage_->width() : 0;
    int h = checkImage_ != nullptr ? checkImage_->height() : 0;
    int fontHeight = TextMetrics::current().height(font_);
    int x = padH_;
    // A box lower than the text is centred on its line: 12 against 16 moves it down 2.
    int y = padV_ + (h < fontHeight ? (fontHeight - h) / 2 : 0);
    canvas.setColor(0xFFFFFF);
    canvas.fillRect(x, y, w, h);
    if (checked_) {
        canvas.drawImage(checkImage_, x, y, Anchor::Left | Anchor::Top);
    }
    canvas.setColor(static_cast<uint32_t>(focused ? focusFrameColour_ : frameColour_));
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.drawRect(x, y, w, h);
    // The frame goes on after the picture, so it stays visible over the picture's edges.
    canvas.drawRect(x + 1, y + 1, w - 2, h - 2);
    if (focused && dashedFocus_) {
        canvas.setColor(static_cast<uint32_t>(focusFrameColour_));
        canvas.setStrokeStyle(Canvas::StrokeDashed);
        canvas.drawRect(0, 0, width_ - 1, getHeight() - 1);
        canvas.setStrokeStyle(Canvas::StrokeSolid);
    }
}
