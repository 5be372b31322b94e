#include "platform/gui/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <pango/pangocairo.h>

#include "platform/gui/Picture.h"
#include "platform/gui/TextFont.h"

namespace {

// The dash pattern of dashed lines, in pixels: drawn, then skipped.
constexpr int DashOn = 4;
constexpr int DashOff = 2;

}  // namespace

Painter::Painter(PaintBuffer& buffer)
    : surface_(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buffer.data()),
                                                   CAIRO_FORMAT_RGB24, buffer.width(),
                                                   buffer.height(), buffer.stride())),
      cairo_(cairo_create(surface_)),
      clipWidth_(buffer.width()),
      clipHeight_(buffer.height()) {
    cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cairo_, 1.0);
    cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cairo_, CAIRO_LINE_JOIN_MITER);
    applyColor();
}

Painter::~Painter() {
    flush();
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
}

void Painter::flush() {
    cairo_surface_flush(surface_);
}

void Painter::setColor(uint32_t rgb) {
    color_ = rgb & 0xFFFFFF;
    applyColor();
}

void Painter::applyColor() {
    cairo_set_source_rgb(cairo_, ((color_ >> 16) & 0xFF) / 255.0, ((color_ >> 8) & 0xFF) / 255.0,
                         (color_ & 0xFF) / 255.0);
}

void Painter::translate(int dx, int dy) {
    originX_ += dx;
    originY_ += dy;
}

void Painter::setClip(int x, int y, int width, int height) {
    clipX_ = x + originX_;
    clipY_ = y + originY_;
    clipWidth_ = width;
    clipHeight_ = height;
    cairo_reset_clip(cairo_);
    cairo_rectangle(cairo_, clipX_, clipY_, std::max(0, width), std::max(0, height));
    cairo_clip(cairo_);
}

// Lines are rasterised here (Bresenham, both end points included) rather than
// stroked, so that diagonals match a handheld's pixels; each pixel is one unit
// square of a path filled at the end, which keeps Cairo's clip.
void Painter::plot(int x, int y, int step) {
    if (dashed_ && step % (DashOn + DashOff) >= DashOn) {
        return;
    }
    cairo_rectangle(cairo_, x, y, 1, 1);
}

void Painter::drawLine(int x1, int y1, int x2, int y2) {
    x1 += originX_;
    y1 += originY_;
    x2 += originX_;
    y2 += originY_;
    cairo_new_path(cairo_);
    if (!dashed_ && (x1 == x2 || y1 == y2)) {
        // Straight solid lines (every row of a shaded background) as one rectangle.
        cairo_rectangle(cairo_, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1,
                        std::abs(y2 - y1) + 1);
        cairo_fill(cairo_);
        return;
    }
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (int step = 0;; ++step) {
        plot(x1, y1, step);
        if (x1 == x2 && y1 == y2) {
            break;
        }
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += sy;
        }
    }
    cairo_fill(cairo_);
}

void Painter::drawRect(int x, int y, int width, int height) {
    if (width < 0 || height < 0) {
        return;
    }
    drawLine(x, y, x + width, y);
    if (height == 0) {
        return;
    }
    drawLine(x + width, y + 1, x + width, y + height);
    drawLine(x, y + height, x + width - 1, y + height);
    drawLine(x, y + 1, x, y + height - 1);
}

void Painter::roundRectPath(double x, double y, double width, double height, int radius) {
    double r = std::min({radius / 2.0, width / 2.0, height / 2.0});
    cairo_new_path(cairo_);
    if (r <= 0) {
        cairo_rectangle(cairo_, x, y, width, height);
        return;
    }
    cairo_arc(cairo_, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cairo_, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cairo_, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cairo_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo_);
}

void Painter::drawRoundRect(int x, int y, int width, int height, int radius) {
    if (width < 0 || height < 0) {
        return;
    }
    // Through the pixel centres, so that the straight sides cover whole pixels.
    roundRectPath(x + originX_ + 0.5, y + originY_ + 0.5, width, height, radius);
    if (dashed_) {
        const double pattern[] = {DashOn, DashOff};
        cairo_set_dash(cairo_, pattern, 2, 0);
    }
    cairo_stroke(cairo_);
    cairo_set_dash(cairo_, nullptr, 0, 0);
}

void Painter::fillRect(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    cairo_new_path(cairo_);
    cairo_rectangle(cairo_, x + originX_, y + originY_, width, height);
    cairo_fill(cairo_);
}

void Painter::fillRoundRect(int x, int y, int width, int height, int radius) {
    if (width <= 0 || height <= 0) {
        return;
    }
    roundRectPath(x + originX_, y + originY_, width, height, radius);
    cairo_fill(cairo_);
}

void Painter::drawText(const TextFont& font, std::u16string_view text, int x, int y,
                       bool rightToLeft) {
    if (text.empty()) {
        return;
    }
    const TextFont::Shaped shaped = font.shaped(text, rightToLeft);
    cairo_save(cairo_);
    // Text keeps its smoothing: the fixed options of TextFont decide it.
    cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_DEFAULT);
    cairo_move_to(cairo_, x + originX_ - shaped.left,
                  y + originY_ + font.ascent() - shaped.baseline);
    pango_cairo_show_layout(cairo_, shaped.layout);
    cairo_restore(cairo_);
    g_object_unref(shaped.layout);
}

void Painter::drawPicture(const Picture& picture, int x, int y) {
    cairo_save(cairo_);
    cairo_set_source_surface(cairo_, picture.surface(), x + originX_, y + originY_);
    cairo_rectangle(cairo_, x + originX_, y + originY_, picture.width(), picture.height());
    cairo_fill(cairo_);
    cairo_restore(cairo_);
}

void Painter::drawPicture(const Picture& picture, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    if (width == picture.width() && height == picture.height()) {
        drawPicture(picture, x, y);
        return;
    }
    cairo_save(cairo_);
    cairo_rectangle(cairo_, x + originX_, y + originY_, width, height);
    cairo_clip(cairo_);
    cairo_translate(cairo_, x + originX_, y + originY_);
    cairo_scale(cairo_, double(width) / picture.width(), double(height) / picture.height());
    cairo_set_source_surface(cairo_, picture.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo_), CAIRO_FILTER_GOOD);
    cairo_paint(cairo_);
    cairo_restore(cairo_);
}
