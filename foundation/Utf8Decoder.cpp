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
}

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of the eight bytes in word is a CR (a zero after the xor).
bool HasCr(uint64_t word) {
    uint64_t x = word ^ (kEachByte * '\r');
    return ((x - kEachByte) & ~x & kHighBits) != 0;
}

}  // namespace

int Utf8Decoder::Read(char16_t* out, int offset, int max, bool xmlLineEnds) {
    if (source_ == nullptr) {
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
        if (n < max) {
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
            // bytes at a time while no CR is among them, are widened
            // straight.
            if (!afterCr_) {
                int blocks = std::min(filled_ - position_, max - n) / 8;
                const uint8_t* from = bytes + position_;
                char16_t* into = to + n;
                int done = 0;
                for (; done < blocks; ++done, from += 8, into += 8) {
                    uint64_t word;
                    std::memcpy(&word, from, 8);
                    if ((word & kHighBits) != 0 || (xmlLineEnds && HasCr(word))) {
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
            uint8_t b = bytes[position_++];
            if (b >= 0x80) {
                afterCr_ = false;
                accumulator_.feed(b, emit);
            } else if (!xmlLineEnds) {
                to[n++] = b;
            } else if (b == '\r') {
                to[n++] = u'\n';
                afterCr_ = true;
            } else if (b == '\n' && afterCr_) {
                afterCr_ = false;  // the LF of a CR LF already given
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
