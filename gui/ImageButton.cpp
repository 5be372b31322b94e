/*
 * Sizes, places and paints a push button and turns pen input into its events. init and setSize
 * derive the box from the font and the caption or picture; boxX and boxY place it in the row, and
 * hit testing and painting share that placement. The pen handlers keep buttonPressed_, which paint
 * turns into the pressed look.
 */
#include "gui/ImageButton.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/Measure.h"
#include "gui/WidgetHost.h"

namespace {

constexpr uint32_t PressedFill = 0xDDDDDD;

}  // namespace

void ImageButton::init(WidgetHost* host, const String& caption, Image* image, Image* focusedImage,
                       Image* pressedImage, bool noFrame) {
    attach(host);
    caption_ = caption;
    image_ = image;
    focusedImage_ = focusedImage != nullptr ? focusedImage : image;
    pressedImage_ = pressedImage != nullptr ? pressedImage : image;
    noFrame_ = noFrame;
    font_ = host->getFont();
    // Measures with the font, caption and picture stored above, so it has to come last.
    setSize(width_, height_);
}

// Records the row, then sizes the box from its contents; height has no effect on the box. With a
// font 16 high, a caption 40 wide gives 72 by 32, and a framed 24 by 24 picture gives 56 by 40.
void ImageButton::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    if (fixedSize_) {
        return;
    }
    int fh = FontHeight(font_);
    if (!caption_.isEmpty()) {
        buttonWidth_ = TextWidth(font_, caption_) + 2 * fh;
        buttonHeight_ = 2 * fh;
        return;
    }
    int iw = image_ != nullptr ? image_->width() : 0;
    int ih = image_ != nullptr ? image_->height() : 0;
    buttonWidth_ = iw + (noFrame_ ? 0 : 2 * fh);
    buttonHeight_ = ih + (noFrame_ ? 0 : fh);
}

void ImageButton::setFixedSize(int width, int height) {
    fixedSize_ = true;
    buttonWidth_ = width;
    buttonHeight_ = height;
}

int ImageButton::boxX() {
    return centred_ ? (width_ - buttonWidth_) / 2 : 0;
}

// getHeight() adds 4 to a box that has a height, so a centred one starts 2 pixels below the top of
// the row.
int ImageButton::boxY() {
    return centred_ ? (getHeight() - buttonHeight_) / 2 : 0;
}

bool ImageButton::inBox(int x, int y) {
    int bx = boxX();
    int by = boxY();
    return x >= bx && x < bx + buttonWidth_ && y >= by && y < by + buttonHeight_;
}

void ImageButton::penDown(int x, int y) {
    if (inBox(x, y)) {
        buttonPressed_ = true;
        fireEvent(WidgetEvent::PenDown);
    } else {
        buttonPressed_ = false;
    }
}

void ImageButton::penMove(int x, int y) {
    if (inBox(x, y)) {
        fireEvent(WidgetEvent::PenMove);
    } else {
        // Coming back inside does not set the flag again, so a press that left the box ends
        // without a Click.
        buttonPressed_ = false;
    }
}

void ImageButton::penUp(int x, int y) {
    bool wasPressed = buttonPressed_;
    // Cleared before the events fire, so their handlers see the button released.
    buttonPressed_ = false;
    if (inBox(x, y)) {
        fireEvent(WidgetEvent::PenUp);
        if (wasPressed) {
            fireEvent(WidgetEvent::Click);
        }
    }
}

void ImageButton::paint(Canvas& canvas, bool focused) {
    int bx = boxX();
    int by = boxY();
    canvas.translate(bx, by);
    if (!noFrame_) {
        if (buttonPressed_) {
            canvas.setColor(PressedFill);
            canvas.fillRect(0, 0, buttonWidth_, buttonHeight_);
        } else {
            FillGradient(canvas, 0, 0, buttonWidth_, buttonHeight_,
                         static_cast<uint32_t>(backgroundColor_), ShadingDelta, 0);
        }
        auto frame = static_cast<uint32_t>(frameColor_);
        DrawBevel(canvas, 0, 0, buttonWidth_ - 1, buttonHeight_ - 1, ShadeColor(frame, BevelShade),
                  ShadeColor(frame, -BevelShade));
    }
    // A caption takes the place of the pictures; among those, pressed wins over focused.
    if (caption_.isEmpty()) {
        Image* shown = buttonPressed_ ? pressedImage_ : (focused ? focusedImage_ : image_);
        if (shown != nullptr) {
            // A picture larger than the box starts at its top left corner, not at a negative
            // offset.
            int x = std::max(0, (buttonWidth_ - shown->width()) / 2);
            int y = std::max(0, (buttonHeight_ - shown->height()) / 2);
            canvas.drawImage(shown, x, y, Anchor::Left | Anchor::Top);
        }
    } else {
        canvas.setFont(font_);
        canvas.setColor(buttonPressed_ ? 0x000000 : static_cast<uint32_t>(captionColor_));
        int x = std::max(0, (buttonWidth_ - TextWidth(font_, caption_)) / 2);
        int y = std::max(0, (buttonHeight_ - FontHeight(font_)) / 2);
        canvas.drawString(caption_, x, y, Anchor::Left | Anchor::Top);
    }
    // Back to row coordinates: the dashed focus outline goes round the whole row, not the box.
    canvas.translate(-bx, -by);
    if (centred_ && focused && getHeight() > 0) {
        canvas.setStrokeStyle(Canvas::StrokeDashed);
        canvas.setColor(static_cast<uint32_t>(frameColor_));
        canvas.drawRect(0, 0, width_ - 1, getHeight() - 1);
        canvas.setStrokeStyle(Canvas::StrokeSolid);
    }
}
