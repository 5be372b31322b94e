#pragma once

#include <memory>

#include "foundation/Utf8Decoder.h"
#include "foundation/XmlView.h"

// Cuts an XMPP stream into complete top-level elements. The first element
// of a stream is its header (any XML declaration with the opening
// "stream:stream" tag); later ones are stanzas. After a stream restart (TLS,
// SASL success, compression) the new header arrives as one more element.
//
// Nothing is expanded or resolved: the views hold the text as it came, and
// only the five named entities are ever decoded, by the view's accessors. One
// element may not exceed the size limit; a larger one ends the stream, so a
// peer cannot make us hold an unbounded amount of text.
class XmlStreamReader {
  public:
    static constexpr int kDefaultMaxStanzaUnits = 4 * 1024 * 1024;

    explicit XmlStreamReader(int capacity, int maxStanzaUnits = kDefaultMaxStanzaUnits);

    // Reads from decoder (not owned) from now on, with an empty buffer.
    void Attach(Utf8Decoder* decoder);
    // True after the end of the stream: the source ended or failed, the
    // stream's end tag came, or an element grew past the size limit.
    bool IsClosed() const { return closed_; }
    // True when the stream was closed for an element over the size limit.
    bool IsTooLarge() const { return tooLarge_; }
    // True and a view on the next complete top-level element (with any
    // blanks that preceded it), valid until the next call; false once the
    // stream is closed.
    bool NextStanza(XmlView& out);
    int Capacity() const { return capacity_; }

  private:
    bool MakeRoom();

    Utf8Decoder* decoder_ = nullptr;
    std::unique_ptr<char16_t[]> units_;
    int capacity_;
    int maxUnits_;
    int start_ = 0;   // first unconsumed unit
    int length_ = 0;  // unconsumed units
    XmlView view_;    // over the unconsumed units
    bool closed_ = true;
    bool tooLarge_ = false;
};
