/*
 * Measures a laid-out line and turns it into other forms: joined, in visual order, or plainly left
 * to right. Height and ascent take the largest fragment value, width adds them up. The three
 * functions that rebuild a line return a new one and leave the one passed in alone. Both ordering
 * functions cut text fragments at the end found by LineEnd, so they agree on where a line stops.
 */
#include "gui/TextLine.h"

#include <algorithm>
#include <cstdint>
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

// Only lengths are added and the first start is kept, so neighbours that match must follow on from
// each other in the text: start 0 length 3 and start 3 length 2 become start 0 length 5. Pieces
// already put in visual order may run backwards and don't meet this.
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
        // A picture is never held as pending, so the test above need only ask whether the new
        // fragment is one.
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

namespace {

// Where the units of a line that has fragments end: past its last fragment,
// within the text.
int LineEnd(const String& text, const TextLine& line) {
    int lineEnd = line.fragments.front().start;
    for (const TextFragment& fragment : line.fragments) {
        lineEnd = std::max(lineEnd, fragment.start + fragment.length);
    }
    return std::min(lineEnd, text.length());
}

}  // namespace

TextLine OrderDirections(const String& text, const TextLine& line, const TextBidi& bidi) {
    if (line.fragments.empty()) {
        return line;
    }
    int lineStart = line.fragments.front().start;
    for (const TextFragment& fragment : line.fragments) {
        lineStart = std::min(lineStart, fragment.start);
    }
    const int lineEnd = LineEnd(text, line);
    std::vector<uint8_t> levels = bidi.lineLevels(lineStart, lineEnd);
    // levels holds only this line's units, counted from lineStart. A unit outside them, such as
    // the start of an empty fragment at the line's end, gets the paragraph's level instead of
    // reading past the vector.
    auto levelAt = [&](int unit) {
        return unit >= lineStart && unit < lineEnd ? levels[unit - lineStart]
                                                   : bidi.paragraphLevel(lineStart);
    };

    // Pieces of one level each; a picture is one piece at the level of its code.
    std::vector<TextFragment> pieces;
    std::vector<uint8_t> pieceLevels;
    for (const TextFragment& fragment : line.fragments) {
        int end = std::min(lineEnd, fragment.start + fragment.length);
        // A fragment with no units left within the line is kept whole, as the loop below would
        // drop it.
        if (fragment.isImage() || end <= fragment.start) {
            pieces.push_back(fragment);
            pieceLevels.push_back(levelAt(fragment.start));
            continue;
        }
        for (int from = fragment.start; from < end;) {
            int to = from + 1;
            while (to < end && levelAt(to) == levelAt(from)) {
                ++to;
            }
            TextFragment piece = fragment;
            piece.start = from;
            piece.length = to - from;
            pieces.push_back(piece);
            pieceLevels.push_back(levelAt(from));
            from = to;
        }
    }

    // From the highest level down to the lowest odd one, every run of pieces
    // at that level or above is reversed.
    uint8_t highest = 0;
    // Without an odd level this stays above any level the algorithm gives, so the loop below does
    // nothing and storage order stands.
    uint8_t lowestOdd = UINT8_MAX;
    for (uint8_t level : pieceLevels) {
        highest = std::max(highest, level);
        if (level % 2 == 1) {
            lowestOdd = std::min(lowestOdd, level);
        }
    }
    std::vector<size_t> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Pieces 0 to 4 at levels 0, 1, 2, 2, 1: level 2 swaps the middle two, giving 0 1 3 2 4, then
    // level 1 reverses the last four, giving 0 4 2 3 1. The level 2 pieces, turned twice, read
    // forwards again within the right-to-left run.
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < order.size();) {
            if (pieceLevels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && pieceLevels[order[j]] >= level) {
                ++j;
            }
            std::reverse(order.begin() + i, order.begin() + j);
            i = j;
        }
    }
    TextLine result;
    for (size_t index : order) {
        TextFragment piece = pieces[index];
        piece.rightToLeft = pieceLevels[index] % 2 == 1;
        result.fragments.push_back(piece);
    }
    return result;
}

TextLine LeftToRightLine(const String& text, const TextLine& line) {
    if (line.fragments.empty()) {
        return line;
    }
    const int lineEnd = LineEnd(text, line);
    TextLine result = line;
    for (TextFragment& fragment : result.fragments) {
        const int end = std::min(lineEnd, fragment.start + fragment.length);
        // Pictures and empty fragments keep their length, as they do in OrderDirections.
        if (!fragment.isImage() && end > fragment.start) {
            fragment.length = end - fragment.start;
        }
        fragment.rightToLeft = false;
    }
    return result;
}
