#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/Streams.h"

// Hands out the bytes of a string in pieces of at most pieceSize bytes per
// Read (as a socket might), then reports the end of the stream.
class FakeInputStream : public InputStream {
  public:
    FakeInputStream(std::string bytes, int pieceSize)
        : bytes_(std::move(bytes)), pieceSize_(pieceSize) {}

    int Read(uint8_t* buffer, int offset, int count) override {
        ++reads_;
        int n = std::min({count, pieceSize_, static_cast<int>(bytes_.size() - position_)});
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer + offset, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        return n;
    }

    int reads() const { return reads_; }
    size_t position() const { return position_; }

  private:
    std::string bytes_;
    int pieceSize_;
    size_t position_ = 0;
    int reads_ = 0;
};
