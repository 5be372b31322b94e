#include "calls/MuLaw.h"

namespace {

constexpr int kClip = 8159;  // the largest 14-bit magnitude the codes cover
constexpr int kBias = 33;    // on the 14-bit scale; 0x84 on the 16-bit one

}  // namespace

uint8_t MuLawFromLinear(int16_t sample) {
    int value = sample >> 2;
    uint8_t mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > kClip) {
        value = kClip;
    }
    value += kBias;
    int segment = 0;
    while (segment < 8 && value >= (0x40 << segment)) {
        ++segment;
    }
    if (segment >= 8) {
        return static_cast<uint8_t>(0x7F ^ mask);
    }
    int code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t LinearFromMuLaw(uint8_t code) {
    int bits = static_cast<uint8_t>(~code);
    int magnitude = (((bits & 0x0F) << 3) + 0x84) << ((bits & 0x70) >> 4);
    return static_cast<int16_t>((bits & 0x80) != 0 ? 0x84 - magnitude : magnitude - 0x84);
}

int MuLawEncode(const int16_t* samples, int byteCount, uint8_t* codes, int* capacity) {
    int n = byteCount / 2;
    if (n > *capacity) {
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        codes[i] = MuLawFromLinear(samples[i]);
    }
    *capacity = n;
    return n;
}

int MuLawDecode(const uint8_t* codes, int count, int16_t* samples, int* capacity) {
    if (*capacity < 2 * count) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        samples[i] = LinearFromMuLaw(codes[i]);
    }
    *capacity = 2 * count;
    return 2 * count;
}
