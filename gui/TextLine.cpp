#include "gui/TextLine.h"

#include <algorithm>
#include <optional>

int TextLine::height() const {
    int result = 0;
    for (const TextFragment& fragment : fragments) {
        result = std::max(result, fragment.height());
    }
    return result;
}

int TextLine::ascent() const {
    int result = 0;
    for (const TextFragment& fragment : fragments) {
        result = std::max(result, fragment.ascent());
    }
    return result;
}

int TextLine::width(const String& text) const {
    int result = 0;
    for (const TextFragment& fragment : fragments) {
        result += fragment.width(text);
    }
    return result;
}

TextLine MergeLine(const TextLine& line) {
    TextLine result;
    std::optional<TextFragment> pending;
    for (const TextFragment& fragment : line.fragments) {
        if (pending && pending->rightToLeft == fragment.rightToLeft &&
            pending->font == fragment.font && pending->selectedColour == fragment.selectedColour &&
            pending->colour == fragment.colour && !fragment.isImage() && !fragment.unbreakable) {
            pending->length += fragment.length;
            continue;
        }
        if (pending) {
            result.fragments.push_back(*pending);
            pending.reset();
        }
        if (fragment.isImage()) {
            result.fragments.push_back(fragment);
        } else {
            pending = fragment;
        }
    }
    if (pending) {
        result.fragments.push_back(*pending);
    }
    return result;
}
