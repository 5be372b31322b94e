// links: foundation
// Utf8Decoder and XmlStreamReader over an arbitrary byte stream handed out
// in pieces whose sizes the input chooses; every stanza is read through its
// view. A small size limit keeps the limit's path in reach. In the large
// case (top bit of the second byte) the input is a recipe for up to 1 MiB of
// text, so that stanzas far larger than any input (long values, long runs of
// nested tags of one name) reach the reader too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/XmlStreamReader.h"

namespace {

class PieceStream : public InputStream {
  public:
    PieceStream(const uint8_t* data, size_t size, int piece)
        : data_(data), size_(size), piece_(piece) {}
    int Read(uint8_t* buffer, int offset, int count) override {
        size_t n =
            std::min({static_cast<size_t>(count), static_cast<size_t>(piece_), size_ - position_});
        std::memcpy(buffer + offset, data_ + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    int piece_;
    size_t position_ = 0;
};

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
    const bool large = (data[1] & 0x80) != 0;
    int piece = large ? 1 + data[0] * 64 : 1 + data[0] % 97;
    int decoderCapacity = large ? 4096 : 1 + data[1] % 64;
    std::string expanded;
    const uint8_t* text = data + 2;
    size_t length = size - 2;
    if (large) {
        expanded = Expand(text, length);
        text = reinterpret_cast<const uint8_t*>(expanded.data());
        length = expanded.size();
    }
    PieceStream source(text, length, piece);
    Utf8Decoder decoder(decoderCapacity);
    decoder.Attach(&source);
    XmlStreamReader reader(16, large ? static_cast<int>(kLargest) : 2048);
    reader.Attach(&decoder);

    XmlView stanza;
    while (reader.NextStanza(stanza)) {
        if (stanza.Start() < 0 || stanza.End() <= stanza.Start() ||
            stanza.End() > reader.Capacity()) {
            std::abort();
        }
        stanza.Name();
        stanza.Attribute("id");
        stanza.Text();
        stanza.Child("body").Text();
        XmlView child;
        for (int i = 0; i < 50 && stanza.NextChild(child); ++i) {
            child.Name();
            child.Attribute("xmlns");
        }
    }
    if (!reader.IsClosed() || (reader.IsTooLarge() && reader.StreamError() == nullptr)) {
        std::abort();
    }
    return 0;
}
