#include "foundation/XmlStreamReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Results of ScanElement besides an element's length.
constexpr int kIncomplete = -1;
constexpr int kTopLevelEndTag = -2;
constexpr int kRestrictedMarkup = -3;
constexpr int kNotWellFormed = -4;

// The position of the first u in t[from, end), or end.
int Find(const char16_t* t, int from, int end, char16_t u) {
    const char16_t* found =
        std::char_traits<char16_t>::find(t + from, static_cast<size_t>(end - from), u);
    return found == nullptr ? end : static_cast<int>(found - t);
}

// Which ASCII units belong to names (xmlscan::IsNameUnit), looked up rather
// than compared: tags are most of what a stanza dense in them holds.
struct NameUnits {
    bool is[128] = {};
    constexpr NameUnits() {
        for (char16_t u = 0; u < 128; ++u) {
            is[u] = xmlscan::IsNameUnit(u);
        }
    }
};
constexpr NameUnits kNameUnits;

constexpr uint64_t kEachUnit = 0x0001000100010001ULL;
constexpr uint64_t kUnitHighBits = 0x8000800080008000ULL;

// Whether one of the four units in word equals the unit repeated in pattern.
bool HasUnit(uint64_t word, uint64_t pattern) {
    uint64_t x = word ^ pattern;
    return ((x - kEachUnit) & ~x & kUnitHighBits) != 0;
}

// The position of the first '&' or u in t[from, end), or end. Text and
// values are most of a stream's units: they are passed four at a time.
int FindOrReference(const char16_t* t, int from, int end, char16_t u) {
    const uint64_t stop = kEachUnit * u;
    const uint64_t ampersand = kEachUnit * u'&';
    for (; from + 4 <= end; from += 4) {
        uint64_t word;
        std::memcpy(&word, t + from, sizeof word);
        if (HasUnit(word, stop) || HasUnit(word, ampersand)) {
            break;
        }
    }
    while (from < end && t[from] != u && t[from] != u'&') {
        ++from;
    }
    return from;
}

// The length of the reference whose '&' is at t[at]: one of the five named
// entities or a character reference to a character XML allows. 0 when
// there is none there (XMPP declares no other entities), kIncomplete when
// the units end before it does. References longer than kLongest units
// (leading zeros without end) count as malformed, so that an unfinished one
// is never scanned again and again while it grows.
int ReferenceLength(const char16_t* t, int at, int n) {
    constexpr int kLongest = 32;
    const int stop = std::min(n, at + kLongest);
    int semicolon = at + 1;
    while (semicolon < stop && t[semicolon] < 128 &&
           (kNameUnits.is[t[semicolon]] || t[semicolon] == u'#')) {
        ++semicolon;
    }
    if (semicolon == stop) {
        return stop == n && n - at < kLongest ? kIncomplete : 0;
    }
    if (t[semicolon] != u';') {
        return 0;
    }
    const int length = semicolon + 1 - at;
    if (t[at + 1] == u'#') {
        uint32_t character = 0;
        int end = 0;
        return xmlscan::CharacterReference(t, at, semicolon + 1, &character, &end) ? length : 0;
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

}  // namespace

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
            out.Init(units_.get(), start_, e);
            start_ += e;
            length_ -= e;
            headerAllowed_ = false;
            ResetScan();
            return true;
        }
        if (e == kRestrictedMarkup) {
            fault_ = Fault::kRestricted;
        } else if (e == kNotWellFormed) {
            fault_ = Fault::kNotWellFormed;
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
            // The decoder stops before a character XML forbids: the units
            // before it are all there is, and the element still open there
            // is not well-formed.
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
    depth_ = 0;
    declared_ = false;
}

