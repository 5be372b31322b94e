#include "data/NetworkGuidText.h"

#include "foundation/StringUtil.h"

namespace {

// "{" then groups of 4, 2, 2, 2 and 6 bytes separated by "-", then "}".
constexpr int TextLength = 38;
constexpr bool IsDash(int i) {
    return i == 9 || i == 14 || i == 19 || i == 24;
}

NetworkGuid FromBytes(const std::array<uint8_t, 16>& b) {
    const uint8_t tail[8] = {b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    return NetworkGuid(static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3],
                       static_cast<uint16_t>(b[4] << 8 | b[5]),
                       static_cast<uint16_t>(b[6] << 8 | b[7]), tail);
}

}  // namespace

std::array<uint8_t, 16> NetworkGuidBytes(const NetworkGuid& g) {
    return {static_cast<uint8_t>(g.data1 >> 24),
            static_cast<uint8_t>(g.data1 >> 16),
            static_cast<uint8_t>(g.data1 >> 8),
            static_cast<uint8_t>(g.data1),
            static_cast<uint8_t>(g.data2 >> 8),
            static_cast<uint8_t>(g.data2),
            static_cast<uint8_t>(g.data3 >> 8),
            static_cast<uint8_t>(g.data3),
            g.data4[0],
            g.data4[1],
            g.data4[2],
            g.data4[3],
            g.data4[4],
            g.data4[5],
            g.data4[6],
            g.data4[7]};
}

NetworkGuid NetworkGuidFromText(const String& text) {
    if (text.length() != TextLength || text.charAt(0) != '{' ||
        text.charAt(TextLength - 1) != '}') {
        return NetworkGuid();
    }
    std::array<uint8_t, 16> bytes{};
    int nibbles = 0;
    for (int i = 1; i < TextLength - 1; ++i) {
        char16_t unit = text.charAt(i);
        if (IsDash(i)) {
            if (unit != '-') {
                return NetworkGuid();
            }
            continue;
        }
        int value = HexDigitValue(unit);
        if (value < 0) {
            return NetworkGuid();
        }
        bytes[nibbles / 2] = static_cast<uint8_t>(bytes[nibbles / 2] << 4 | value);
        ++nibbles;
    }
    return FromBytes(bytes);
}

String NetworkGuidText(const NetworkGuid& guid) {
    static const char digits[] = "0123456789ABCDEF";
    std::array<uint8_t, 16> bytes = NetworkGuidBytes(guid);
    String text("{");
    int nibble = 0;
    for (int i = 1; i < TextLength - 1; ++i) {
        if (IsDash(i)) {
            text += u'-';
            continue;
        }
        uint8_t byte = bytes[nibble / 2];
        text += static_cast<char16_t>(digits[nibble % 2 == 0 ? byte >> 4 : byte & 0x0F]);
        ++nibble;
    }
    text += u'}';
    return text;
}
