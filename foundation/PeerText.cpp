#include "foundation/PeerText.h"

namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Unicode 15.0's format characters (general category Cf), from
// UnicodeData.txt; a test holds the table to the file.
constexpr CodeRange kFormat[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Letters that draw as blank space of a letter's width.
bool IsFiller(char32_t c) {
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

bool IsFormat(char32_t c) {
    for (const CodeRange& range : kFormat) {
        if (c < range.first) {
            return false;
        }
        if (c <= range.last) {
            return true;
        }
    }
    return false;
}

// The ends of a pictograph as a joined emoji sequence has them: a
// character above U+FFFF, a symbol of U+2600 to U+27BF, or (before a
// joiner) the emoji presentation selector.
bool IsPictograph(char32_t c) {
    return c > 0xFFFF || (c >= 0x2600 && c <= 0x27BF);
}

bool IsHighHalf(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowHalf(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at i and how many units it takes; a lone surrogate is
// itself.
char32_t CodePointAt(const std::u16string& in, size_t i, size_t* units) {
    if (IsHighHalf(in[i]) && i + 1 < in.size() && IsLowHalf(in[i + 1])) {
        *units = 2;
        return 0x10000 + ((char32_t(in[i]) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
    }
    *units = 1;
    return in[i];
}

}  // namespace

OutsideCharacter OutsideCharacterKind(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
        return OutsideCharacter::Space;
    }
    return IsFormat(c) || IsFiller(c) ? OutsideCharacter::Removed : OutsideCharacter::Kept;
}

PeerText OutsideText(const String& text, int maxUnits) {
    const std::u16string& in = text.units();
    std::u16string out;
    char32_t last = 0;  // the last character kept
    for (size_t i = 0, units = 1; i < in.size(); i += units) {
        const char32_t c = CodePointAt(in, i, &units);
        const OutsideCharacter kind = OutsideCharacterKind(c);
        if (kind == OutsideCharacter::Removed) {
            // A joiner between two pictographs draws them as one (a family,
            // a profession): it stays there, and only there.
            size_t nextUnits = 0;
            const bool joinsEmoji = c == 0x200D && (IsPictograph(last) || last == 0xFE0F) &&
                                    i + 1 < in.size() &&
                                    IsPictograph(CodePointAt(in, i + 1, &nextUnits));
            if (!joinsEmoji) {
                continue;
            }
        }
        if (kind == OutsideCharacter::Space) {
            out += u' ';
        } else {
            out.append(in, i, units);
        }
        last = kind == OutsideCharacter::Space ? U' ' : c;
    }
    if (static_cast<int>(out.size()) > maxUnits) {
        size_t keep = static_cast<size_t>(maxUnits < 0 ? 0 : maxUnits);
        if (keep > 0 && IsHighHalf(out[keep - 1])) {
            --keep;  // not half a character
        }
        out.resize(keep);
        out += u'\u2026';
    }
    return PeerText(String(out.data(), static_cast<int>(out.size())));
}
