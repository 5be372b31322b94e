#include "foundation/Utf8Decoder.h"

#include <algorithm>

Utf8Decoder::Utf8Decoder(int capacity)
    : bytes_(new uint8_t[static_cast<size_t>(std::max(capacity, 1))]),
      capacity_(std::max(capacity, 1)) {}

void Utf8Decoder::Attach(InputStream* source) {
    source_ = source;
    filled_ = 0;
    position_ = 0;
    accumulator_ = Utf8Accumulator();
    hasCarried_ = false;
}

int Utf8Decoder::Read(char16_t* out, int offset, int max) {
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
            // ASCII never touches the decoding state, so runs of it are
            // copied straight.
            int run = std::min(filled_ - position_, max - n);
            int k = 0;
            while (k < run && bytes[position_ + k] < 0x80) {
                to[n + k] = bytes[position_ + k];
                ++k;
            }
            n += k;
            position_ += k;
            if (k == run) {
                break;
            }
            accumulator_.feed(bytes[position_++], emit);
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
