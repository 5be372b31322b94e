#include "data/NetworkGuid.h"

namespace {

constexpr std::array<uint8_t, 16> InternetDestination = {
    0x43, 0x6E, 0xF1, 0x44, 0xB4, 0xFB, 0x48, 0x63, 0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72};
// "{" then groups of 4, 2, 2, 2 and 6 bytes separated by "-", then "}".
constexpr int TextLength = 38;
constexpr bool IsDash(int i) {
    return i == 9 || i == 14 || i == 19 || i == 24;
}

int HexValue(char16_t unit) {
    if (unit >= '0' && unit <= '9') {
        return unit - '0';
    }
    if (unit >= 'a' && unit <= 'f') {
        return unit - 'a' + 10;
    }
    if (unit >= 'A' && unit <= 'F') {
        return unit - 'A' + 10;
    }
    return -1;
}

}  // namespace

NetworkGuid::NetworkGuid() : bytes_(InternetDestination) {}

NetworkGuid::NetworkGuid(const String& text) : bytes_(InternetDestination) {
    if (text.length() != TextLength || text.charAt(0) != '{' ||
        text.charAt(TextLength - 1) != '}') {
        return;
    }
    std::array<uint8_t, 16> parsed{};
    int nibbles = 0;
    for (int i = 1; i < TextLength - 1; ++i) {
        char16_t unit = text.charAt(i);
        if (IsDash(i)) {
            if (unit != '-') {
                return;
            }
            continue;
        }
        int value = HexValue(unit);
        if (value < 0) {
            return;
        }
        parsed[nibbles / 2] = static_cast<uint8_t>(parsed[nibbles / 2] << 4 | value);
        ++nibbles;
    }
    bytes_ = parsed;
}

String NetworkGuid::toString() const {
    static const char digits[] = "0123456789ABCDEF";
    String text("{");
    int nibble = 0;
    for (int i = 1; i < TextLength - 1; ++i) {
        if (IsDash(i)) {
            text += u'-';
            continue;
        }
        uint8_t byte = bytes_[nibble / 2];
        text += static_cast<char16_t>(digits[nibble % 2 == 0 ? byte >> 4 : byte & 0x0F]);
        ++nibble;
    }
    text += u'}';
    return text;
}
