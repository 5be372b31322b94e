// links: net
// The client side of the SOCKS5 handshake against a proxy that answers with
// arbitrary bytes, handed out in pieces whose size the first byte picks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/Socks5Socket.h"
#include "tests/foundation/FakeInputStream.h"

namespace {

class NullStream : public OutputStream {
  public:
    int Write(const uint8_t*, int, int count) override { return count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    FakeInputStream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                       1 + data[0] % 16);
    NullStream out;
    uint8_t work[Socks5Socket::kWorkSize];
    int result = Socks5Socket::Handshake(in, out, "0123456789abcdef0123456789abcdef01234567", work);
    if (result != 0 && result != -1 && result != -2) {
        std::abort();
    }
    return 0;
}
