// links: foundation
// Utf8Decoder against what it must give: the input's bytes in pieces and
// with a number of units per call that the input chooses. Plain, the units
// must be those of the lenient byte-at-a-time decoding the files rely on; as
// an XML stream, those of a decoder written from RFC 3629's table with XML's
// line ends and forbidden characters (tests/foundation/Utf8Reference.h), up
// to the first fault, and the decoder must say it stopped there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/StanzaReaderRun.h"
#include "tests/foundation/Utf8Reference.h"

namespace {

std::u16string OneByOne(const uint8_t* data, size_t size) {
    Utf8Accumulator accumulator;
    std::u16string out;
    for (size_t i = 0; i < size; ++i) {
        accumulator.feed(data[i], [&](char16_t u) { out += u; });
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    const int piece = 1 + data[0] % 67;
    // Mostly a few units per call; now and then a call with room for
    // hundreds, where the decoder's loop goes far from the ends.
    const int max = data[1] < 200 ? 1 + data[1] % 37 : 1 + data[1];
    const uint8_t* text = data + 2;
    const size_t length = size - 2;
    for (bool xml : {false, true}) {
        fuzzrun::PieceStream source(text, length, piece);
        Utf8Decoder decoder(1 + (data[0] ^ data[1]) % 200);
        decoder.Attach(&source);
        std::u16string out;
        char16_t units[256];
        int n;
        while ((n = decoder.Read(units, 0, max, xml)) > 0) {
            if (n > max) {
                std::abort();
            }
            out.append(units, static_cast<size_t>(n));
        }
        bool stopped = false;
        const std::u16string expected =
            xml ? ReferenceXmlDecode(std::string(reinterpret_cast<const char*>(text), length),
                                     &stopped)
                : OneByOne(text, length);
        if (out != expected || decoder.ForbiddenAhead() != stopped) {
            std::abort();
        }
    }
    return 0;
}
