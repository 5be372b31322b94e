#pragma once

#include "foundation/String.h"
#include "gui/Overlay.h"

class Image;

// A small grey box with an icon and a short text in the small font, drawn
// over a form at a place its owner sets (the unread-message count). The icon
// is not owned.
class HintBalloon : public Overlay {
  public:
    HintBalloon();
    // Draws the box with its top-left corner at the canvas origin.
    void paint(Canvas& canvas) override;
    void setIcon(Image* icon);
    void setText(const String& text);
    const String& getText() const { return text_; }
    void setPosition(int x, int y);
    // Does nothing: the form repaints.
    void update() {}
    int getX() const { return x_; }
    int getY() const { return y_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

  private:
    void measure();

    Image* icon_ = nullptr;
    String text_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
