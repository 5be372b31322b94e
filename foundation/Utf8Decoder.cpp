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

}  // namespace

// Only sequences that RFC 3629 calls well-formed (shortest forms, no
// surrogates, nothing above U+10FFFF), of characters other than U+FFFE and
// U+FFFF, and ASCII other than controls, are taken here, which both
// byte-at-a-time paths would decode alike from a state with no open sequence
// (that state is the same before and after each of them); it stops before
// anything else, or where the next character would not fit.
void Utf8Decoder::DecodeWhole(char16_t* to, int& n, int max) {
    const uint8_t* bytes = bytes_.get();
    int p = position_;
    auto continuation = [&](int at) { return (bytes[at] & 0xC0) == 0x80; };
    while (p < filled_ && n < max) {
        const uint8_t b = bytes[p];
        if (b < 0x80) {
            // ASCII between the sequences, up to eight bytes at a time: the
            // run stops before a control or a byte of a sequence.
            int plain = b < 0x20 ? 0 : 1;
            if (p + 8 <= filled_ && n + 8 <= max) {
                uint64_t word;
                std::memcpy(&word, bytes + p, 8);
                const uint64_t stops = (word & kHighBits) | ControlBits(word);
                if (stops == 0) {
                    for (int k = 0; k < 8; ++k) {
                        to[n + k] = bytes[p + k];
                    }
                    n += 8;
                    p += 8;
                    continue;
                }
                plain = std::countr_zero(stops) / 8;
            }
            if (plain == 0) {
                break;
            }
            for (int k = 0; k < plain; ++k) {
                to[n + k] = bytes[p + k];
            }
            n += plain;
            p += plain;
        } else if (b < 0xC0) {
            break;
        } else if (b < 0xE0) {
            // A run of two-byte sequences (a word in Cyrillic, Greek, ...):
            // a lead of 0xC2 to 0xDF and a continuation each.
            const int start = p;
            while (p + 1 < filled_ && n < max) {
                uint16_t word;
                std::memcpy(&word, bytes + p, 2);
                if constexpr (std::endian::native == std::endian::big) {
                    word = __builtin_bswap16(word);
                }
                if ((word & 0xC0E0u) != 0x80C0u || (word & 0x1Eu) == 0) {
                    break;
                }
                to[n++] = static_cast<char16_t>(((word & 0x1Fu) << 6) | ((word >> 8) & 0x3Fu));
                p += 2;
            }
            if (p == start) {
                break;
            }
        } else if (b < 0xF0) {
            // A run of three-byte sequences (CJK text, ...).
            const int start = p;
            while (p + 2 < filled_ && n < max && (bytes[p] & 0xF0) == 0xE0 && continuation(p + 1) &&
                   continuation(p + 2)) {
                const char16_t u =
                    static_cast<char16_t>(((bytes[p] & 0x0F) << 12) | ((bytes[p + 1] & 0x3F) << 6) |
                                          (bytes[p + 2] & 0x3F));
                if (u < 0x800 || u >= 0xFFFE || (u & 0xF800) == 0xD800) {
                    break;
                }
                to[n++] = u;
                p += 3;
            }
            if (p == start) {
                break;
            }
        } else if (b < 0xF8) {
            if (p + 3 >= filled_ || n + 2 > max) {
                break;
            }
            // The four bytes at once: the last three must be continuations.
            uint32_t word;
            std::memcpy(&word, bytes + p, 4);
            if constexpr (std::endian::native == std::endian::big) {
                word = __builtin_bswap32(word);
            }
            if ((word & 0xC0C0C000u) != 0x80808000u) {
                break;
            }
            uint32_t cp = ((word & 0x07u) << 18) | ((word & 0x3F00u) << 4) |
                          ((word >> 10) & 0xFC0u) | ((word >> 24) & 0x3Fu);
            if (cp < 0x10000 || cp > 0x10FFFF) {
                break;
            }
            cp -= 0x10000;
            to[n] = static_cast<char16_t>(0xD800 | (cp >> 10));
            to[n + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
            n += 2;
            p += 4;
        } else {
            break;
        }
    }
    position_ = p;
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
                const int blocks = std::min(filled_ - position_, max - n) / 8;
                const uint8_t* from = bytes + position_;
                char16_t* into = to + n;
                int widened = 0;
                for (int block = 0; block < blocks; ++block) {
                    uint64_t word;
                    std::memcpy(&word, from + widened, 8);
                    const uint64_t stops = (word & kHighBits) | (xmlStream ? ControlBits(word) : 0);
                    if (stops == 0) {
                        for (int k = 0; k < 8; ++k) {
                            into[widened + k] = from[widened + k];
                        }
                        widened += 8;
                        continue;
                    }
                    // The bytes before the first that needs a closer look
                    // are widened here too.
                    const int plain = std::countr_zero(stops) / 8;
                    for (int k = 0; k < plain; ++k) {
                        into[widened + k] = from[widened + k];
                    }
                    widened += plain;
                    break;
                }
                position_ += widened;
                n += widened;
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
