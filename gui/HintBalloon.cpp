#include "gui/HintBalloon.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/Image.h"

namespace {

constexpr uint32_t BoxColor = 0xDDDDDD;
constexpr int BevelShade = 96;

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
    width_ = (icon_ != nullptr ? icon_->width() + 4 : 0) + font_.stringWidth(text_) + 3;
    height_ = std::max(font_.height() + 6, icon_ != nullptr ? icon_->height() + 6 : 0);
}

void HintBalloon::paint(Canvas& canvas) {
    canvas.setColor(BoxColor);
    canvas.fillRect(0, 0, width_, height_);
    int right = width_ - 1;
    int bottom = height_ - 1;
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(ShadeColor(BoxColor, BevelShade));
    canvas.drawLine(0, 0, right, 0);
    canvas.drawLine(0, 0, 0, bottom);
    canvas.setColor(ShadeColor(BoxColor, -BevelShade));
    canvas.drawLine(right, 0, right, bottom);
    canvas.drawLine(0, bottom, right, bottom);
    int x = 3;
    if (icon_ != nullptr) {
        canvas.drawImage(icon_, 3, (height_ - icon_->height()) / 2, Anchor::Left | Anchor::Top);
        x = icon_->width() + 4;
    }
    canvas.setFont(font_);
    canvas.setColor(0x000000);
    canvas.drawString(text_, x, (height_ - font_.height()) / 2, Anchor::Left | Anchor::Top);
}
