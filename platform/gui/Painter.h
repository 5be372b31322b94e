#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gui/PaintBuffer.h"

class Picture;
class TextFont;
struct _cairo;
struct _cairo_surface;

// Draws into a PaintBuffer, pixel-exact like a handheld's graphics layer:
// lines and outlines are not smoothed, a 1-pixel line covers exactly the
// pixels between its end points (both included), drawRect(x, y, w, h) covers
// w + 1 by h + 1 pixels and fillRect(x, y, w, h) exactly w by h. Coordinates
// are relative to the origin (translate); everything is cut to the clip
// rectangle. Colours are 0xRRGGBB. Made for one paint on the UI thread; the
// buffer must keep its size while the Painter lives.
class Painter {
  public:
    explicit Painter(PaintBuffer& buffer);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void setColor(uint32_t rgb);
    uint32_t color() const { return color_; }
    // Dashed lines and outlines instead of solid ones.
    void setDashed(bool dashed) { dashed_ = dashed; }

    void translate(int dx, int dy);
    int translateX() const { return originX_; }
    int translateY() const { return originY_; }
    // Replaces the clip rectangle; given relative to the origin, held in
    // buffer pixels, read back relative to the origin as it then stands.
    void setClip(int x, int y, int width, int height);
    int clipX() const { return clipX_ - originX_; }
    int clipY() const { return clipY_ - originY_; }
    int clipWidth() const { return clipWidth_; }
    int clipHeight() const { return clipHeight_; }

    void drawLine(int x1, int y1, int x2, int y2);
    void drawRect(int x, int y, int width, int height);
    // An outline with corners rounded by an ellipse of radius by radius.
    void drawRoundRect(int x, int y, int width, int height, int radius);
    void fillRect(int x, int y, int width, int height);
    void fillRoundRect(int x, int y, int width, int height, int radius);

    // Text with the top of its cell at (x, y) and its start at x, in the
    // current colour; right to left reverses the reading order of the runs.
    void drawText(const TextFont& font, std::u16string_view text, int x, int y,
                  bool rightToLeft = false);

    // The picture through its alpha, its top-left corner at (x, y); the
    // second form scales it to width x height.
    void drawPicture(const Picture& picture, int x, int y);
    void drawPicture(const Picture& picture, int x, int y, int width, int height);

    // Makes everything drawn so far visible in the buffer (also done at the end).
    void flush();

  private:
    void plot(int x, int y, int step);
    void roundRectPath(double x, double y, double width, double height, int radius);
    void applyColor();

    _cairo_surface* surface_;
    _cairo* cairo_;
    uint32_t color_ = 0;
    bool dashed_ = false;
    int originX_ = 0;
    int originY_ = 0;
    int clipX_ = 0;
    int clipY_ = 0;
    int clipWidth_;
    int clipHeight_;
};
