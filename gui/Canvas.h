#pragma once

#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "gui/Font.h"

class Image;
class Painter;

// Where drawImage and drawString place a picture or a text relative to the
// point given; combined with '|'.
namespace Anchor {
constexpr int HCenter = 1;
constexpr int VCenter = 2;  // pictures only
constexpr int Left = 4;
constexpr int Right = 8;
constexpr int Top = 0x10;
constexpr int Bottom = 0x20;
constexpr int Baseline = 0x40;  // text only
}  // namespace Anchor

// The drawing surface handed to every paint: a movable origin, a clip
// rectangle, a current colour (0xRRGGBB, also the text colour), a stroke
// style, a current Font and a text direction. Coordinates are relative to the
// origin. Made on the stack for one paint, UI thread only.
class Canvas {
  public:
    static constexpr int StrokeSolid = 0;
    static constexpr int StrokeDashed = 1;
    static constexpr int LeftToRight = 1;
    static constexpr int RightToLeft = 2;

    // Clip (x, y, width, height), origin (0, 0), black, solid, left to right.
    Canvas(Painter& painter, int x, int y, int width, int height, const Font& font);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Both end points are drawn.
    void drawLine(int x1, int y1, int x2, int y2);
    // An outline covering width + 1 by height + 1 pixels.
    void drawRect(int x, int y, int width, int height);
    // The same with corners rounded by an ellipse of radius by radius.
    void drawRoundRect(int x, int y, int width, int height, int radius);
    // Exactly width by height pixels.
    void fillRect(int x, int y, int width, int height);
    void fillRoundRect(int x, int y, int width, int height, int radius);
    // Nothing for a null image; its transparent pixels leave the surface as it was.
    void drawImage(const Image* image, int x, int y, int anchor);
    void drawString(const String& text, int x, int y, int anchor);
    // drawString of the units [start, start + length).
    void drawSubstring(const String& text, int start, int length, int x, int y, int anchor);

    void setFont(const Font& font) { font_ = font; }
    const Font& getFont() const { return font_; }
    void setColor(uint32_t rgb);
    uint32_t getColor() const { return color_; }
    void setStrokeStyle(int style);
    int getStrokeStyle() const { return strokeStyle_; }
    void setTextDirection(int direction) { textDirection_ = direction; }
    int getTextDirection() const { return textDirection_; }

    void translate(int dx, int dy);
    int getTranslateX() const;
    int getTranslateY() const;
    // Replaces the clip; given relative to the origin and read back relative
    // to the origin as it then stands.
    void setClip(int x, int y, int width, int height);
    int getClipX() const;
    int getClipY() const;
    int getClipWidth() const;
    int getClipHeight() const;

  private:
    Painter& painter_;
    Font font_;
    uint32_t color_ = 0;
    int strokeStyle_ = StrokeSolid;
    int textDirection_ = LeftToRight;
};

// While set, every text a Canvas draws is also appended to recorder (the
// window's text dump); null stops it. UI thread.
void SetDrawnTextRecorder(std::vector<String>* recorder);

// Each channel of 0xRRGGBB moved by delta, kept within 0..255.
uint32_t ShadeColor(uint32_t color, int delta);
// Vertical shading behind widgets: rows closest to color at the top and
// bottom edges, moved by up to maxDelta towards the middle, at most maxStep
// per row (0: no limit). Solid without special effects.
void FillGradient(Canvas& canvas, int x, int y, int width, int height, uint32_t color, int maxDelta,
                  int maxStep);
// A fixed row-by-row noise texture within +/- spread / 2 of color, the same
// on every paint. Solid without special effects.
void FillNoise(Canvas& canvas, int x, int y, int width, int height, uint32_t color, int spread);

// Whether the two fills above shade at all (the special-effects setting);
// off, as the settings table has it, until switched on.
bool SpecialEffects();
void SetSpecialEffects(bool on);
