// links: calls
// The MP3 decoder over arbitrary bytes handed out in pieces whose size the
// first byte picks: the thread must end by itself with a final status, and
// every read must stay within the PCM buffer and the room it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/Mp3Decoder.h"
#include "tests/foundation/FakeInputStream.h"

namespace {

bool KnownRate(int rate) {
    for (int known : {0, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
        if (rate == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) {
        return 0;
    }
    static const int kPieces[] = {1, 7, 100, 417, 4096, Mp3Decoder::kInputSize};
    int piece = kPieces[data[0] % (sizeof kPieces / sizeof kPieces[0])];
    Mp3Decoder decoder(std::make_unique<FakeInputStream>(
        std::string(reinterpret_cast<const char*>(data) + 1, size - 1), piece));
    // Exactly the room promised, so that ASan sees any write beyond it.
    std::vector<uint8_t> room(1 + size % 8192);
    size_t total = 0;
    for (;;) {
        bool finished = decoder.status() != Mp3Decoder::Decoding;
        int got = decoder.Read(room.data(), static_cast<int>(room.size()));
        if (got < 0 || static_cast<size_t>(got) > room.size()) {
            std::abort();
        }
        total += static_cast<size_t>(got);
        if (got == 0 && finished) {
            break;
        }
        if (got == 0) {
            std::this_thread::yield();
        }
    }
    int status = decoder.status();
    if ((status != Mp3Decoder::EndOfFile && status != Mp3Decoder::Undecodable) || total % 4 != 0 ||
        !KnownRate(decoder.SampleRate())) {
        std::abort();
    }
    return 0;
}
