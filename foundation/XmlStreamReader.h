#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Utf8Decoder.h"
#include "foundation/XmlView.h"

// Cuts an XMPP stream into complete top-level elements. The first element
// of a stream is its header (any XML declaration with the opening
// "stream:stream" tag); later ones are stanzas. After a stream restart (TLS,
// SASL success, compression) the new header arrives as one more element.
//
// Nothing is expanded or resolved: the views hold the text as it came, with
// line ends made LF as XML does, and entities and character references are
// decoded only by the view's accessors; a reference that is not one of the
// five named entities or a character XML allows ends the stream, and so does
// a character XML allows nowhere (a C0 control but tab, line feed and carriage
// return, U+FFFE, U+FFFF) however it came, and a stream header where none was
// asked for. XMPP streams carry no comments,
// CDATA sections, document type declarations or processing instructions (only the XML declaration
// before a stream header): one of them ends the stream, since a reader that passed over them could
// be made to cut stanzas where the sender did not. One element may not exceed the size limit; a
// larger one ends the stream, so a peer cannot make us hold an unbounded amount of text.
//
// Every unit is looked at once, however the element arrives: the scan of an
// incomplete element goes on after the next read where it stopped.
class XmlStreamReader {
  public:
    static constexpr int kDefaultMaxStanzaUnits = 4 * 1024 * 1024;

    explicit XmlStreamReader(int capacity, int maxStanzaUnits = kDefaultMaxStanzaUnits);

    // Reads from decoder (not owned) from now on, with an empty buffer.
    void Attach(Utf8Decoder* decoder);
    // A stream header may come as the next element: the first one after
    // Attach, or the one after a stream restart that we asked for. A header
    // anywhere else is not well-formed.
    void ExpectHeader() { headerAllowed_ = true; }
    // True after the end of the stream: the source ended or failed, the
    // stream's end tag came, or the stream broke a rule (StreamError).
    bool IsClosed() const { return closed_; }
    // True when the stream was closed for an element over the size limit.
    bool IsTooLarge() const { return fault_ == Fault::kTooLarge; }
    // The stream error condition that the closing calls for, to be sent to
    // the peer before the stream ends: "policy-violation" for an element over
    // the size limit, "restricted-xml" for markup XMPP does not allow,
    // "not-well-formed" for a malformed or undeclared reference, a character
    // XML forbids, a stream header not asked for or an XML declaration
    // anywhere but before a stream header; null when the stream
    // ended without a fault of the peer.
    const char* StreamError() const;
    // True and a view on the next complete top-level element (with any
    // blanks that preceded it), valid until the next call; false once the
    // stream is closed.
    bool NextStanza(XmlView& out);
    int Capacity() const { return capacity_; }

  private:
    enum class Fault : uint8_t { kNone, kTooLarge, kRestricted, kNotWellFormed };
    // Where the scan of the element at start_ stands.
    enum class Step : uint8_t {
        kLead,         // before the element's '<' (blanks between stanzas)
        kLeadMarkup,   // just after that '<'
        kDeclaration,  // inside the XML declaration before a stream header
        kName,         // the element's own name
        kTag,          // inside a start tag, after its name
        kQuoted,       // inside a quoted run of a start tag
        kContent,      // between the tags inside the element
        kMarkup,       // just after a '<' inside the element
        kInnerName,    // the name of a start tag inside the element
        kEndName,      // the name of an end tag inside the element
        kEndTail,      // the rest of the element's own end tag
    };

    // Scans the element at start_ on from where the last call stopped: the
    // number of units from start_ to its end, or one of the results below.
    int ScanElement();
    void ResetScan();
    bool MakeRoom();

    Utf8Decoder* decoder_ = nullptr;
    std::unique_ptr<char16_t[]> units_;
    int capacity_;
    int maxUnits_;
    int start_ = 0;   // first unconsumed unit
    int length_ = 0;  // unconsumed units
    bool closed_ = true;
    Fault fault_ = Fault::kNone;

    // The scan of the element at start_; offsets count from start_, so they
    // hold while the buffer moves or grows.
    Step step_ = Step::kLead;
    int scanned_ = 0;            // units looked at
    int nameStart_ = 0;          // the element's own name
    int nameLength_ = 0;         //
    int innerName_ = 0;          // the name of the tag inside the element being read
    int depth_ = 0;              // elements of the element's own name open inside it
    char16_t quote_ = 0;         // the quote that ends the quoted run
    bool ownTag_ = false;        // the start tag being read is the element's own
    bool innerSame_ = false;     // the inner start tag being read has the element's name
    bool declared_ = false;      // an XML declaration came before the element's name
    bool headerAllowed_ = true;  // the next element may be a stream header
};
