#include "gui/TextFragment.h"

#include <algorithm>

#include "gui/Image.h"
#include "gui/TextMetrics.h"

int TextFragment::width(const String& text) const {
    if (image != nullptr) {
        return image->width();
    }
    return TextMetrics::current().width(font, text, start, length);
}

int TextFragment::height() const {
    return image != nullptr ? image->height() : TextMetrics::current().height(font);
}

int TextFragment::ascent() const {
    return image != nullptr ? image->height() / 2 : TextMetrics::current().ascent(font);
}

bool IsRightToLeftUnit(char16_t unit) {
    static constexpr char16_t ranges[][2] = {{0x0590, 0x05FF}, {0x0600, 0x06FF}, {0x0750, 0x077F},
                                             {0xFB1D, 0xFB40}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
    for (const auto& range : ranges) {
        if (unit >= range[0] && unit <= range[1]) {
            return true;
        }
    }
    return false;
}

bool IsRightToLeft(const String& text, const TextFragment& fragment) {
    int from = std::max(0, fragment.start);
    int to = std::min(text.length(), fragment.start + fragment.length);
    for (int i = from; i < to; ++i) {
        if (IsRightToLeftUnit(text.charAt(i))) {
            return true;
        }
    }
    return false;
}
