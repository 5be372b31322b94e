// links: platform
// Arbitrary bytes as a picture file (avatars and downloads come from peers):
// decoding must refuse or succeed, and what it makes must scale and crop.
#include <cstddef>
#include <cstdint>

#include "platform/gui/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = Picture::decode(data, size);
    if (picture) {
        auto small = picture->scaled(3, 3);
        auto part = picture->crop(1, 1, 5, 5);
        (void)small;
        (void)part;
    }
    return 0;
}