// A complete element is a self-closing element, a start tag with its
// matching end tag (counting nested elements of the same name), or the
// stream's opening tag on its own.
int XmlStreamReader::ScanElement() {
    static constexpr char16_t kStreamHeader[] = u"stream:stream";
    static constexpr int kStreamHeaderLength = 13;
    const char16_t* t = units_.get() + start_;
    const int n = length_;
    int i = scanned_;
    auto sameName = [&](int at, int length) {
        return Equals(t + at, length, t + nameStart_, nameLength_);
    };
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
    while (i < n) {
        char16_t c = t[i];
        switch (step_) {
            case Step::kLead:
                i = Find(t, i, n, u'<');
                if (i < n) {
                    ++i;
                    step_ = Step::kLeadMarkup;
                }
                break;
            case Step::kLeadMarkup:
                if (c == u'/') {
                    return kTopLevelEndTag;
                }
                if (c == u'!') {
                    return kRestrictedMarkup;
                }
                if (c == u'?') {
                    // Only the XML declaration ("<?xml" and a blank or '?'),
                    // once, before a stream header.
                    if (declared_) {
                        return kNotWellFormed;
                    }
                    if (n - i < 5) {
                        scanned_ = i;
                        return kIncomplete;
                    }
                    if (!Equals(t + i + 1, 3, u"xml", 3) ||
                        !(t[i + 4] <= u' ' || t[i + 4] == u'?')) {
                        return kRestrictedMarkup;
                    }
                    i += 4;
                    declared_ = true;
                    step_ = Step::kDeclaration;
                    break;
                }
                nameStart_ = i;
                ownTag_ = true;
                step_ = Step::kName;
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
            case Step::kName:
                i = SkipName(t, i, n);
                if (i < n) {
                    nameLength_ = i - nameStart_;
                    const bool header =
                        Equals(t + nameStart_, nameLength_, kStreamHeader, kStreamHeaderLength);
                    if (header ? !headerAllowed_ : declared_) {
                        return kNotWellFormed;
                    }
                    step_ = Step::kTag;
                }
                break;
            case Step::kTag:
                while (i < n && (c = t[i]) != u'>' && c != u'"' && c != u'\'') {
                    ++i;
                }
                if (i == n) {
                    break;
                }
                ++i;
                if (c != u'>') {
                    quote_ = c;
                    step_ = Step::kQuoted;
                } else {
                    bool selfClosed = t[i - 2] == u'/';
                    if (ownTag_ && (selfClosed || Equals(t + nameStart_, nameLength_, kStreamHeader,
                                                         kStreamHeaderLength))) {
                        return i;
                    }
                    if (!ownTag_ && innerSame_ && !selfClosed) {
                        ++depth_;
                    }
                    step_ = Step::kContent;
                }
                break;
            case Step::kQuoted:
                i = FindOrReference(t, i, n, quote_);
                if (i < n && t[i] == u'&') {
                    if (int stop = passReference(); stop != 0) {
                        return stop;
                    }
                } else if (i < n) {
                    ++i;
                    step_ = Step::kTag;
                }
                break;
            case Step::kContent:
                i = FindOrReference(t, i, n, u'<');
                if (i < n && t[i] == u'&') {
                    if (int stop = passReference(); stop != 0) {
                        return stop;
                    }
                } else if (i < n) {
                    ++i;
                    step_ = Step::kMarkup;
                }
                break;
            case Step::kMarkup:
                if (c == u'!' || c == u'?') {
                    return kRestrictedMarkup;
                }
                if (c == u'/') {
                    ++i;
                    step_ = Step::kEndName;
                } else {
                    step_ = Step::kInnerName;
                }
                innerName_ = i;
                break;
            case Step::kInnerName:
                i = SkipName(t, i, n);
                if (i < n) {
                    innerSame_ = sameName(innerName_, i - innerName_);
                    ownTag_ = false;
                    step_ = Step::kTag;
                }
                break;
            case Step::kEndName:
                i = SkipName(t, i, n);
                if (i == n) {
                    break;
                }
                step_ = Step::kContent;
                if (sameName(innerName_, i - innerName_)) {
                    if (depth_ == 0) {
                        step_ = Step::kEndTail;
                    } else {
                        --depth_;
                    }
                }
                break;
            case Step::kEndTail:
                i = Find(t, i, n, u'>');
                if (i < n) {
                    return i + 1;
                }
                break;
        }
    }
    scanned_ = i;
    return kIncomplete;
}

// Frees space after the unconsumed units: moves them to the front, or grows
// the buffer when one incomplete element fills it. False when that element
// has reached the size limit.
bool XmlStreamReader::MakeRoom() {
    if (start_ > 0) {
        std::memmove(units_.get(), units_.get() + start_,
                     static_cast<size_t>(length_) * sizeof(char16_t));
        start_ = 0;
    } else if (length_ == capacity_) {
        if (capacity_ >= maxUnits_) {
            fault_ = Fault::kTooLarge;
            return false;
        }
        int grown = std::min(capacity_ * 2, std::max(maxUnits_, capacity_));
        std::unique_ptr<char16_t[]> units(new char16_t[static_cast<size_t>(grown)]);
        std::memcpy(units.get(), units_.get(), static_cast<size_t>(length_) * sizeof(char16_t));
        units_ = std::move(units);
        capacity_ = grown;
    }
    return true;
}
