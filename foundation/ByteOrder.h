#pragma once

#include <cstdint>

// Sixteen-bit fields in network order, as the wire formats (DNS, STUN, RTP)
// carry them.
inline uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void WriteU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}
