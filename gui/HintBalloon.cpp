/*
 * Measures a small box around its icon and text and paints it. Each change of icon or text
 * measures again, so paint relies on the stored size; the position is only kept for the owner, and
 * paint does not apply it.
 */
#include "gui/HintBalloon.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/Measure.h"

namespace {

constexpr uint32_t BoxColor = 0xDDDDDD;

}  // namespace

HintBalloon::HintBalloon() {
    font_ = Font(0, Font::StylePlain, Font::SizeSmall);
}

void HintBalloon::setIcon(Image* icon) {
    icon_ = icon;
    measure();
}

void HintBalloon::setText(const String& text) {
    text_ = text;
    measure();
}

void HintBalloon::setPosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void HintBalloon::measure() {
    // An icon 12 wide and a text 10 wide give 12 + 4 + 10 + 3 = 29.
    width_ = (icon_ != nullptr ? icon_->width() + 4 : 0) + TextWidth(font_, text_) + 3;
    height_ = std::max(FontHeight(font_) + 6, icon_ != nullptr ? icon_->height() + 6 : 0);
}

void HintBalloon::paint(Canvas& canvas) {
    canvas.setColor(BoxColor);
    canvas.fillRect(0, 0, width_, height_);
    DrawBevel(canvas, 0, 0, width_ - 1, height_ - 1, ShadeColor(BoxColor, BevelShade),
              ShadeColor(BoxColor, -BevelShade));
    int x = 3;
    if (icon_ != nullptr) {
        canvas.drawImage(icon_, 3, (height_ - icon_->height()) / 2, Anchor::Left | Anchor::Top);
        // The icon starts at 3, so this leaves one pixel between it and the text.
        x = icon_->width() + 4;
    }
    canvas.setFont(font_);
    canvas.setColor(0x000000);
    canvas.drawString(text_, x, (height_ - FontHeight(font_)) / 2, Anchor::Left | Anchor::Top);
}
