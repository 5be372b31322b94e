#include "foundation/XmlStreamReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Results of ScanElement besides an element's length.
constexpr int kIncomplete = -1;
constexpr int kTopLevelEndTag = -2;
constexpr int kRestrictedMarkup = -3;
constexpr int kNotWellFormed = -4;
constexpr int kNamesTooLong = -5;

// The position of the first u in t[from, end), or end.
int Find(const char16_t* t, int from, int end, char16_t u) {
    const char16_t* found =
        std::char_traits<char16_t>::find(t + from, static_cast<size_t>(end - from), u);
    return found == nullptr ? end : static_cast<int>(found - t);
}

// XML's blanks; a CR has become LF before the reader sees it.
bool IsBlank(char16_t u) {
    return u == u' ' || u == u'\n' || u == u'\t' || u == u'\r';
}

// Which ASCII units belong to names (xmlscan::IsNameUnit) and which may
// start one, looked up rather than compared: tags are most of what a stanza
// dense in them holds.
struct NameUnits {
    bool is[128] = {};
    bool starts[128] = {};
    constexpr NameUnits() {
        for (char16_t u = 0; u < 128; ++u) {
            is[u] = xmlscan::IsNameUnit(u);
            starts[u] = is[u] && !(u >= u'0' && u <= u'9') && u != u'-' && u != u'.';
        }
    }
};
constexpr NameUnits kNameUnits;

// Eight units side by side, compared at once.
using Units8 = uint16_t __attribute__((vector_size(16)));

Units8 Each(char16_t u) {
    const auto v = static_cast<uint16_t>(u);
    return Units8{v, v, v, v, v, v, v, v};
}

// The position of the first a, b or c in t[from, end), or end. Text and
// values are most of a stream's units: they are passed eight at a time.
int FindStop(const char16_t* t, int from, int end, char16_t a, char16_t b, char16_t c) {
    const Units8 va = Each(a);
    const Units8 vb = Each(b);
    const Units8 vc = Each(c);
    for (; from + 8 <= end; from += 8) {
        Units8 v;
        std::memcpy(&v, t + from, sizeof v);
        const auto hit = (v == va) | (v == vb) | (v == vc);
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            break;
        }
    }
    while (from < end && t[from] != a && t[from] != b && t[from] != c) {
        ++from;
    }
    return from;
}

// The length of the reference whose '&' is at t[at]: one of the five named
// entities or a character reference to a character XML allows. 0 when
// there is none there (XMPP declares no other entities), as soon as a unit
// shows it; kIncomplete when the units end before it does. References longer
// than kLongest units (leading zeros without end) count as malformed, so that
// an unfinished one is never scanned again and again while it grows.
int ReferenceLength(const char16_t* t, int at, int n) {
    constexpr int kLongest = 32;
    const int stop = std::min(n, at + kLongest);
    int i = at + 1;
    const bool character = i < stop && t[i] == u'#';
    const bool hex = character && i + 1 < stop && t[i + 1] == u'x';
    i += character ? (hex ? 2 : 1) : 0;
    const int first = i;
    for (; i < stop && t[i] != u';'; ++i) {
        const char16_t u = t[i];
        const bool digit = u >= u'0' && u <= u'9';
        const bool fits =
            character ? digit || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
                      : u < 128 && (i == first ? kNameUnits.starts[u] : kNameUnits.is[u]);
        if (!fits) {
            return 0;
        }
    }
    if (i == stop) {
        return stop == n && n - at < kLongest ? kIncomplete : 0;
    }
    const int semicolon = i;
    if (semicolon == first) {
        return 0;
    }
    const int length = semicolon + 1 - at;
    if (character) {
        uint32_t value = 0;
        int end = 0;
        return xmlscan::CharacterReference(t, at, semicolon + 1, &value, &end) ? length : 0;
    }
    static constexpr const char16_t* kNamed[] = {u"lt", u"gt", u"amp", u"apos", u"quot"};
    for (const char16_t* name : kNamed) {
        int k = 0;
        while (name[k] != 0 && at + 1 + k < semicolon && t[at + 1 + k] == name[k]) {
            ++k;
        }
        if (name[k] == 0 && at + 1 + k == semicolon) {
            return length;
        }
    }
    return 0;
}

