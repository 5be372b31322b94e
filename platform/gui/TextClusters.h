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
