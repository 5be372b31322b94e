// links: platform
// Arbitrary bytes as the head of a WAV file (a capture file, a sound to
// play). Whatever the bytes: a layout that is taken lies inside the file,
// holds whole sample frames and names a format with channels and a rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/audio/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file may be longer than the head read from it.
    for (int64_t fileSize : {static_cast<int64_t>(size), static_cast<int64_t>(size) + 1000}) {
        WavLayout layout;
        std::string error;
        if (!ParseWavLayout(data, size, fileSize, &layout, &error)) {
            if (error.empty()) {
                std::abort();
            }
            continue;
        }
        const int64_t frame = layout.format.channels * 2;
        if (layout.format.channels < 1 || layout.format.rate < 1 || layout.dataOffset < 12 ||
            layout.dataBytes < 0 || layout.dataOffset + layout.dataBytes > fileSize ||
            layout.dataBytes % frame != 0 || layout.dataSizeOffset + 4 > layout.dataOffset) {
            std::abort();
        }
    }
    return 0;
}
