// links: foundation
// The stanza reader over texts far larger than any input: the input is a
// recipe for up to 1 MiB of text (long values, long runs of nested tags of
// one name, long bodies), read in large pieces with the reader's full size
// limit. Each input costs about a thousand times a small one's, so the small
// shapes have a target of their own (fuzz_stanza_reader).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/StanzaReaderRun.h"

namespace {

constexpr size_t kLargest = 1u << 20;

// The text of a recipe: byte 0x00 followed by a count c and a length n
// repeats the last n + 1 bytes made so far (c + 1) * 64 times; any other
// byte stands for itself.
std::string Expand(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && out.size() < kLargest; ++i) {
        if (data[i] != 0 || i + 2 >= size) {
            out += static_cast<char>(data[i]);
            continue;
        }
        size_t times = (data[i + 1] + 1u) * 64u;
        size_t length = std::min<size_t>(data[i + 2] + 1u, out.size());
        i += 2;
        std::string run = out.substr(out.size() - length);
        for (size_t k = 0; k < times && out.size() < kLargest && !run.empty(); ++k) {
            out += run;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    const std::string text = Expand(data + 2, size - 2);
    fuzzrun::ReadStanzas(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         1 + data[0] * 64, 4096, static_cast<int>(kLargest));
    return 0;
}
