#include "gui/TextLine.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// Letters of left-to-right scripts; blanks, digits and punctuation are
// neither.
bool IsLeftToRightLetter(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    }
    bool neutral = (unit >= 0x00A0 && unit <= 0x00BF) || (unit >= 0x2000 && unit <= 0x206F) ||
                   (unit >= 0x3000 && unit <= 0x303F);
    return !neutral && !IsRightToLeftUnit(unit);
}

}  // namespace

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

TextLine SplitDirections(const String& text, const TextLine& line) {
    TextLine result;
    for (const TextFragment& fragment : line.fragments) {
        if (fragment.isImage() || fragment.unbreakable) {
            TextFragment marked = fragment;
            marked.rightToLeft = IsRightToLeft(text, fragment);
            result.fragments.push_back(marked);
            continue;
        }
        int end = std::min(text.length(), fragment.start + fragment.length);
        int from = fragment.start;
        int i = from;
        while (i < end) {
            if (!IsRightToLeftUnit(text.charAt(i))) {
                ++i;
                continue;
            }
            // A right-to-left piece from i to its last right-to-left unit
            // before a left-to-right letter or the fragment's end.
            int last = i;
            int j = i + 1;
            for (; j < end && !IsLeftToRightLetter(text.charAt(j)); ++j) {
                if (IsRightToLeftUnit(text.charAt(j))) {
                    last = j;
                }
            }
            for (auto [start, stop, rightToLeft] :
                 {std::tuple{from, i, false}, std::tuple{i, last + 1, true}}) {
                if (stop > start) {
                    TextFragment piece = fragment;
                    piece.start = start;
                    piece.length = stop - start;
                    piece.rightToLeft = rightToLeft;
                    result.fragments.push_back(piece);
                }
            }
            from = last + 1;
            i = from;
        }
        if (end > from || fragment.length == 0) {
            TextFragment piece = fragment;
            piece.start = from;
            piece.length = std::max(0, end - from);
            piece.rightToLeft = false;
            result.fragments.push_back(piece);
        }
    }
    return result;
}
