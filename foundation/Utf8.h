#pragma once

#include <cstdint>

// Byte-at-a-time UTF-8 decoding shared by String::fromUTF8 and the stream
// decoder. Lenient by design: an ASCII byte inside a sequence is emitted and
// the sequence stays open; a stray continuation byte emits nothing; a lead
// byte abandons an unfinished sequence. Code points above U+FFFF come out as
// surrogate pairs; values beyond U+10FFFF become U+FFFD.
struct Utf8Accumulator {
    int pending = -1;
    uint32_t value = 0;

    // Feeds one byte; calls emit(char16_t) for each finished unit.
    template <typename Emit>
    void feed(uint8_t b, Emit&& emit) {
        if (b < 0x80) {
            emit(static_cast<char16_t>(b));
        } else if (b < 0xC0) {
            value = (value << 6) | (b & 0x3F);
            if (pending == 1) {
                emitCodePoint(value, emit);
            }
            // A stray continuation only lowers the count further; clamp so
            // that a long run of them cannot wrap it around.
            if (pending > -1000) {
                --pending;
            }
        } else if (b < 0xE0) {
            value = b & 0x1F;
            pending = 1;
        } else if (b < 0xF0) {
            value = b & 0x0F;
            pending = 2;
        } else if (b < 0xF8) {
            value = b & 0x07;
            pending = 3;
        } else if (b < 0xFC) {
            value = b & 0x03;
            pending = 4;
        } else {
            value = b & 0x01;
            pending = 5;
        }
    }

    template <typename Emit>
    static void emitCodePoint(uint32_t cp, Emit&& emit) {
        if (cp < 0x10000) {
            emit(static_cast<char16_t>(cp));
        } else if (cp <= 0x10FFFF) {
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 | (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(0xFFFD));
        }
    }
};

// Byte-at-a-time UTF-8 decoding that takes only what RFC 3629 calls
// well-formed, for text a peer sends: an overlong form could otherwise carry
// markup past a reader that looks for it in bytes, and a repaired sequence
// makes two readers see two texts. feed returns false at the first byte that
// cannot continue a well-formed text; the caller stops there.
// RFC 3629's table of well-formed sequences, by lead byte: the
// continuation bytes that follow it (kBad when it cannot lead) and the range
// the first of them must lie in.
struct Utf8Lead {
    static constexpr uint8_t kBad = 0xFF;
    uint8_t follow;
    uint8_t low;
    uint8_t high;
};
struct Utf8Leads {
    Utf8Lead of[256] = {};
    constexpr Utf8Leads() {
        for (int b = 0; b < 256; ++b) {
            of[b] = b < 0x80    ? Utf8Lead{0, 0, 0}
                    : b < 0xC2  ? Utf8Lead{Utf8Lead::kBad, 0, 0}
                    : b < 0xE0  ? Utf8Lead{1, 0x80, 0xBF}
                    : b == 0xE0 ? Utf8Lead{2, 0xA0, 0xBF}
                    : b == 0xED ? Utf8Lead{2, 0x80, 0x9F}
                    : b < 0xF0  ? Utf8Lead{2, 0x80, 0xBF}
                    : b == 0xF0 ? Utf8Lead{3, 0x90, 0xBF}
                    : b < 0xF4  ? Utf8Lead{3, 0x80, 0xBF}
                    : b == 0xF4 ? Utf8Lead{3, 0x80, 0x8F}
                                : Utf8Lead{Utf8Lead::kBad, 0, 0};
        }
    }
};
inline constexpr Utf8Leads kUtf8Leads{};

struct StrictUtf8Accumulator {
    int pending = 0;  // continuation bytes still to come
    uint32_t value = 0;
    uint8_t low = 0x80;  // the range of the next continuation byte
    uint8_t high = 0xBF;

    // Feeds one byte; calls emit(char16_t) for each finished unit.
    template <typename Emit>
    bool feed(uint8_t b, Emit&& emit) {
        if (pending > 0) {
            if (b < low || b > high) {
                return false;
            }
            value = (value << 6) | (b & 0x3F);
            low = 0x80;
            high = 0xBF;
            if (--pending == 0) {
                Utf8Accumulator::emitCodePoint(value, emit);
            }
            return true;
        }
        const Utf8Lead lead = kUtf8Leads.of[b];
        if (lead.follow == Utf8Lead::kBad) {
            return false;
        }
        if (lead.follow == 0) {
            emit(static_cast<char16_t>(b));
            return true;
        }
        pending = lead.follow;
        value = b & (0x3F >> lead.follow);
        low = lead.low;
        high = lead.high;
        return true;
    }
};

// Writes the UTF-8 form of a code point (at most U+10FFFF; a surrogate
// value is written as its own three bytes) to out and returns its length.
inline int EncodeUtf8(uint32_t cp, uint8_t out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}
