// links: platform
// The stream decompressor as the socket drives it: compressed bytes fed in
// pieces whose size the first byte picks, read back into buffers whose size
// the second byte picks, feeding only when it needs input. Its output must
// match a one-shot inflate of all the bytes at once (on corrupt input, the
// part before the read that failed: that read's output is dropped with the
// stream), and a read that gives nothing while it needs no input (a socket
// loop would spin on it) aborts.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/ZlibStream.h"

namespace {

constexpr size_t kMostOutput = 1u << 20;

// Everything zlib makes of the whole input in one go, up to kMostOutput.
std::string InflateAtOnce(const uint8_t* data, size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        std::abort();
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::string out;
    std::vector<uint8_t> chunk(1u << 16);
    for (;;) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        int rc = inflate(&z, Z_SYNC_FLUSH);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
        if (rc != Z_OK || z.avail_out != 0 || out.size() >= kMostOutput) {
            break;
        }
    }
    inflateEnd(&z);
    return out.substr(0, std::min(out.size(), kMostOutput));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 180;  // the socket's compressed chunk at most
    const size_t room = (data[1] & 0x80) != 0 ? 65536 : 1 + data[1];
    const uint8_t* input = data + 2;
    const size_t total = size - 2;

    Inflater inflater;
    if (!inflater.IsReady()) {
        return 0;
    }
    std::string out;
    std::vector<uint8_t> buffer(room);
    size_t fed = 0;
    bool first = true;
    bool failed = false;
    while (out.size() < kMostOutput) {
        if (!first && inflater.NeedsInput()) {
            if (fed == total) {
                break;
            }
            size_t n = std::min(piece, total - fed);
            inflater.Feed(input + fed, n);
            fed += n;
        }
        first = false;
        int got = inflater.Read(buffer.data(), buffer.size());
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0 && !inflater.NeedsInput()) {
            std::abort();  // no progress, and no input wanted
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    }
    out.resize(std::min(out.size(), kMostOutput));
    std::string once = InflateAtOnce(input, total);
    if (failed ? once.compare(0, out.size(), out) != 0 : out != once) {
        std::abort();
    }
    return 0;
}
