#include "foundation/Utf8Decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

Utf8Decoder::Utf8Decoder(int capacity)
    : bytes_(new uint8_t[static_cast<size_t>(std::max(capacity, 1))]),
      capacity_(std::max(capacity, 1)) {}

void Utf8Decoder::Attach(InputStream* source) {
    source_ = source;
    filled_ = 0;
    position_ = 0;
    accumulator_ = Utf8Accumulator();
    strict_ = StrictUtf8Accumulator();
    hasCarried_ = false;
    afterCr_ = false;
    forbidden_ = false;
}

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each of the eight bytes in word that is a control (below
// 0x20): CR among them, and what XML forbids. Only the lowest bit set is sure
// to stand for a control; the bytes above it may be flagged by the borrow.
uint64_t ControlBits(uint64_t word) {
    return (word - kEachByte * 0x20) & ~word & kHighBits;
}

// A character XML allows nowhere: a C0 control but tab, line feed and
// carriage return, U+FFFE or U+FFFF.
bool XmlForbids(char16_t u) {
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u >= 0xFFFE;
}

// The bytes at from with the first in the lowest bits, whatever the machine.
template <typename Word>
Word LoadBytes(const uint8_t* from) {
    Word word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof word == 8) {
            word = __builtin_bswap64(word);
        } else if constexpr (sizeof word == 4) {
            word = __builtin_bswap32(word);
        } else {
            word = __builtin_bswap16(word);
        }
    }
    return word;
}

using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Units8 = uint16_t __attribute__((vector_size(16)));

// Eight bytes as eight units, whatever they are: the caller counts those
// that are ASCII, and writing all eight costs less than a loop of that
// count.
void WidenEight(const uint8_t* from, char16_t* to) {
    Bytes8 bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    const Units8 units = __builtin_convertvector(bytes, Units8);
    std::memcpy(to, &units, sizeof units);
}

// Widens the ASCII bytes from `from` on, eight at a time and at most limit,
// up to the first that stops a run: one with its high bit set, and with
// controls any control. Their number. A run goes on at a fixed stride, so that
// the next eight bytes are read before this eight's count is known.
int WidenPlain(const uint8_t* from, char16_t* to, int limit, bool controls) {
    int k = 0;
    for (; k + 8 <= limit; k += 8) {
        WidenEight(from + k, to + k);
        const uint64_t word = LoadBytes<uint64_t>(from + k);
        const uint64_t stops = (word & kHighBits) | (controls ? ControlBits(word) : 0);
        if (stops != 0) {
            return k + std::countr_zero(stops) / 8;
        }
    }
    return k;
}

}  // namespace

