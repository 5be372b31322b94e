/*
 * Keeps a value from 0 to 100 and a knob position in pixels in agreement. Keys and callers set the
 * value, and setValue derives the knob from it; the pen moves the knob, and placeKnob derives the
 * value. setSize works out the track that both conversions depend on, so it has to run before
 * either gives a useful position.
 */
#include "gui/Slider.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/KeyCode.h"
#include "gui/Measure.h"
#include "gui/WidgetHost.h"

namespace {

constexpr int Step = 10;

int clampValue(int v) {
    return std::max(0, std::min(v, 100));
}

}  // namespace

void Slider::init(WidgetHost* host, const String& caption, int value) {
    attach(host);
    // Stored unchecked for now: setSize below ends in setValue, which clamps it (130 becomes 100)
    // and places the knob once the track is measured.
    value_ = value;
    focusFrameColor_ = 0x2255BB;
    filledColor_ = selectedBackground_ = 0xD6D9E5;
    frameColor_ = host->getLineColor();
    knobColor_ = host->getScrollThumbColor();
    trackColor_ = host->getScrollTrackColor();
    captionBox_.initPart(host, caption, host->getBoldFont(), 0, true);
    setSize(width_, height_);
}

void Slider::setHost(WidgetHost* host) {
    captionBox_.setHost(host);
    Widget::setHost(host);
}

// The height follows from the caption and the font, not from the height given to setSize. The 4
// leaves room for the frames around the track.
int Slider::getHeight() {
    return captionBox_.getHeight() + trackHeight_ + captionGap_ + 4;
}

void Slider::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    int fh = host_ != nullptr ? FontHeight(host_->getFont()) : 0;
    captionGap_ = fh / 4;
    trackHeight_ = fh;
    captionBox_.setSize(width, height);
    // The track is ten knobs wide: a width of 104 gives a knob of 10, a track of 100 and 90 pixels
    // of travel. Below a width of 14 the knob is 0 and the pen does nothing.
    knobWidth_ = std::max(0, (width - 4) / 10);
    trackWidth_ = 10 * knobWidth_;
    setValue(value_);
}

void Slider::setValue(int value) {
    value_ = clampValue(value);
    // Rounds down: with 90 pixels of travel, 55 puts the knob at 49, and 49 converts back to 54.
    // That is why setSize starts again from the value, not from the knob.
    knobX_ = value_ * (trackWidth_ - knobWidth_) / 100;
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void Slider::keyPressed(int key) {
    if (key == KeyCode::Left) {
        setValue(value_ - Step);
    } else if (key == KeyCode::Right) {
        setValue(value_ + Step);
    }
}

bool Slider::inTrack(int x, int y) {
    int ty = captionBox_.getHeight() + 2;
    return x >= 2 && x < trackWidth_ + 2 && y >= ty && y < ty + trackHeight_;
}

void Slider::placeKnob(int knobX) {
    int range = trackWidth_ - knobWidth_;
    knobX_ = std::max(0, std::min(knobX, range));
    // Without travel there is nothing to divide by, so the value is 0.
    value_ = range > 0 ? knobX_ * 100 / range : 0;
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void Slider::penDown(int x, int y) {
    if (knobWidth_ <= 0 || !inTrack(x, y)) {
        clearPress();
        return;
    }
    // knobX_ counts from the inside of the track, which starts 2 pixels into the widget.
    int knobLeft = knobX_ + 2;
    if (x >= knobLeft + knobWidth_) {
        placeKnob(knobX_ + knobWidth_);
    } else if (x < knobLeft) {
        placeKnob(knobX_ - knobWidth_);
    }
    pressX_ = x;
    pressY_ = y;
}

void Slider::penMove(int x, int y) {
    int knobLeft = knobX_ + 2;
    // The press must lie on the knob where it is now, so a tap beside it can turn into a drag if
    // the knob has moved under the pen.
    bool onKnob = pressed() && pressX_ >= knobLeft && pressX_ < knobLeft + knobWidth_;
    if (knobWidth_ <= 0 || !inTrack(x, y) || !onKnob) {
        clearPress();
        return;
    }
    placeKnob(knobX_ + x - pressX_);
    // Each move is measured from the previous one, so the press point has to follow the pen.
    pressX_ = x;
    pressY_ = y;
}

void Slider::paint(Canvas& canvas, bool focused) {
    int y0 = captionBox_.getHeight();
    int th = trackHeight_;
    if (focused) {
        FillGradient(canvas, 0, 0, width_, getHeight(), static_cast<uint32_t>(selectedBackground_),
                     ShadingDelta, 0);
    }
    captionBox_.paint(canvas, false);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(static_cast<uint32_t>(trackColor_));
    canvas.fillRect(1, y0 + 1, trackWidth_ + 1, th + 1);
    canvas.setColor(static_cast<uint32_t>(focused ? focusFrameColor_ : frameColor_));
    canvas.drawRect(1, y0 + 1, trackWidth_ + 1, th + 1);
    if (focused) {
        canvas.drawRect(0, y0, trackWidth_ + 3, th + 3);
    }
    canvas.setColor(static_cast<uint32_t>(filledColor_));
    canvas.fillRect(2, y0 + 2, knobX_, th);
    auto knob = static_cast<uint32_t>(knobColor_);
    int left = knobX_ + 2;
    int right = left + knobWidth_ - 1;
    int top = y0 + 2;
    int bottom = top + th - 1;
    canvas.setColor(knob);
    canvas.fillRect(left, top, knobWidth_, th);
    DrawBevel(canvas, left, top, right, bottom, ShadeColor(knob, BevelShade),
              ShadeColor(knob, -BevelShade));
    canvas.setColor(0x000000);
    int gripTop = y0 + th / 4 + 2;
    int gripBottom = y0 + 3 * th / 4 + 1;
    int middle = knobX_ + knobWidth_ / 2;
    // The knob starts at knobX_ + 2, so the second line is its centre: a knob of 10 at position 0
    // has lines at 5, 7 and 9.
    for (int x : {middle, middle + 2, middle + 4}) {
        canvas.drawLine(x, gripTop, x, gripBottom);
    }
}
