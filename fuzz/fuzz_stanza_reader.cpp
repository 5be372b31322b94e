// links: foundation
// Utf8Decoder and XmlStreamReader over an arbitrary byte stream handed out
// in pieces whose sizes the input chooses; every stanza is read through its
// view. A small size limit keeps the limit's path in reach. The inputs stay
// as small as libFuzzer makes them, so that thousands run a second;
// fuzz_stanza_reader_large takes the stanzas far larger than any input.
#include <cstddef>
#include <cstdint>

#include "fuzz/StanzaReaderRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    fuzzrun::ReadStanzas(data + 2, size - 2, 1 + data[0] % 97, 1 + data[1] % 64, 2048);
    return 0;
}