// Only sequences that RFC 3629 calls well-formed (shortest forms, no
// surrogates, nothing above U+10FFFF), of characters other than U+FFFE and
// U+FFFF, and ASCII other than controls, are taken here, which both
// byte-at-a-time paths would decode alike from a state with no open sequence
// (that state is the same before and after each of them); it stops before
// anything else, or where the next character would not fit. Each length has
// a loop of its own for a run of it: a word of one script at a time, with
// the ASCII after each sequence taken in the same round.
void Utf8Decoder::DecodeWhole(char16_t* to, int& count, int max) {
    const uint8_t* bytes = bytes_.get();
    const int filled = filled_;
    int p = position_;
    int n = count;
    // The ASCII after a sequence, in the same round: words of a script
    // come between blanks and punctuation, emoji between short words.
    auto plainAfter = [&] {
        if (p < filled && bytes[p] < 0x80) {
            const int plain = WidenPlain(bytes + p, to + n, std::min(filled - p, max - n), true);
            p += plain;
            n += plain;
        }
    };
    while (p < filled && n < max) {
        const uint8_t b = bytes[p];
        if (b < 0x80) {
            // ASCII between the sequences, up to eight bytes at a time: the
            // run stops before a control or a byte of a sequence.
            const int plain = WidenPlain(bytes + p, to + n, std::min(filled - p, max - n), true);
            if (plain > 0) {
                p += plain;
                n += plain;
                continue;
            }
            // A control, or fewer than eight bytes or units left.
            if (b < 0x20) {
                break;
            }
            to[n++] = b;
            ++p;
        } else if (b < 0xC0) {
            break;
        } else if (b < 0xE0) {
            // A run of two-byte sequences (a word in Cyrillic, Greek, ...):
            // a lead of 0xC2 to 0xDF and a continuation each.
            const int start = p;
            while (p + 2 <= filled && n < max) {
                const uint16_t word = LoadBytes<uint16_t>(bytes + p);
                if ((word & 0xC0E0u) != 0x80C0u || (word & 0x1Eu) == 0) {
                    break;
                }
                to[n++] = static_cast<char16_t>(((word & 0x1Fu) << 6) | ((word >> 8) & 0x3Fu));
                p += 2;
                plainAfter();
            }
            if (p == start) {
                break;
            }
        } else if (b < 0xF0) {
            // A run of three-byte sequences (CJK text, ...).
            const int start = p;
            while (p + 4 <= filled && n < max) {
                const uint32_t word = LoadBytes<uint32_t>(bytes + p);
                const char16_t u = static_cast<char16_t>(
                    ((word & 0x0Fu) << 12) | ((word & 0x3F00u) >> 2) | ((word >> 16) & 0x3Fu));
                if ((word & 0xC0C0F0u) != 0x8080E0u || u < 0x800 || u >= 0xFFFE ||
                    (u & 0xF800) == 0xD800) {
                    break;
                }
                to[n++] = u;
                p += 3;
                plainAfter();
            }
            if (p == start) {
                break;
            }
        } else if (b < 0xF8) {
            // A run of four-byte sequences (emoji, ...): the four bytes at
            // once, the last three of them continuations.
            const int start = p;
            while (p + 4 <= filled && n + 2 <= max) {
                const uint32_t word = LoadBytes<uint32_t>(bytes + p);
                uint32_t cp = ((word & 0x07u) << 18) | ((word & 0x3F00u) << 4) |
                              ((word >> 10) & 0xFC0u) | ((word >> 24) & 0x3Fu);
                if ((word & 0xC0C0C0F8u) != 0x808080F0u || cp < 0x10000 || cp > 0x10FFFF) {
                    break;
                }
                cp -= 0x10000;
                to[n] = static_cast<char16_t>(0xD800 | (cp >> 10));
                to[n + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
                n += 2;
                p += 4;
                plainAfter();
            }
            if (p == start) {
                break;
            }
        } else {
            break;
        }
    }
    position_ = p;
    count = n;
}

int Utf8Decoder::Read(char16_t* out, int offset, int max, bool xmlStream) {
    if (source_ == nullptr || forbidden_) {
        return -1;
    }
    if (max <= 0) {
        return 0;
    }
    char16_t* to = out + offset;
    int n = 0;
    if (hasCarried_) {
        to[n++] = carried_;
        hasCarried_ = false;
    }
    auto emit = [&](char16_t u) {
        if (xmlStream && XmlForbids(u)) {
            forbidden_ = true;
        } else if (n < max) {
            to[n++] = u;
        } else {
            carried_ = u;
            hasCarried_ = true;
        }
    };
    for (;;) {
        const uint8_t* bytes = bytes_.get();
        while (position_ < filled_ && n < max) {
            // ASCII never touches the decoding state: runs of it, eight
            // bytes at a time while no CR (nor, for XML, any other control)
            // is among them, are widened straight.
            if (!afterCr_ && strict_.pending == 0) {
                const int plain = WidenPlain(bytes + position_, to + n,
                                             std::min(filled_ - position_, max - n), xmlStream);
                position_ += plain;
                n += plain;
                if (position_ == filled_ || n == max) {
                    break;
                }
            }
            if (bytes[position_] >= 0xC0 && accumulator_.pending <= 0 && strict_.pending == 0 &&
                !afterCr_) {
                int before = n;
                DecodeWhole(to, n, max);
                if (n > before) {
                    continue;
                }
            }
            uint8_t b = bytes[position_++];
            if (b >= 0x80 || strict_.pending > 0) {
                afterCr_ = false;
                if (!xmlStream) {
                    accumulator_.feed(b, emit);
                } else if (!strict_.feed(b, emit)) {
                    forbidden_ = true;
                }
                if (forbidden_) {
                    return n > 0 ? n : -1;
                }
            } else if (!xmlStream) {
                to[n++] = b;
            } else if (b == '\r') {
                to[n++] = u'\n';
                afterCr_ = true;
            } else if (b == '\n' && afterCr_) {
                afterCr_ = false;  // the LF of a CR LF already given
            } else if (XmlForbids(b)) {
                forbidden_ = true;
                return n > 0 ? n : -1;
            } else {
                afterCr_ = false;
                to[n++] = b;
            }
        }
        if (n > 0) {
            return n;
        }
        int got = source_->Read(bytes_.get(), 0, capacity_);
        if (got <= 0) {
            // A sequence the stream's end cuts is as malformed as any.
            forbidden_ = strict_.pending > 0;
            return -1;
        }
        filled_ = std::min(got, capacity_);
        position_ = 0;
        bytesRead_.fetch_add(filled_, std::memory_order_relaxed);
    }
}
