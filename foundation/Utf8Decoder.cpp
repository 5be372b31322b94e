#include "foundation/Utf8Decoder.h"

#include <algorithm>
#include <cstring>

Utf8Decoder::Utf8Decoder(int capacity)
    : bytes_(new uint8_t[static_cast<size_t>(std::max(capacity, 1))]),
      capacity_(std::max(capacity, 1)) {}

void Utf8Decoder::Attach(InputStream* source) {
    source_ = source;
    filled_ = 0;
    position_ = 0;
    accumulator_ = Utf8Accumulator();
    hasCarried_ = false;
    afterCr_ = false;
    forbidden_ = false;
}

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of the eight bytes in word is a control (below 0x20): CR
// among them, and what XML forbids.
bool HasControl(uint64_t word) {
    return ((word - kEachByte * 0x20) & ~word & kHighBits) != 0;
}

// A character XML allows nowhere: a C0 control but tab, line feed and
// carriage return, U+FFFE or U+FFFF.
bool XmlForbids(char16_t u) {
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u >= 0xFFFE;
}

}  // namespace

// Only complete, well-formed, shortest sequences of characters other than
// U+FFFE and U+FFFF, and ASCII other than controls, are taken here, which
// the byte-at-a-time path would decode alike from a state with no open
// sequence (that state is the same before and after each of them); it stops
// before anything else, or where the next character would not fit.
void Utf8Decoder::DecodeWhole(char16_t* to, int& n, int max) {
    const uint8_t* bytes = bytes_.get();
    int p = position_;
    auto continuation = [&](int at) { return (bytes[at] & 0xC0) == 0x80; };
    while (p < filled_ && n < max) {
        const uint8_t b = bytes[p];
        if (b < 0x80) {
            // ASCII between the sequences: eight bytes at a time where it
            // runs on.
            if (p + 8 <= filled_ && n + 8 <= max) {
                uint64_t word;
                std::memcpy(&word, bytes + p, 8);
                if ((word & kHighBits) == 0 && !HasControl(word)) {
                    for (int k = 0; k < 8; ++k) {
                        to[n + k] = bytes[p + k];
                    }
                    n += 8;
                    p += 8;
                    continue;
                }
            }
            if (b < 0x20) {
                break;
            }
            to[n++] = b;
            ++p;
        } else if (b < 0xC0) {
            break;
        } else if (b < 0xE0) {
            if (p + 1 >= filled_ || !continuation(p + 1) || b < 0xC2) {
                break;
            }
            to[n++] = static_cast<char16_t>(((b & 0x1F) << 6) | (bytes[p + 1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            if (p + 2 >= filled_ || !continuation(p + 1) || !continuation(p + 2)) {
                break;
            }
            const char16_t u = static_cast<char16_t>(
                ((b & 0x0F) << 12) | ((bytes[p + 1] & 0x3F) << 6) | (bytes[p + 2] & 0x3F));
            if (u < 0x800 || u >= 0xFFFE) {
                break;
            }
            to[n++] = u;
            p += 3;
        } else if (b < 0xF8) {
            if (p + 3 >= filled_ || n + 2 > max || !continuation(p + 1) || !continuation(p + 2) ||
                !continuation(p + 3)) {
                break;
            }
            uint32_t cp = (static_cast<uint32_t>(b & 0x07) << 18) |
                          (static_cast<uint32_t>(bytes[p + 1] & 0x3F) << 12) |
                          (static_cast<uint32_t>(bytes[p + 2] & 0x3F) << 6) | (bytes[p + 3] & 0x3F);
            if (cp < 0x10000) {
                break;
            }
            if (cp <= 0x10FFFF) {
                cp -= 0x10000;
                to[n] = static_cast<char16_t>(0xD800 | (cp >> 10));
                to[n + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
                n += 2;
            } else {
                to[n++] = 0xFFFD;
            }
            p += 4;
        } else {
            break;
        }
    }
    position_ = p;
}

int Utf8Decoder::Read(char16_t* out, int offset, int max, bool xmlLineEnds) {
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
        if (xmlLineEnds && XmlForbids(u)) {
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
            if (!afterCr_) {
                int blocks = std::min(filled_ - position_, max - n) / 8;
                const uint8_t* from = bytes + position_;
                char16_t* into = to + n;
                int done = 0;
                for (; done < blocks; ++done, from += 8, into += 8) {
                    uint64_t word;
                    std::memcpy(&word, from, 8);
                    if ((word & kHighBits) != 0 || (xmlLineEnds && HasControl(word))) {
                        break;
                    }
                    for (int k = 0; k < 8; ++k) {
                        into[k] = from[k];
                    }
                }
                position_ += done * 8;
                n += done * 8;
                if (position_ == filled_ || n == max) {
                    break;
                }
            }
            if (bytes[position_] >= 0xC0 && accumulator_.pending <= 0 && !afterCr_) {
                int before = n;
                DecodeWhole(to, n, max);
                if (n > before) {
                    continue;
                }
            }
            uint8_t b = bytes[position_++];
            if (b >= 0x80) {
                afterCr_ = false;
                accumulator_.feed(b, emit);
                if (forbidden_) {
                    return n > 0 ? n : -1;
                }
            } else if (!xmlLineEnds) {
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
            return -1;
        }
        filled_ = std::min(got, capacity_);
        position_ = 0;
        bytesRead_.fetch_add(filled_, std::memory_order_relaxed);
    }
}
