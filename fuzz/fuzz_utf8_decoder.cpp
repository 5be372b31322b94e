// links: foundation
// Utf8Decoder against the byte-at-a-time decoding it must equal: the input's
// bytes in pieces and with a number of units per call that the input
// chooses, plain and with XML's line ends and forbidden characters (there
// the units must be the byte-at-a-time ones, CR LF and lone CRs made LF, up
// to the first character XML forbids).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/StanzaReaderRun.h"

namespace {

std::u16string OneByOne(const uint8_t* data, size_t size, bool xml) {
    Utf8Accumulator accumulator;
    std::u16string out;
    bool stopped = false;
    bool afterCr = false;
    for (size_t i = 0; i < size && !stopped; ++i) {
        const uint8_t b = data[i];
        if (xml && b < 0x80) {
            if (b == '\r') {
                out += u'\n';
                afterCr = true;
                continue;
            }
            if (b == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
        }
        afterCr = false;
        accumulator.feed(b, [&](char16_t u) {
            if (xml && ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u >= 0xFFFE)) {
                stopped = true;
            }
            if (!stopped) {
                out += u;
            }
        });
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    const int piece = 1 + data[0] % 67;
    const int max = 1 + data[1] % 37;
    const uint8_t* text = data + 2;
    const size_t length = size - 2;
    for (bool xml : {false, true}) {
        fuzzrun::PieceStream source(text, length, piece);
        Utf8Decoder decoder(1 + (data[0] ^ data[1]) % 200);
        decoder.Attach(&source);
        std::u16string out;
        char16_t units[64];
        int n;
        while ((n = decoder.Read(units, 0, max, xml)) > 0) {
            if (n > max) {
                std::abort();
            }
            out.append(units, static_cast<size_t>(n));
        }
        if (out != OneByOne(text, length, xml)) {
            std::abort();
        }
    }
    return 0;
}
