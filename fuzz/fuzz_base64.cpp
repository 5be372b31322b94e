// links: foundation
// Base64 decoding of text from peers (SASL challenges, vCard photos, in-band
// file data): no input may write past the promised room, and whatever it
// decodes to must survive an encode and decode unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    int n = static_cast<int>(size);
    // Exactly the promised room, so that ASan sees any write beyond it.
    std::vector<uint8_t> decoded(3 * size / 4 + 1);
    int count = Base64Decode(reinterpret_cast<const char*>(data), decoded.data(), n);
    if (count < 0 || static_cast<size_t>(count) >= decoded.size() || decoded[count] != 0) {
        std::abort();
    }
    std::vector<char> encoded(4 * ((static_cast<size_t>(count) + 2) / 3) + 1);
    int length = Base64Encode(decoded.data(), encoded.data(), count);
    std::vector<uint8_t> again(3 * static_cast<size_t>(length) / 4 + 1);
    int count2 = Base64Decode(encoded.data(), again.data(), length);
    if (count2 != count || std::memcmp(again.data(), decoded.data(), count) != 0) {
        std::abort();
    }
    String text(reinterpret_cast<const char*>(data), 0, n);
    Base64DecodeText(text);
    return 0;
}
