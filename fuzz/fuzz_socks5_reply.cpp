// links: net
// The client side of the SOCKS5 handshake against a proxy that answers with
// arbitrary bytes, handed out in pieces whose size the first byte picks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/Socks5Socket.h"

namespace {

class PieceStream : public InputStream {
  public:
    PieceStream(const uint8_t* data, size_t size, int piece)
        : data_(data), size_(size), piece_(piece) {}
    int Read(uint8_t* buffer, int offset, int count) override {
        int n = std::min({count, piece_, static_cast<int>(size_ - position_)});
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer + offset, data_ + position_, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        return n;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    int piece_;
    size_t position_ = 0;
};

class NullStream : public OutputStream {
  public:
    int Write(const uint8_t*, int, int count) override { return count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    PieceStream in(data + 1, size - 1, 1 + data[0] % 16);
    NullStream out;
    uint8_t work[Socks5Socket::kWorkSize];
    int result = Socks5Socket::Handshake(in, out, "0123456789abcdef0123456789abcdef01234567", work);
    if (result != 0 && result != -1 && result != -2) {
        std::abort();
    }
    return 0;
}
