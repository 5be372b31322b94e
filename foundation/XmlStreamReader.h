#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Utf8Decoder.h"
#include "foundation/XmlView.h"

// Cuts an XMPP stream into complete top-level elements. The first element
// of a stream is its header (any XML declaration with the opening
// "stream:stream" tag); later ones are stanzas. After a stream restart (TLS,
// SASL success, compression) the new header arrives as one more element.
//
// Nothing is expanded or resolved: the views hold the text as it came, with
// line ends made LF as XML does, and entities and character references are
// decoded only by the view's accessors. The stream is held to XML 1.0 as a
// whole: bytes that are not well-formed UTF-8, a character XML allows nowhere,
// a reference that is not one of the five named entities or a character XML
// allows, tags that do not nest, a tag of a shape XML does not know (an
// unquoted value, a '<' in a value, attributes without a blank between them,
// a name starting with a digit, one attribute twice), "]]>" in text, text
// between stanzas, a malformed comment or processing instruction, an XML
// declaration that is malformed or not where a stream starts (after a
// byte-order mark at most), a namespace fault (a prefix unbound, undeclared
// or reserved, a name of two colons, one attribute under two prefixes of one
// namespace), and a stream header where none was asked for end the stream
// as not well-formed, after the elements complete before the fault. A reader
// that repaired or guessed would let one party's bytes become another
// party's stanza, and lose the stanzas after a broken one. XMPP streams
// carry no comments, document type declarations or processing instructions
// (only the XML declaration before a stream header): a well-formed one ends
// the stream as restricted. A CDATA section is character data, read as text
// by the views.
//
// One element may not exceed the size limit; a larger one is passed over
// (TakeSkipped() counts them) with the same checks, its units given up as they
// are scanned, so a peer cannot make us hold an unbounded amount of text and
// the stanzas after it still come. Only an element whose open tags' names,
// one tag's attribute names, or one namespace's name, reach the limit
// themselves ends the stream.
//
// Every unit is looked at once, however the element arrives: the scan of an
// incomplete element goes on after the next read where it stopped.
//
// Names are read with their namespaces: a prefix must be bound where it is
// used, and the views it gives read their names in the namespaces of the
// stream header (and of BindPrefix).
class XmlStreamReader : public XmlScope {
  public:
    static constexpr int kDefaultMaxStanzaUnits = 4 * 1024 * 1024;

    explicit XmlStreamReader(int capacity, int maxStanzaUnits = kDefaultMaxStanzaUnits);

    // Reads from decoder (not owned) from now on, with an empty buffer.
    void Attach(Utf8Decoder* decoder);
    // A stream header may come as the next element: the first one after
    // Attach, or the one after a stream restart that we asked for. A header
    // anywhere else is not well-formed.
    void ExpectHeader() { headerAllowed_ = true; }
    // Binds a prefix around the stream, as an enclosing element would (the
    // body of HTTP binding), until the next Attach.
    void BindPrefix(std::u16string_view prefix, std::u16string_view name);
    // True after the end of the stream: the source ended or failed, the
    // stream's end tag came, or the stream broke a rule (StreamError).
    bool IsClosed() const { return closed_; }
    // True when the stream was closed for an element that could not be
    // passed over within the size limit.
    bool IsTooLarge() const { return fault_ == Fault::kTooLarge; }
    // The elements over the size limit passed over since the last call (or
    // Attach).
    int TakeSkipped() {
        const int n = skipped_;
        skipped_ = 0;
        return n;
    }
    // The "from" of the last element passed over, when its start tag could
    // be read before its units were given up and the address is no longer
    // than kMaxSenderUnits; else empty.
    const String& LastSkippedFrom() const { return skippedFrom_; }
    static constexpr int kMaxSenderUnits = 3071;
    // The stream error condition that the closing calls for, to be sent to
    // the peer before the stream ends: "policy-violation" for an element that
    // could not be passed over, "restricted-xml" for markup XMPP does not
    // allow, "not-well-formed" for a stream that is not well-formed XML (see
    // above), "unsupported-encoding" for an XML declaration that names an
    // encoding other than UTF-8 (RFC 6120 11.6); null when the stream ended
    // without a fault of the peer.
    const char* StreamError() const;
    // True and a view on the next complete top-level element within the
    // size limit (with any blanks that preceded it), valid until the next
    // call; false once the stream is closed.
    bool NextStanza(XmlView& out);
    int Capacity() const { return capacity_; }
    // The namespaces around the stanzas: those bound by BindPrefix and by
    // the last stream header.
    bool Bound(std::u16string_view prefix, std::u16string_view* name) const override;

  private:
    // Names one after another: those of the open elements, or the attribute
    // names of one start tag.
    struct NameList {
        std::unique_ptr<char16_t[]> units;
        int size = 0;
        int capacity = 0;
        std::vector<int> ends;  // where each name ends in units

        // Adds t[0, length); false when the names would pass limit units.
        bool Add(const char16_t* t, int length, int limit);
        // Room for length more units; false past limit.
        bool Grow(int length, int limit);
        void Clear() {
            size = 0;
            ends.clear();
        }
        void Pop() {
            ends.pop_back();
            size = ends.empty() ? 0 : ends.back();
        }
        // Whether the last name is t[0, length).
        bool LastIs(const char16_t* t, int length) const;
        // The length of the last name when t[0, room) starts with it and
        // holds a unit after it that no name has; else 0.
        int LastAhead(const char16_t* t, int room) const;
        bool HasDuplicate() const;
    };

