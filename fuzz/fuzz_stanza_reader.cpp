// links: foundation
// Utf8Decoder and XmlStreamReader over an arbitrary byte stream handed out
// in pieces whose sizes the input chooses; every stanza is read through its
// view. A small size limit keeps the limit's path in reach.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) {
        return 0;
    }
    int piece = 1 + data[0] % 97;
    int decoderCapacity = 1 + data[1] % 64;
    PieceStream source(data + 2, size - 2, piece);
    Utf8Decoder decoder(decoderCapacity);
    decoder.Attach(&source);
    XmlStreamReader reader(16, 2048);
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
    if (!reader.IsClosed()) {
        std::abort();
    }
    return 0;
}
