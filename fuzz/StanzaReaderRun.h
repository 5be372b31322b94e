#pragma once
// What the stanza reader's two fuzz targets share: the input handed to a
// Utf8Decoder and an XmlStreamReader in pieces of a chosen size, every
// stanza read through its view, and the reader's promises checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/XmlStreamReader.h"

namespace fuzzrun {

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

// Reads text in pieces of piece bytes through a decoder of decoderCapacity
// bytes and a reader whose elements may hold maxStanzaUnits units; aborts
// when a view lies outside the reader's buffer or the reader ends in a state
// it must not.
inline void ReadStanzas(const uint8_t* text, size_t length, int piece, int decoderCapacity,
                        int maxStanzaUnits) {
    PieceStream source(text, length, piece);
    Utf8Decoder decoder(decoderCapacity);
    decoder.Attach(&source);
    XmlStreamReader reader(16, maxStanzaUnits);
    reader.Attach(&decoder);

    XmlView stanza;
    while (reader.NextStanza(stanza)) {
        if (stanza.Start() < 0 || stanza.End() <= stanza.Start() ||
            stanza.End() > reader.Capacity()) {
            std::abort();
        }
        // A session asks for a new stream header after SASL success.
        if (stanza.Name() == String("success")) {
            reader.ExpectHeader();
        }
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
}

}  // namespace fuzzrun
