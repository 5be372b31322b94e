#include "foundation/Utf8Decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Sixteen bytes as sixteen units, whatever they are; a bit for each of them
// that stops a run of ASCII (see WidenPlain), the first lowest.
inline unsigned WidenBlock(const uint8_t* from, char16_t* to, bool controls) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
    // Compared as signed, a byte with its high bit set is below a space as a
    // control is.
    return static_cast<unsigned>(
        _mm_movemask_epi8(controls ? _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)) : bytes));
}
#endif

// Widens the ASCII bytes from `from` on, sixteen or eight at a time and at
// most limit, up to the first that stops a run: one with its high bit set,
// and with controls any control. Their number. A run goes on at a fixed
// stride, so that the next bytes are read before this block's count is known.
inline int WidenPlain(const uint8_t* from, char16_t* to, int limit, bool controls) {
    int k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= limit; k += 16) {
        if (const unsigned stops = WidenBlock(from + k, to + k, controls)) {
            return k + std::countr_zero(stops);
        }
    }
#endif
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

// As WidenPlain with a limit of sixteen, where sixteen bytes are there and
// sixteen units fit: the first block without the loop around it.
inline int WidenSixteen(const uint8_t* from, char16_t* to, bool controls) {
#if defined(__SSE2__)
    return std::countr_zero(WidenBlock(from, to, controls) | 0x10000u);
#else
    return WidenPlain(from, to, 16, controls);
#endif
}

// The most bytes one step of DecodeRuns reads, and units it writes, without
// a look at the ends of its buffers: a block of ASCII.
constexpr int kWidestStep = 16;

struct Decoded {
    const uint8_t* from;
    char16_t* to;
};

// Decodes from `from` on into `to` while the bytes are well-formed and
// allowed, up to end and toEnd; where it stopped. Below roomy no bound
// needs a look of its own: no step gives more units than it takes bytes,
// and the widest step's bytes are there and its units fit. A run of
// sequences of one length goes on in a loop of its own, a word of one
// script at a time, and so does the ASCII between them while the sequence
// after it is of that length again: words of one script with blanks between
// them, or short words each followed by an emoji, turn between the two
// without a new dispatch.
Decoded DecodeRuns(const uint8_t* from, const uint8_t* end, char16_t* to, char16_t* toEnd) {
    const uint8_t* const roomy =
        from + std::max<ptrdiff_t>(0, std::min(end - from, toEnd - to) - kWidestStep);
    // Sequences while isLead() sees one of the run's length at from, each
    // decoded by decodeOne() (false when it is not well-formed or not
    // allowed), with the ASCII between them; false at such a sequence.
    auto run = [&](auto isLead, auto decodeOne) {
        for (;;) {
            if (!decodeOne()) {
                return false;
            }
            if (from >= roomy) {
                return true;
            }
            if (isLead()) {
                continue;
            }
            if (*from >= 0x80) {
                return true;
            }
            // Mostly a blank or a short word: its first sixteen bytes (there
            // below roomy) are taken without a loop.
            int plain = WidenSixteen(from, to, true);
            if (plain == kWidestStep) {
                plain += WidenPlain(from + kWidestStep, to + kWidestStep,
                                    static_cast<int>(roomy - from), true);
            }
            from += plain;
            to += plain;
            if (from >= roomy || !isLead()) {
                return true;
            }
        }
    };
    for (;;) {
        const bool near = from >= roomy;
        if (near && (from == end || to == toEnd)) {
            return {from, to};
        }
        const uint8_t b = *from;
        if (b < 0x80) {
            const ptrdiff_t room =
                near ? std::min(end - from, toEnd - to) : roomy + kWidestStep - from;
            const int plain = WidenPlain(from, to, static_cast<int>(room), true);
            from += plain;
            to += plain;
            if (plain > 0) {
                continue;
            }
            // One at a time in the last few bytes or units; a control stops
            // a run. A LF here follows no CR (a CR ends the loop).
            if (b < 0x20 && b != u'\n' && b != u'\t') {
                return {from, to};
            }
            *to++ = b;
            ++from;
        } else if (b < 0xE0) {
            // A lead of 0xC2 to 0xDF and a continuation: never a character
            // XML forbids.
            if (b < 0xC2 || (near && end - from < 2)) {
                return {from, to};
            }
            const bool whole =
                run([&] { return static_cast<uint8_t>(*from - 0xC2) < 0xE0 - 0xC2; },
                    [&] {
                        const uint8_t c = from[1];
                        if ((c & 0xC0) != 0x80) {
                            return false;
                        }
                        *to++ = static_cast<char16_t>((from[0] << 6) + c - ((0xC0 << 6) + 0x80));
                        from += 2;
                        return true;
                    });
            if (!whole) {
                return {from, to};
            }
        } else if (b < 0xF0) {
            // Three bytes (read as four) from U+0800 to U+FFFD, but
            // surrogates.
            auto isLead = [&] { return (LoadBytes<uint32_t>(from) & 0xC0C0F0u) == 0x8080E0u; };
            if ((near && end - from < 4) || !isLead()) {
                return {from, to};
            }
            const bool whole = run(isLead, [&] {
                // The bytes' fixed bits are known from the mask.
                const auto u = static_cast<char16_t>((from[0] << 12) + (from[1] << 6) + from[2] -
                                                     ((0xE0 << 12) + (0x80 << 6) + 0x80));
                if (static_cast<char16_t>(u - 0x800) >= 0xD800 - 0x800 &&
                    static_cast<char16_t>(u - 0xE000) >= 0xFFFE - 0xE000) {
                    return false;
                }
                *to++ = u;
                from += 3;
                return true;
            });
            if (!whole) {
                return {from, to};
            }
        } else {
            // Four bytes from U+10000 to U+10FFFF, as a surrogate pair.
            auto isLead = [&] { return (LoadBytes<uint32_t>(from) & 0xC0C0C0F8u) == 0x808080F0u; };
            if ((near && (end - from < 4 || toEnd - to < 2)) || !isLead()) {
                return {from, to};
            }
            const bool whole = run(isLead, [&] {
                // The bytes' fixed bits (known from the mask) and U+10000
                // taken off at once: what is left of the code point.
                const uint32_t above =
                    (uint32_t{from[0]} << 18) + (uint32_t{from[1]} << 12) +
                    (uint32_t{from[2]} << 6) + from[3] -
                    ((0xF0u << 18) + (0x80u << 12) + (0x80u << 6) + 0x80u + 0x10000u);
                if (above >= 0x100000) {
                    return false;
                }
                to[0] = static_cast<char16_t>(0xD800 | (above >> 10));
                to[1] = static_cast<char16_t>(0xDC00 | (above & 0x3FF));
                to += 2;
                from += 4;
                return true;
            });
            if (!whole) {
                return {from, to};
            }
        }
    }
}

}  // namespace

// Only sequences that RFC 3629 calls well-formed (shortest forms, no
// surrogates, nothing above U+10FFFF), of characters other than U+FFFE and
// U+FFFF, and ASCII other than controls but tab and LF, are taken here,
// which both byte-at-a-time paths would decode alike from a state with no
// open sequence and no CR just before (that state is the same before and
// after each of them); it stops before anything else, or where the next
// character would not fit.
void Utf8Decoder::DecodeWhole(char16_t* to, int& count, int max) {
    const uint8_t* bytes = bytes_.get();
    const Decoded done = DecodeRuns(bytes + position_, bytes + filled_, to + count, to + max);
    position_ = static_cast<int>(done.from - bytes);
    count = static_cast<int>(done.to - to);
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