// Past the name units from `from` on in t[from, end).
int SkipName(const char16_t* t, int from, int end) {
    while (from < end && t[from] < 128 && kNameUnits.is[t[from]]) {
        ++from;
    }
    return from;
}

// Names are short: a plain loop beats a call to a library compare.
bool Equals(const char16_t* a, int length, const char16_t* b, int bLength) {
    if (length != bLength) {
        return false;
    }
    for (int i = 0; i < length; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

constexpr char16_t kStreamHeader[] = u"stream:stream";
constexpr int kStreamHeaderLength = 13;

}  // namespace

// A name is added once per tag or attribute: inline but for the growth.
inline bool XmlStreamReader::NameList::Add(const char16_t* t, int length, int limit) {
    if (size + length > std::min(capacity, limit) && !Grow(length, limit)) {
        return false;
    }
    // Names are short and hold no NUL: the test keeps the compiler from
    // making this loop a call to a library copy, which costs more than the
    // copy.
    char16_t* to = units.get() + size;
    for (int k = 0; k < length && t[k] != 0; ++k) {
        to[k] = t[k];
    }
    size += length;
    ends.push_back(size);
    return true;
}

bool XmlStreamReader::NameList::Grow(int length, int limit) {
    if (size + length > limit) {
        return false;
    }
    if (size + length > capacity) {
        capacity = std::max(64, 2 * (size + length));
        std::unique_ptr<char16_t[]> grown(new char16_t[static_cast<size_t>(capacity)]);
        std::copy(units.get(), units.get() + size, grown.get());
        units = std::move(grown);
    }
    return true;
}

bool XmlStreamReader::NameList::LastIs(const char16_t* t, int length) const {
    const int from = ends.size() > 1 ? ends[ends.size() - 2] : 0;
    return Equals(t, length, units.get() + from, ends.back() - from);
}

// A tag of many attributes is sorted rather than compared pair by pair.
bool XmlStreamReader::NameList::HasDuplicate() const {
    const size_t count = ends.size();
    auto name = [&](size_t k) {
        const int from = k == 0 ? 0 : ends[k - 1];
        return std::u16string_view(units.get() + from, static_cast<size_t>(ends[k] - from));
    };
    if (count <= 16) {
        for (size_t k = 1; k < count; ++k) {
            for (size_t j = 0; j < k; ++j) {
                if (name(j) == name(k)) {
                    return true;
                }
            }
        }
        return false;
    }
    std::vector<std::u16string_view> sorted;
    sorted.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        sorted.push_back(name(k));
    }
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

XmlStreamReader::XmlStreamReader(int capacity, int maxStanzaUnits)
    : units_(new char16_t[static_cast<size_t>(std::max(capacity, 16))]),
      capacity_(std::max(capacity, 16)),
      maxUnits_(maxStanzaUnits) {}

void XmlStreamReader::Attach(Utf8Decoder* decoder) {
    decoder_ = decoder;
    start_ = 0;
    length_ = 0;
    closed_ = false;
    fault_ = Fault::kNone;
    skipped_ = 0;
    skippedFrom_ = String();
    headerAllowed_ = true;
    ResetScan();
}

const char* XmlStreamReader::StreamError() const {
    switch (fault_) {
        case Fault::kTooLarge:
            return "policy-violation";
        case Fault::kRestricted:
            return "restricted-xml";
        case Fault::kNotWellFormed:
            return "not-well-formed";
        case Fault::kNone:
            break;
    }
    return nullptr;
}

bool XmlStreamReader::NextStanza(XmlView& out) {
    out = XmlView();
    if (decoder_ == nullptr || closed_) {
        return false;
    }
    for (;;) {
        int e = ScanElement();
        if (e >= 0) {
            headerAllowed_ = false;
            // The buffer holds one unit more than the limit (see MakeRoom).
            if (!skipping_ && e > maxUnits_) {
                skipping_ = true;
                NoteSkippedFrom(start_, e);
            }
            if (skipping_) {
                ++skipped_;
            } else {
                out.Init(units_.get(), start_, e);
            }
            start_ += e;
            length_ -= e;
            const bool skipped = skipping_;
            ResetScan();
            if (skipped) {
                continue;
            }
            return true;
        }
        if (e == kRestrictedMarkup) {
            fault_ = Fault::kRestricted;
        } else if (e == kNotWellFormed) {
            fault_ = Fault::kNotWellFormed;
        } else if (e == kNamesTooLong) {
            fault_ = Fault::kTooLarge;
        }
        if (e != kIncomplete || !MakeRoom()) {
            closed_ = true;
            return false;
        }
        // XML turns CR LF and a lone CR into LF before anything else reads
        // the text; the decoder does it as it decodes.
        int got =
            decoder_->Read(units_.get(), start_ + length_, capacity_ - start_ - length_, true);
        if (got <= 0) {
            // The decoder stops before a character XML forbids or a byte
            // that is not well-formed UTF-8: the units before it are all
            // there is, and the element still open there is not well-formed.
            if (decoder_->ForbiddenAhead()) {
                fault_ = Fault::kNotWellFormed;
            }
            closed_ = true;
            return false;
        }
        length_ += got;
    }
}

void XmlStreamReader::ResetScan() {
    step_ = Step::kLead;
    scanned_ = 0;
    declared_ = false;
    skipping_ = false;
    open_.Clear();
}

// A complete element is an empty-element tag, a start tag with its matching
// end tag, or the stream's opening tag on its own.
int XmlStreamReader::ScanElement() {
    const char16_t* t = units_.get() + start_;
    const int n = length_;
    int i = scanned_;
    // At a '&' in text or a value: 0 past a well-formed reference, else
    // what the scan returns.
    auto passReference = [&] {
        int length = ReferenceLength(t, i, n);
        if (length == kIncomplete) {
            scanned_ = i;  // looked at again when more has come
            return kIncomplete;
        }
        i += length;
        return length > 0 ? 0 : kNotWellFormed;
    };
    // At the first unit of a name: what the scan returns when no name may
    // start with it, else 0 with the name's start noted. Names outside ASCII
    // are XML, but no XMPP name needs them.
    auto startName = [&](char16_t c, Step next) {
        if (c >= 128) {
            return kRestrictedMarkup;
        }
        if (!kNameUnits.starts[c]) {
            return kNotWellFormed;
        }
        token_ = i;
        step_ = next;
        return 0;
    };
    // After blanks: false at the end of the units.
    auto skipBlanks = [&] {
        while (i < n && IsBlank(t[i])) {
            ++i;
        }
        return i < n;
    };
    while (i < n) {
        char16_t c = t[i];
        switch (step_) {
            case Step::kLead:
                if (!skipBlanks()) {
                    break;
                }
                if (t[i] != u'<') {
                    return kNotWellFormed;  // text between stanzas
                }
                ++i;
                step_ = Step::kLeadMarkup;
                break;
            case Step::kLeadMarkup:
                if (c == u'/') {
                    token_ = ++i;
                    step_ = Step::kEndName;
                    break;
                }
                if (c == u'!') {
                    // A CDATA section here would be text between stanzas.
                    if (i + 1 == n) {
                        scanned_ = i;
                        return kIncomplete;
                    }
                    return t[i + 1] == u'[' ? kNotWellFormed : kRestrictedMarkup;
                }
                if (c == u'?') {
                    // Only the XML declaration ("<?xml" and a blank or '?'),
                    // once, before a stream header; anything else is
                    // restricted as soon as a unit differs.
                    if (declared_) {
                        return kNotWellFormed;
                    }
                    for (int k = 1; k <= 4; ++k) {
                        if (i + k == n) {
                            scanned_ = i;
                            return kIncomplete;
                        }
                        const char16_t u = t[i + k];
                        if (k < 4 ? u != u"xml"[k - 1] : !(IsBlank(u) || u == u'?')) {
                            return kRestrictedMarkup;
                        }
                    }
                    if (!headerAllowed_) {
                        return kNotWellFormed;
                    }
                    i += 4;
                    declared_ = true;
                    step_ = Step::kDeclaration;
                    break;
                }
                if (int fault = startName(c, Step::kName)) {
                    return fault;
                }
                break;
            case Step::kDeclaration:
                i = Find(t, i, n, u'>');
                if (i < n) {
                    if (t[i - 1] == u'?') {
                        step_ = Step::kLead;
                    }
                    ++i;
                }
                break;
            // A start tag's steps, in the order a tag goes through them, fall
            // through to the next while units last: one dispatch per
            // attribute.
            case Step::kName: {
                i = SkipName(t, i, n);
                if (i == n) {
                    break;
                }
                if (t[i] >= 128) {
                    return kRestrictedMarkup;
                }
                const int length = i - token_;
                if (open_.ends.empty()) {
                    const bool header =
                        Equals(t + token_, length, kStreamHeader, kStreamHeaderLength);
                    if (header ? !headerAllowed_ : declared_) {
                        return kNotWellFormed;
                    }
                }
                if (!open_.Add(t + token_, length, maxUnits_)) {
                    return kNamesTooLong;
                }
                attributes_.Clear();
                step_ = Step::kAfterName;
                [[fallthrough]];
            }
            case Step::kAfterName:
                // A name or a value is followed by a blank or the tag's end:
                // a="1"b="2" is not XML.
                c = t[i++];
                if (c == u'>') {
                    if (int done = EndStartTag(i, false)) {
                        return done;
                    }
                    break;
                }
                if (c == u'/') {
                    step_ = Step::kSlash;
                    break;
                }
                if (!IsBlank(c)) {
                    return kNotWellFormed;
                }
                step_ = Step::kTagBlank;
                [[fallthrough]];
            case Step::kTagBlank:
                if (!skipBlanks()) {
                    break;
                }
                c = t[i];
                if (c == u'>') {
                    if (int done = EndStartTag(++i, false)) {
                        return done;
                    }
                    break;
                }
                if (c == u'/') {
                    ++i;
                    step_ = Step::kSlash;
                    break;
                }
                if (int fault = startName(c, Step::kAttributeName)) {
                    return fault;
                }
                [[fallthrough]];
            case Step::kAttributeName:
                i = SkipName(t, i, n);
                if (i == n) {
                    break;
                }
                if (t[i] >= 128) {
                    return kRestrictedMarkup;
                }
                if (!attributes_.Add(t + token_, i - token_, maxUnits_)) {
                    return kNamesTooLong;
                }
                step_ = Step::kEquals;
                [[fallthrough]];
            case Step::kEquals:
                if (!skipBlanks()) {
                    break;
                }
                if (t[i] != u'=') {
                    return kNotWellFormed;
                }
                ++i;
                step_ = Step::kValueStart;
                [[fallthrough]];
            case Step::kValueStart:
                if (!skipBlanks()) {
                    break;
                }
                quote_ = t[i];
                if (quote_ != u'"' && quote_ != u'\'') {
                    return kNotWellFormed;  // a value without quotes
                }
                ++i;
                step_ = Step::kQuoted;
                [[fallthrough]];
            case Step::kQuoted:
                i = FindStop(t, i, n, quote_, u'&', u'<');
                if (i == n) {
                    break;
                }
                if (t[i] == u'&') {
                    if (int stop = passReference(); stop != 0) {
                        return stop;
                    }
                } else if (t[i] == u'<') {
                    return kNotWellFormed;
                } else {
                    ++i;
                    step_ = Step::kAfterName;
                }
                break;
            case Step::kSlash:
                if (c != u'>') {
                    return kNotWellFormed;
                }
                if (int done = EndStartTag(++i, true)) {
                    return done;
                }
                break;
            case Step::kContent:
                i = FindStop(t, i, n, u'<', u'&', u'>');
                if (i == n) {
                    break;
                }
                c = t[i];
                if (c == u'&') {
                    if (int stop = passReference(); stop != 0) {
                        return stop;
                    }
                } else if (c == u'>') {
                    // Text may hold a '>', but not as the end of "]]>".
                    if (t[i - 1] == u']' && t[i - 2] == u']') {
                        return kNotWellFormed;
                    }
                    ++i;
                } else {
                    ++i;
                    step_ = Step::kMarkup;
                }
                break;
            case Step::kMarkup:
                if (c == u'/') {
                    token_ = ++i;
                    step_ = Step::kEndName;
                } else if (c == u'!') {
                    ++i;
                    step_ = Step::kBang;
                } else if (c == u'?') {
                    return kRestrictedMarkup;
                } else if (int fault = startName(c, Step::kName)) {
                    return fault;
                }
                break;
            case Step::kBang:
                // Only a CDATA section: a comment or a declaration is
                // restricted.
                if (c != u'[') {
                    return kRestrictedMarkup;
                }
                ++i;
                cdataOpen_ = 0;
                step_ = Step::kCdataOpen;
                break;
            case Step::kCdataOpen:
                if (c != u"CDATA["[cdataOpen_]) {
                    return kNotWellFormed;
                }
                ++i;
                if (++cdataOpen_ == 6) {
                    step_ = Step::kCdata;
                }
                break;
            case Step::kCdata:
                // Up to "]]>"; the opening "[" never counts toward it.
                for (i = Find(t, i, n, u'>'); i < n; i = Find(t, i, n, u'>')) {
                    ++i;
                    if (t[i - 2] == u']' && t[i - 3] == u']') {
                        step_ = Step::kContent;
                        break;
                    }
                }
                break;
            case Step::kEndName: {
                if (i == token_ && (c >= 128 || !kNameUnits.starts[c])) {
                    return kNotWellFormed;
                }
                i = SkipName(t, i, n);
                if (i == n) {
                    break;
                }
                // Outside any element only the stream's end tag.
                const int length = i - token_;
                if (open_.ends.empty()
                        ? !Equals(t + token_, length, kStreamHeader, kStreamHeaderLength)
                        : !open_.LastIs(t + token_, length)) {
                    return kNotWellFormed;
                }
                step_ = Step::kEndTail;
                break;
            }
            case Step::kEndTail:
                if (!skipBlanks()) {
                    break;
                }
                if (t[i] != u'>') {
                    return kNotWellFormed;
                }
                ++i;
                if (open_.ends.empty()) {
                    return kTopLevelEndTag;
                }
                open_.Pop();
                if (open_.ends.empty()) {
                    return i;
                }
                step_ = Step::kContent;
                break;
        }
    }
    scanned_ = i;
    return kIncomplete;
}

int XmlStreamReader::EndStartTag(int i, bool empty) {
    if (attributes_.HasDuplicate()) {
        return kNotWellFormed;
    }
    const bool header = open_.ends.size() == 1 && open_.LastIs(kStreamHeader, kStreamHeaderLength);
    step_ = Step::kContent;
    if (empty || header) {
        open_.Pop();
        if (open_.ends.empty()) {
            return i;
        }
    }
    return 0;
}

// Frees space after the unconsumed units: moves them to the front, grows
// the buffer when one incomplete element fills it, or gives up the scanned
// units of an element that has passed the size limit. False when that
// element's units cannot be given up. The buffer grows to one unit past the
// limit: a name of the limit's length is whole only with the unit after it.
bool XmlStreamReader::MakeRoom() {
    if (start_ > 0) {
        std::memmove(units_.get(), units_.get() + start_,
                     static_cast<size_t>(length_) * sizeof(char16_t));
        start_ = 0;
    } else if (length_ == capacity_) {
        if (capacity_ > maxUnits_) {
            if (!skipping_) {
                skipping_ = true;
                NoteSkippedFrom(0, scanned_);
            }
            if (!DropScanned()) {
                fault_ = Fault::kTooLarge;
                return false;
            }
            return true;
        }
        int grown = std::min(capacity_ * 2, std::max(maxUnits_ + 1, capacity_));
        std::unique_ptr<char16_t[]> units(new char16_t[static_cast<size_t>(grown)]);
        std::memcpy(units.get(), units_.get(), static_cast<size_t>(length_) * sizeof(char16_t));
        units_ = std::move(units);
        capacity_ = grown;
    }
    return true;
}

void XmlStreamReader::NoteSkippedFrom(int start, int length) {
    // What was scanned is well-formed: a start tag whole in it can be read.
    XmlView element;
    element.Init(units_.get(), start, length);
    skippedFrom_ = element.Attribute("from");
    if (skippedFrom_.length() > kMaxSenderUnits) {
        skippedFrom_ = String();
    }
}

bool XmlStreamReader::DropScanned() {
    // A name being read stays whole, and so do the two units before the scan
    // that the test for "]]>" looks back at.
    const bool inName =
        step_ == Step::kName || step_ == Step::kAttributeName || step_ == Step::kEndName;
    const int drop = std::min(scanned_ - 2, inName ? token_ : scanned_);
    if (drop <= 0) {
        return false;
    }
    std::memmove(units_.get(), units_.get() + drop,
                 static_cast<size_t>(length_ - drop) * sizeof(char16_t));
    length_ -= drop;
    scanned_ -= drop;
    token_ -= drop;
    return true;
}
