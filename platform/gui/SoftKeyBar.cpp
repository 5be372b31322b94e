#include "platform/gui/SoftKeyBar.h"

#include <algorithm>

#include "platform/gui/GuiEvent.h"
#include "platform/gui/Painter.h"

namespace {

constexpr uint32_t Background = 0x1C2430;
constexpr uint32_t Edge = 0x5A6678;
constexpr uint32_t LabelColour = 0xFFFFFF;
constexpr FontRequest LabelFont{15, true};

int slot(int key) {
    return key == GuiKey::SoftRight ? 1 : 0;
}

}  // namespace

SoftKeyBar::SoftKeyBar(int width) : buffer_(width, Height) {
    paint();
}

void SoftKeyBar::setLabel(int key, std::u16string label) {
    if (key != GuiKey::SoftLeft && key != GuiKey::SoftRight) {
        return;
    }
    if (labels_[slot(key)] == label) {
        return;
    }
    labels_[slot(key)] = std::move(label);
    stale_ = true;
    changed_ = true;
}

const PaintBuffer& SoftKeyBar::buffer() {
    if (stale_) {
        paint();
    }
    return buffer_;
}

const std::u16string& SoftKeyBar::label(int key) const {
    return labels_[slot(key)];
}

void SoftKeyBar::resize(int width) {
    if (width == buffer_.width()) {
        return;
    }
    buffer_.resize(width, Height);
    paint();
}

int SoftKeyBar::keyAt(int x) const {
    return x < buffer_.width() / 2 ? GuiKey::SoftLeft : GuiKey::SoftRight;
}

bool SoftKeyBar::takeChanged() {
    bool changed = changed_;
    changed_ = false;
    return changed;
}

const TextFont& SoftKeyBar::font() {
    if (!font_) {
        font_ = std::make_unique<TextFont>(LabelFont);
    }
    return *font_;
}

void SoftKeyBar::paint() {
    int half = buffer_.width() / 2;
    Painter painter(buffer_);
    painter.setColor(Background);
    painter.fillRect(0, 0, buffer_.width(), Height);
    painter.setColor(Edge);
    painter.drawLine(0, 0, buffer_.width() - 1, 0);
    painter.drawLine(half, 5, half, Height - 6);
    painter.setColor(LabelColour);
    for (int i = 0; i < 2; ++i) {
        const std::u16string& text = labels_[i];
        if (text.empty()) {
            continue;
        }
        int left = i * half;
        int width = i == 0 ? half : buffer_.width() - half;
        int y = (Height - font().height() + 1) / 2;
        int textWidth = font().textWidth(text);
        painter.setClip(left + 2, 0, width - 4, Height);
        // Centred in its half; a label too long for it starts at the half's edge.
        painter.drawText(font(), text, left + std::max(2, (width - textWidth) / 2), y);
    }
    changed_ = true;
    stale_ = false;
}
