/*
 * Converts bytes to Base64 and back in groups of 24 bits: three bytes on one side, four characters
 * on the other. The two pointer functions write into buffers the caller has sized, while the two
 * text functions allocate those buffers themselves and call the first two.
 */
#include "foundation/Base64.h"

#include <string>
#include <vector>

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint8_t valueOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint8_t>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint8_t>(c - 'a' + 26);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0' + 52);
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : 0;
}

}  // namespace

int Base64Encode(const uint8_t* bytes, char* out, int n) {
    int w = 0;
    for (int i = 0; i < n; i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        int left = n - i;
        if (left > 1) {
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= bytes[i + 2];
        }
        // The single byte 77 gives the six-bit values 19 and 16, so it becomes "TQ" and two "="
        // fill the group.
        out[w++] = alphabet[(group >> 18) & 0x3F];
        out[w++] = alphabet[(group >> 12) & 0x3F];
        out[w++] = left > 1 ? alphabet[(group >> 6) & 0x3F] : '=';
        out[w++] = left > 2 ? alphabet[group & 0x3F] : '=';
    }
    out[w] = '\0';
    return w;
}

int Base64Decode(const char* text, uint8_t* out, int n) {
    int w = 0;
    uint32_t group = 0;
    int held = 0;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\0' || c == '\r' || c == '\n' || c == '=') {
            continue;
        }
        group = (group << 6) | valueOf(c);
        if (++held == 4) {
            out[w++] = static_cast<uint8_t>(group >> 16);
            out[w++] = static_cast<uint8_t>(group >> 8);
            out[w++] = static_cast<uint8_t>(group);
            group = 0;
            held = 0;
        }
    }
    // One leftover character carries only six bits, less than a byte, and is dropped.
    if (held >= 2) {
        // Moves a short group up to where a full one would stand. For "TQ" the group is 19 * 64 +
        // 16 = 1232; shifted by 12 bits, its top byte is 77 again.
        group <<= 6 * (4 - held);
        out[w++] = static_cast<uint8_t>(group >> 16);
        if (held == 3) {
            out[w++] = static_cast<uint8_t>(group >> 8);
        }
    }
    out[w] = 0;
    return w;
}

String Base64EncodeText(const String& bytes) {
    std::string in = bytes.bytes();
    // Four characters for each started group of three bytes, and one for the zero byte: 4 bytes of
    // input need 9.
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int count = Base64Encode(reinterpret_cast<const uint8_t*>(in.data()), out.data(),
                             static_cast<int>(in.size()));
    return String(out.data(), 0, count);
}

String Base64DecodeText(const String& text) {
    std::string in = text.bytes();
    std::vector<uint8_t> out(3 * in.size() / 4 + 1);
    Base64Decode(in.data(), out.data(), static_cast<int>(in.size()));
    // The bytes end at the first zero byte, and the decoder always writes one.
    return String(reinterpret_cast<const char*>(out.data()));
}
