#include "gui/Font.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "foundation/GuiThread.h"
#include "platform/gui/TextFont.h"

namespace {

int systemFontHeight = 14;

// Fonts by style * 256 + size; entries are never removed.
std::map<int, std::unique_ptr<TextFont>>& fontCache() {
    static std::map<int, std::unique_ptr<TextFont>> cache;
    return cache;
}

int pixelHeight(int size) {
    FontSizes sizes = Font::sizesFor(systemFontHeight);
    switch (size) {
        case Font::SizeMedium:
            return sizes.medium;
        case Font::SizeLarge:
            return sizes.large;
        default:
            return sizes.small;
    }
}

std::u16string_view unitsOf(const String& text, int start, int length) {
    const std::u16string& units = text.units();
    int from = std::clamp(start, 0, text.length());
    int to = std::clamp(start + std::max(0, length), from, text.length());
    return std::u16string_view(units).substr(from, to - from);
}

// Widths of short texts already measured, per font: a chat line or a
// contact row measures the same words again and again, and each measure
// lays the text out anew. Emptied when full. UI thread.
constexpr size_t MeasuredTextUnits = 48;
constexpr size_t MeasuredTexts = 8192;

struct UnitsHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view units) const {
        return std::hash<std::u16string_view>()(units);
    }
};

using WidthTable = std::unordered_map<std::u16string, int, UnitsHash, std::equal_to<>>;

int measuredWidth(const TextFont& font, std::u16string_view units) {
    if (units.size() > MeasuredTextUnits) {
        return font.textWidth(units);
    }
    static std::map<const TextFont*, WidthTable> tables;
    WidthTable& widths = tables[&font];
    auto known = widths.find(units);
    if (known != widths.end()) {
        return known->second;
    }
    if (widths.size() >= MeasuredTexts) {
        widths.clear();
    }
    int width = font.textWidth(units);
    widths.emplace(std::u16string(units), width);
    return width;
}

}  // namespace

FontSizes Font::sizesFor(int systemHeight) {
    int medium = systemHeight;
    int small = static_cast<int>(std::floor(0.84 * medium));
    if (small < 13) {
        small = 13;
        medium = 16;
    }
    int large = static_cast<int>(std::ceil(1.2 * medium));
    return {small, medium, large};
}

int Font::systemHeight() {
    return systemFontHeight;
}

void Font::setSystemHeight(int pixels) {
    systemFontHeight = pixels;
}

const TextFont& Font::textFont() const {
    AssertGuiThread();
    if (cached_ == nullptr) {
        int key = style_ * 256 + size_;
        auto& slot = fontCache()[key];
        if (!slot) {
            FontRequest request;
            request.pixelHeight = pixelHeight(size_);
            request.bold = style_ == StyleBold;
            request.italic = style_ == StyleItalic;
            request.underline = style_ == StyleUnderlined;
            slot = std::make_unique<TextFont>(request);
        }
        cached_ = slot.get();
    }
    return *cached_;
}

int Font::height() const {
    return textFont().height();
}

int Font::ascent() const {
    return textFont().ascent();
}

int Font::stringWidth(const String& text) const {
    return measuredWidth(textFont(), text.units());
}

int Font::substringWidth(const String& text, int start, int length) const {
    return measuredWidth(textFont(), unitsOf(text, start, length));
}
