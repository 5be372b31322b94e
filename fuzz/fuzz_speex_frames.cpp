// links: calls
// A call's Speex decoder over arbitrary frames, lost and late ones among
// them: the input is a series of records, each a length byte and that many
// bytes of one frame (cut at the input's end); the length 0 stands for a
// lost frame, 255 for a late one (the player ran dry before it came). The
// frames after a loss have their level read from their own bits, so every
// record reaches that reading too. Whatever the bytes: no fault, and every
// frame fills its 160 samples.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "calls/VoiceCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<rtp::FrameCoder> decoder = rtp::kSpeexCodec.makeDecoder();
    if (decoder == nullptr) {
        std::abort();
    }
    constexpr int16_t kUnwritten = -12345;
    size_t at = 0;
    while (at < size) {
        const int length = data[at++];
        int16_t out[160];
        std::fill(out, out + 160, kUnwritten);
        if (length == 0) {
            decoder->Conceal(out);
        } else if (length == 255) {
            decoder->Bridge(out);
        } else {
            const int taken = static_cast<int>(std::min<size_t>(length, size - at));
            if (taken == 0) {
                break;
            }
            decoder->Decode(data + at, taken, out);
            at += taken;
        }
        // A frame left with no sample written shows as the marker all along.
        if (std::count(out, out + 160, kUnwritten) == 160) {
            std::abort();
        }
    }
    return 0;
}
