#pragma once

#include <string_view>
#include <vector>

// Where a text may be cut without splitting what a reader sees as one
// character: a letter with its combining marks, an emoji with its skin tone
// or joined family, a flag, a surrogate pair. The boundaries come from the
// shaping library's character attributes, so lines break where its cursor
// stops. One flag per UTF-16 unit, true where a cluster starts there; the
// end of the text is always a boundary.
std::vector<bool> GraphemeStarts(std::u16string_view text);

// The characters that may end a line whatever its width: line feed, line
// and form tabulation, carriage return, next line and the line and
// paragraph separators. None of them is drawn.
inline bool IsLineSeparator(char16_t unit) {
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// Where the shaping library ends a line whatever the width: one flag per
// UTF-16 unit, true on a separator after which it starts a new line (every
// one but a carriage return before a line feed). A text laid out by the
// toolkit breaks there too, so that no piece it draws holds a second line.
std::vector<bool> LineEnds(std::u16string_view text);

// Whether every unit of the text is ASCII: such text needs neither the
// shaping library's clusters nor the bidi analysis.
inline bool IsAllAscii(std::u16string_view text) {
    for (char16_t unit : text) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return true;
}

// The two halves of a surrogate pair.
inline bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