    enum class Fault : uint8_t {
        kNone,
        kTooLarge,
        kRestricted,
        kNotWellFormed,
        kUnsupportedEncoding
    };
    // Where the scan of the element at start_ stands.
    enum class Step : uint8_t {
        kLead,           // before the element's '<' (blanks between stanzas)
        kPiTarget,       // the target of a processing instruction (or "xml")
        kPiData,         // the rest of a processing instruction
        kDeclaration,    // inside the XML declaration before a stream header
        kName,           // the name of a start tag
        kAfterName,      // after a start tag's name or an attribute's value
        kTagBlank,       // after a blank inside a start tag
        kSlash,          // after the '/' of an empty-element tag
        kAttributeName,  // an attribute's name
        kEquals,         // between an attribute's name and its '='
        kValueStart,     // between the '=' and the value's quote
        kQuoted,         // inside an attribute's value
        kContent,        // between the tags inside the element
        kMarkup,         // just after a '<' (between stanzas too)
        kBang,           // just after "<!"
        kCommentOpen,    // after "<!-"
        kComment,        // inside a comment
        kReference,      // the digits of a long character reference
        kCdataOpen,      // inside "<![CDATA["
        kCdata,          // inside a CDATA section
        kEndName,        // the name of an end tag
        kEndTail,        // the rest of an end tag
    };

    // Scans the element at start_ on from where the last call stopped: the
    // number of units from start_ to its end, or one of the results below.
    int ScanElement();
    // At the '>' of a start tag at t[i - 1]: the result for ScanElement, or 0
    // when the element goes on.
    int EndStartTag(int i, bool empty);
    [[gnu::noinline]] int ScanRare(const char16_t* t, int n, int from, int* next);
    int ScanRareAt(const char16_t* t, int n, int& i);
    // At the '&' of a character reference too long for the quick look: its
    // digits are read by a step of their own from the position returned.
    [[gnu::noinline]] int StartLongReference(const char16_t* t, int at);
    void ResetScan();
    bool Declare(const char16_t* value, int length);
    bool PrefixesBound() const;
    // The namespace bound to prefix where the scan stands; false when none.
    bool Resolve(std::u16string_view prefix, std::u16string_view* name) const;
    // Keeps the first count bindings.
    void PopBindings(int count);
    // After an element's end: its own bindings go.
    void CloseScope() {
        if (static_cast<int>(bindings_.size()) > streamBindings_ &&
            bindings_.back().depth > static_cast<int>(open_.ends.size())) {
            PopDeclared();
        }
    }
    void PopDeclared();
    bool MakeRoom();
    // Rare (after an element of many times the first size): kept out of the
    // scanning loop's way.
    [[gnu::noinline, gnu::cold]] void GiveBackGrownBuffer();
    static constexpr int kKeptGrowth = 16;
    // Notes the sender of the element over the limit whose scanned units
    // are those from start.
    void NoteSkippedFrom(int start, int length);
    // Gives up the scanned units of an element over the limit; false when
    // nothing can go.
    bool DropScanned();

    Utf8Decoder* decoder_ = nullptr;
    std::unique_ptr<char16_t[]> units_;
    int capacity_;
    int baseCapacity_;  // the size it goes back to once a large element is read
    int maxUnits_;
    int start_ = 0;   // first unconsumed unit
    int length_ = 0;  // unconsumed units
    bool closed_ = true;
    Fault fault_ = Fault::kNone;
    int skipped_ = 0;
    String skippedFrom_;

    // The scan of the element at start_; offsets count from start_, so they
    // hold while the buffer moves or grows.
    Step step_ = Step::kLead;
    int scanned_ = 0;                     // units looked at
    int token_ = 0;                       // where the name being read starts
    int cdataOpen_ = 0;                   // units of "[CDATA[" seen
    char16_t quote_ = 0;                  // the quote that ends the value
    uint32_t referenceValue_ = 0;         // of the long reference being read
    bool referenceHex_ = false;           // its digits are hexadecimal
    Step referenceReturn_ = Step::kLead;  // where the scan goes on after it
    bool declared_ = false;               // an XML declaration came before the element's name
    bool headerAllowed_ = true;           // the next element may be a stream header
    bool skipping_ = false;               // the element is over the limit: passed over
    NameList open_;                       // the names of the open elements
    NameList attributes_;                 // the attribute names of the start tag being read
    int elementPrefix_ = 0;               // the length of the prefix of the tag's name
    int prefixedAttributes_ = 0;          // the tag's attributes with a prefix, declarations aside
    bool longTarget_ = false;             // part of the instruction's target was given up
    bool valueReference_ = false;         // the value being read holds a reference
    bool declaring_ = false;              // the attribute being read declares a namespace
    std::u16string valueAside_;           // the units of its value given up while it is read

    // The namespaces in scope: those bound around the stream, the stream
    // header's, then those of the open elements, innermost last.
    // Each is a prefix (empty for the default namespace) and its name, one
    // after the other in bindingText_ from at.
    struct Binding {
        int at;
        int prefixLength;
        int nameLength;
        int depth;  // the open elements when it was declared; 0 around the stream
    };
    std::vector<Binding> bindings_;
    std::u16string bindingText_;
    int outerBindings_ = 0;   // those bound by BindPrefix
    int streamBindings_ = 0;  // those and the stream header's
};
