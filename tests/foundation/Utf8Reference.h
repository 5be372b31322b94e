#pragma once

#include <cstdint>
#include <string>

// The well-formed sequences as RFC 3629 section 4 lists them, row by row:
// each byte's range.
struct Utf8Row {
    int length;
    uint8_t low[4];
    uint8_t high[4];
};
inline constexpr Utf8Row kUtf8Rows[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// What Utf8Decoder must give for an XML stream, written from outside it:
// the rows above, then XML's line ends and the characters it forbids. Stops
// at the first byte no row takes (or a row the text's end cuts), with
// stopped set.
inline std::u16string ReferenceXmlDecode(const std::string& text, bool* stopped) {
    static const uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::u16string out;
    bool afterCr = false;
    *stopped = true;
    for (size_t at = 0; at < text.size();) {
        const Utf8Row* row = nullptr;
        for (const Utf8Row& r : kUtf8Rows) {
            bool fits = at + static_cast<size_t>(r.length) <= text.size();
            for (int k = 0; fits && k < r.length; ++k) {
                const auto b = static_cast<uint8_t>(text[at + static_cast<size_t>(k)]);
                fits = b >= r.low[k] && b <= r.high[k];
            }
            if (fits) {
                row = &r;
            }
        }
        if (row == nullptr) {
            return out;
        }
        uint32_t cp = static_cast<uint8_t>(text[at]) & kLeadBits[row->length];
        for (int k = 1; k < row->length; ++k) {
            cp = (cp << 6) | (static_cast<uint8_t>(text[at + static_cast<size_t>(k)]) & 0x3F);
        }
        at += static_cast<size_t>(row->length);
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF) {
            return out;
        }
        if (cp == '\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = cp == '\r';
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(afterCr ? '\n' : cp);
        }
    }
    *stopped = false;
    return out;
}
