#include "gui/Canvas.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "foundation/GuiThread.h"
#include "gui/Image.h"
#include "platform/gui/Painter.h"

namespace {

std::atomic<bool> specialEffects{false};

// Moves a point from its anchor to the top-left corner of a box of width by
// height. Text has no VCenter; pictures have no Baseline.
void placeX(int& x, int width, int anchor) {
    if ((anchor & Anchor::Left) != 0) {
        return;
    }
    if ((anchor & Anchor::Right) != 0) {
        x -= width;
    } else if ((anchor & Anchor::HCenter) != 0) {
        x -= width / 2;
    }
}

}  // namespace

Canvas::Canvas(Painter& painter, int x, int y, int width, int height, const Font& font)
    : painter_(painter), font_(font) {
    AssertGuiThread();
    painter_.setColor(0);
    painter_.setDashed(false);
    painter_.setClip(x, y, width, height);
}

void Canvas::drawLine(int x1, int y1, int x2, int y2) {
    painter_.drawLine(x1, y1, x2, y2);
}

void Canvas::drawRect(int x, int y, int width, int height) {
    painter_.drawRect(x, y, width, height);
}

void Canvas::drawRoundRect(int x, int y, int width, int height, int radius) {
    painter_.drawRoundRect(x, y, width, height, radius);
}

void Canvas::fillRect(int x, int y, int width, int height) {
    painter_.fillRect(x, y, width, height);
}

void Canvas::fillRoundRect(int x, int y, int width, int height, int radius) {
    painter_.fillRoundRect(x, y, width, height, radius);
}

void Canvas::drawImage(const Image* image, int x, int y, int anchor) {
    if (image == nullptr || image->picture() == nullptr) {
        return;
    }
    if ((anchor & Anchor::Top) == 0) {
        if ((anchor & Anchor::Bottom) != 0) {
            y -= image->height();
        } else if ((anchor & Anchor::VCenter) != 0) {
            y -= image->height() / 2;
        }
    }
    placeX(x, image->width(), anchor);
    painter_.drawPicture(*image->picture(), x, y);
}

namespace {

std::vector<String>* drawnTexts = nullptr;  // UI thread

}  // namespace

void SetDrawnTextRecorder(std::vector<String>* recorder) {
    drawnTexts = recorder;
}

void Canvas::drawString(const String& text, int x, int y, int anchor) {
    if (drawnTexts != nullptr) {
        drawnTexts->push_back(text);
    }
    if ((anchor & Anchor::Baseline) != 0) {
        y -= font_.ascent();
    } else if ((anchor & Anchor::Top) == 0 && (anchor & Anchor::Bottom) != 0) {
        y -= font_.height();
    }
    if ((anchor & (Anchor::Right | Anchor::HCenter)) != 0) {
        placeX(x, font_.stringWidth(text), anchor);
    }
    painter_.drawText(font_.textFont(), text.units(), x, y, textDirection_ == RightToLeft);
}

void Canvas::drawSubstring(const String& text, int start, int length, int x, int y, int anchor) {
    int from = std::clamp(start, 0, text.length());
    int to = std::clamp(start + std::max(0, length), from, text.length());
    drawString(text.substring(from, to), x, y, anchor);
}

void Canvas::setColor(uint32_t rgb) {
    color_ = rgb & 0xFFFFFF;
    painter_.setColor(color_);
}

void Canvas::setStrokeStyle(int style) {
    strokeStyle_ = style;
    painter_.setDashed(style == StrokeDashed);
}

void Canvas::translate(int dx, int dy) {
    painter_.translate(dx, dy);
}

int Canvas::getTranslateX() const {
    return painter_.translateX();
}

int Canvas::getTranslateY() const {
    return painter_.translateY();
}

void Canvas::setClip(int x, int y, int width, int height) {
    painter_.setClip(x, y, width, height);
}

int Canvas::getClipX() const {
    return painter_.clipX();
}

int Canvas::getClipY() const {
    return painter_.clipY();
}

int Canvas::getClipWidth() const {
    return painter_.clipWidth();
}

int Canvas::getClipHeight() const {
    return painter_.clipHeight();
}

uint32_t ShadeColor(uint32_t color, int delta) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int channel = static_cast<int>((color >> shift) & 0xFF) + delta;
        out |= static_cast<uint32_t>(std::clamp(channel, 0, 255)) << shift;
    }
    return out;
}

void FillGradient(Canvas& canvas, int x, int y, int width, int height, uint32_t color, int maxDelta,
                  int maxStep) {
    int half = height / 2;
    if (!SpecialEffects() || maxDelta == 0 || half == 0) {
        canvas.setColor(color);
        canvas.fillRect(x, y, width, height);
        return;
    }
    if (maxStep != 0 && maxStep < maxDelta / half) {
        maxDelta = maxStep * half;
    }
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    for (int i = 0; i < height; ++i) {
        int delta = i < height - i ? i * maxDelta / half : (height - i) * maxDelta / half;
        canvas.setColor(ShadeColor(color, delta));
        canvas.drawLine(x, y + i, x + width, y + i);
    }
}

void FillNoise(Canvas& canvas, int x, int y, int width, int height, uint32_t color, int spread) {
    if (!SpecialEffects() || spread == 0) {
        canvas.setColor(color);
        canvas.fillRect(x, y, width, height);
        return;
    }
    // A generator of our own with a fixed seed: the texture stays the same on
    // every paint and no other user of random numbers is disturbed.
    std::minstd_rand generator(1);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    for (int i = 0; i < height; ++i) {
        int delta =
            static_cast<int>(generator() % static_cast<unsigned>(std::abs(spread))) - spread / 2;
        canvas.setColor(ShadeColor(color, delta));
        canvas.drawLine(x, y + i, x + width, y + i);
    }
}

bool SpecialEffects() {
    return specialEffects.load();
}

void SetSpecialEffects(bool on) {
    specialEffects = on;
}
