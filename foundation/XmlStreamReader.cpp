#include "foundation/XmlStreamReader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Results of ScanElement besides an element's length.
constexpr int kIncomplete = -1;
constexpr int kTopLevelEndTag = -2;
constexpr int kRestrictedMarkup = -3;
constexpr int kNotWellFormed = -4;
constexpr int kNamesTooLong = -5;
// A well-formed XML declaration that names an encoding other than UTF-8.
constexpr int kOtherEncoding = -7;
// From ReferenceLength: a character reference longer than its quick scan
// looks at, read on by the reference step.
constexpr int kLongReference = -6;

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
    uint8_t kind[128] = {};  // 0: none, 1: a name unit, 3: the colon
    constexpr NameUnits() {
        for (char16_t u = 0; u < 128; ++u) {
            is[u] = xmlscan::IsNameUnit(u);
            starts[u] = is[u] && !(u >= u'0' && u <= u'9') && u != u'-' && u != u'.';
            kind[u] = !is[u] ? 0 : u == u':' ? 3 : 1;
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

// Of eight lanes of units compared (all bits of a lane set where it
// matched), those that matched: two bits a lane, the first lane lowest; 0
// when none did.
unsigned HitBits(Units8 hit) {
#if defined(__SSE2__)
    __m128i lanes;
    std::memcpy(&lanes, &hit, sizeof lanes);
    return static_cast<unsigned>(_mm_movemask_epi8(lanes));
#else
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) {
        bits |= (hit[k] != 0 ? 3u : 0u) << (2 * k);
    }
    return bits;
#endif
}

// The position of the first stop in t[from, end), or end: a unit equal to a
// once the bits of fold are set in it, or b, or c. Text and values are most
// of a stream's units: they are passed eight at a time, and a fold lets one
// compare find two stops ('<' and '>', with bit 1 set).
int FindStop(const char16_t* t, int from, int end, char16_t fold, char16_t a, char16_t b,
             char16_t c) {
    const Units8 vfold = Each(fold);
    const Units8 va = Each(a);
    const Units8 vb = Each(b);
    const Units8 vc = Each(c);
    for (; from + 8 <= end; from += 8) {
        Units8 v;
        std::memcpy(&v, t + from, sizeof v);
        if (const unsigned hits = HitBits(((v | vfold) == va) | (v == vb) | (v == vc))) {
            return from + std::countr_zero(hits) / 2;
        }
    }
    while (from < end && (t[from] | fold) != a && t[from] != b && t[from] != c) {
        ++from;
    }
    return from;
}

// The length of the reference whose '&' is at t[at]: one of the five named
// entities or a character reference to a character XML allows. 0 when
// there is none there (XMPP declares no other entities), as soon as a unit
// shows it; kIncomplete when the units end before it does. A character
// reference whose digits run past kLongest units (leading zeros) gives
// kLongReference, so that an unfinished one is never scanned again and again
// from its start while it grows.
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
        // An entity's name has no colon under namespaces.
        const bool fits =
            character
                ? digit || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
                : u < 128 && u != u':' && (i == first ? kNameUnits.starts[u] : kNameUnits.is[u]);
        if (!fits) {
            return 0;
        }
    }
    if (i == stop) {
        if (stop == n && n - at < kLongest) {
            return kIncomplete;
        }
        return character && i > first ? kLongReference : 0;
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

// Names beyond ASCII are rare: their test stays out of the loops.
[[gnu::noinline]] bool IsWideNameStart(char16_t u) {
    return xmlscan::IsWideNameStart(u);
}
[[gnu::noinline]] bool IsWideNameUnit(char16_t u) {
    return xmlscan::IsWideNameUnit(u);
}

bool IsNameStart(char16_t u) {
    return u < 128 ? kNameUnits.starts[u] : IsWideNameStart(u);
}

bool IsNameUnit(char16_t u) {
    return u < 128 ? kNameUnits.is[u] : IsWideNameUnit(u);
}

// Past the blanks from `from` on in t[from, end): a blank or two between
// the parts of a tag, passed in the scan's own registers.
[[gnu::always_inline]] inline int SkipBlanks(const char16_t* t, int from, int end) {
    while (from < end && IsBlank(t[from])) {
        ++from;
    }
    return from;
}

// Past the name units from `from` on in t[from, end).
inline int SkipName(const char16_t* t, int from, int end) {
    while (from < end && IsNameUnit(t[from])) {
        ++from;
    }
    return from;
}

// The length of a name's prefix: 0 when it has none, -1 when it is not a
// name as namespaces have it (one colon at most, with a name on each side).
// As SkipName, noting whether a colon came: most names have none, and need
// no second look.
inline int SkipQualifiedName(const char16_t* t, int from, int end, bool* colon) {
    // A pointer rather than an index: one step less a unit.
    const char16_t* at = t + from;
    const char16_t* const stop = t + end;
    uint8_t seen = 0;
    for (; at != stop; ++at) {
        const char16_t u = *at;
        if (u < 128) {
            const uint8_t kind = kNameUnits.kind[u];
            if (kind == 0) {
                break;
            }
            seen |= kind;
        } else if (!IsWideNameUnit(u)) {
            break;
        }
    }
    *colon = (seen & 2) != 0;
    return static_cast<int>(at - t);
}

// A name whose units ran out (whole false) may still end after its colon.
[[gnu::always_inline]] inline int PrefixLength(const char16_t* t, int length, bool whole = true) {
    int k = 0;
    while (k < length && t[k] != u':') {
        ++k;
    }
    if (k == length) {
        return 0;
    }
    const char16_t* colon = t + k;
    const int prefix = static_cast<int>(colon - t);
    const int rest = length - prefix - 1;
    const bool qualified =
        prefix > 0 && (rest > 0 ? IsNameStart(colon[1]) : !whole) &&
        std::char_traits<char16_t>::find(colon + 1, static_cast<size_t>(rest), u':') == nullptr;
    return qualified ? prefix : -1;
}

constexpr std::u16string_view kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";
constexpr std::u16string_view kXmlnsNamespace = u"http://www.w3.org/2000/xmlns/";

// Whether an attribute of that name declares a namespace: "xmlns" or
// "xmlns:" and a prefix.
[[gnu::always_inline]] inline bool IsDeclaration(const char16_t* t, int length) {
    return length >= 5 && t[0] == u'x' && std::u16string_view(t, 5) == u"xmlns" &&
           (length == 5 || t[5] == u':');
}

enum class Declaration : uint8_t { kMalformed, kUtf8, kOtherEncoding };

// Whether t[from, to) is what XML allows between "<?xml" and "?>": a blank,
// the version ("1." and digits), then an encoding name and whether the
// document stands alone, each optional and in that order, each after a blank.
// XMPP streams are UTF-8 (RFC 6120 11.6): an encoding named otherwise (its
// name matched without regard to case, as XML 4.3.3 has it) is another one.
Declaration ReadDeclarationBody(const char16_t* t, int from, int to) {
    int i = from;
    auto blanks = [&] {
        const int was = i;
        while (i < to && IsBlank(t[i])) {
            ++i;
        }
        return i > was;
    };
    // name = 'value', blanks allowed around the '='; the value's range.
    auto pair = [&](std::u16string_view name, int& value, int& valueEnd) {
        if (std::u16string_view(t + i, static_cast<size_t>(to - i)).substr(0, name.size()) !=
            name) {
            return false;
        }
        i += static_cast<int>(name.size());
        blanks();
        if (i == to || t[i] != u'=') {
            return false;
        }
        ++i;
        blanks();
        if (i == to || (t[i] != u'"' && t[i] != u'\'')) {
            return false;
        }
        const char16_t quote = t[i++];
        value = i;
        i = Find(t, i, to, quote);
        valueEnd = i;
        return i++ < to;
    };
    auto isDigit = [](char16_t u) { return u >= u'0' && u <= u'9'; };
    auto isLetter = [](char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); };
    constexpr Declaration kMalformed = Declaration::kMalformed;
    int value = 0;
    int valueEnd = 0;
    if (!blanks() || !pair(u"version", value, valueEnd) || valueEnd - value < 3 ||
        t[value] != u'1' || t[value + 1] != u'.' ||
        !std::all_of(t + value + 2, t + valueEnd, isDigit)) {
        return kMalformed;
    }
    int mark = i;
    bool utf8 = true;
    if (blanks() && pair(u"encoding", value, valueEnd)) {
        if (value == valueEnd || !isLetter(t[value]) ||
            !std::all_of(t + value, t + valueEnd, [&](char16_t u) {
                return isLetter(u) || isDigit(u) || u == u'.' || u == u'_' || u == u'-';
            })) {
            return kMalformed;
        }
        constexpr std::u16string_view kUtf8 = u"utf-8";
        utf8 = valueEnd - value == static_cast<int>(kUtf8.size()) &&
               std::equal(t + value, t + valueEnd, kUtf8.begin(),
                          [](char16_t u, char16_t lower) { return (u | 0x20) == lower; });
        mark = i;
    }
    i = mark;
    if (blanks() && pair(u"standalone", value, valueEnd)) {
        const std::u16string_view v(t + value, static_cast<size_t>(valueEnd - value));
        if (v != u"yes" && v != u"no") {
            return kMalformed;
        }
        mark = i;
    }
    i = mark;
    blanks();
    return i != to ? kMalformed : utf8 ? Declaration::kUtf8 : Declaration::kOtherEncoding;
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

// A name is added once per tag or attribute: inline but for the growth
// (the compiler's own limits leave it out of the scanning loop otherwise).
[[gnu::always_inline]] inline bool XmlStreamReader::NameList::Add(const char16_t* t, int length,
                                                                  int limit) {
    if (size + length > std::min(capacity, limit) && !Grow(length, limit)) {
        return false;
    }
    // Names are short: four units at a time, the last four (or two) moved
    // again where the length is not a multiple, so that no loop runs a unit
    // at a time and no call to a library copy is made, which costs more than
    // the copy. Names are never empty.
    char16_t* to = units.get() + size;
    auto move = [&](int at, auto width) {
        decltype(width) part;
        std::memcpy(&part, t + at, sizeof part);
        std::memcpy(to + at, &part, sizeof part);
    };
    if (length >= 4) {
        for (int k = 0; k + 4 <= length; k += 4) {
            move(k, uint64_t{});
        }
        move(length - 4, uint64_t{});
    } else if (length >= 2) {
        move(0, uint32_t{});
        move(length - 2, uint32_t{});
    } else {
        to[0] = t[0];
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

[[gnu::always_inline]] inline bool XmlStreamReader::NameList::LastIs(const char16_t* t,
                                                                     int length) const {
    const int from = ends.size() > 1 ? ends[ends.size() - 2] : 0;
    return Equals(t, length, units.get() + from, ends.back() - from);
}

[[gnu::always_inline]] inline int XmlStreamReader::NameList::LastAhead(const char16_t* t,
                                                                       int room) const {
    const int from = ends.size() > 1 ? ends[ends.size() - 2] : 0;
    const int length = ends.back() - from;
    return length < room && Equals(t, length, units.get() + from, length) && !IsNameUnit(t[length])
               ? length
               : 0;
}

// A tag of many attributes is sorted rather than compared pair by pair.
bool XmlStreamReader::NameList::HasDuplicate() const {
    const size_t count = ends.size();
    auto name = [&](size_t k) {
        const int from = k == 0 ? 0 : ends[k - 1];
        return std::u16string_view(units.get() + from, static_cast<size_t>(ends[k] - from));
    };
    if (count <= 16) {
        // Names are never empty, and two of one length mostly differ in
        // their first unit ("to" and "id"): each name's length and first
        // unit, taken once, are compared before the names are (a key that
        // two names share only calls for the whole compare).
        uint32_t keys[16];
        int from = 0;
        for (size_t k = 0; k < count; ++k) {
            keys[k] = static_cast<uint32_t>(ends[k] - from) << 16 | units[from];
            from = ends[k];
        }
        for (size_t k = 1; k < count; ++k) {
            for (size_t j = 0; j < k; ++j) {
                if (keys[j] == keys[k] && name(j) == name(k)) {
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
      baseCapacity_(capacity_),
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
    outerBindings_ = 0;
    streamBindings_ = 0;
    PopBindings(0);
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
        case Fault::kUnsupportedEncoding:
            return "unsupported-encoding";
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
                out.Init(units_.get(), start_, e, this);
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
        } else if (e == kOtherEncoding) {
            fault_ = Fault::kUnsupportedEncoding;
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
    declaring_ = false;
    valueAside_.clear();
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
        if (length == kLongReference) {
            i = StartLongReference(t, i);
            return 0;
        }
        i += length;
        return length > 0 ? 0 : kNotWellFormed;
    };
    // At the first unit of a name: what the scan returns when no name may
    // start with it, else 0 with the name's start noted.
    auto startName = [&](char16_t c, Step next) {
        if (!IsNameStart(c)) {
            return kNotWellFormed;
        }
        token_ = i;
        step_ = next;
        return 0;
    };
    // A step that ends where the next one starts goes on to it (falls
    // through, or jumps when the next is written above it) without another
    // turn of the dispatch: a tag passes through most of them at once.
    while (i < n) {
        char16_t c = t[i];
        switch (step_) {
            case Step::kLead:
                // A byte-order mark may open a stream.
                if (i == 0 && headerAllowed_ && c == 0xFEFF) {
                    ++i;
                }
                if (i = SkipBlanks(t, i, n); i == n) {
                    break;
                }
                if (t[i] != u'<') {
                    return kNotWellFormed;  // text between stanzas
                }
                // What follows is read as after a '<' inside an element.
                ++i;
                step_ = Step::kMarkup;
                break;
            case Step::kPiTarget:
            case Step::kPiData:
            case Step::kDeclaration:
            case Step::kBang:
            case Step::kCommentOpen:
            case Step::kComment:
            case Step::kReference: {
                // The position comes back apart: i's address kept out of
                // calls keeps it in a register through the scan.
                int next = i;
                const int done = ScanRare(t, n, i, &next);
                i = next;
                if (done != 0) {
                    return done;
                }
                break;
            }
            case Step::kName:
            name : {
                // A name begun in an earlier read is looked at whole again.
                const bool resumed = i != token_;
                bool colon = false;
                i = SkipQualifiedName(t, i, n, &colon);
                if (i == n) {
                    if (PrefixLength(t + token_, i - token_, false) < 0) {
                        return kNotWellFormed;  // known before the name ends
                    }
                    break;
                }
                const int length = i - token_;
                elementPrefix_ = colon || resumed ? PrefixLength(t + token_, length) : 0;
                if (elementPrefix_ < 0) {
                    return kNotWellFormed;
                }
                if (open_.ends.empty()) {
                    const bool header =
                        Equals(t + token_, length, kStreamHeader, kStreamHeaderLength);
                    if (header ? !headerAllowed_ : declared_) {
                        return kNotWellFormed;
                    }
                    if (header) {
                        PopBindings(outerBindings_);  // a new stream
                        streamBindings_ = outerBindings_;
                    }
                }
                if (!open_.Add(t + token_, length, maxUnits_)) {
                    return kNamesTooLong;
                }
                attributes_.Clear();
                prefixedAttributes_ = 0;
                step_ = Step::kAfterName;
                [[fallthrough]];
            }
            case Step::kAfterName:
            afterName:
                // A name or a value is followed by a blank or the tag's end:
                // a="1"b="2" is not XML.
                c = t[i++];
                if (c == u'>') {
                    if (int done = EndStartTag(i, false)) {
                        return done;
                    }
                    goto content;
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
                if (i = SkipBlanks(t, i, n); i == n) {
                    break;
                }
                c = t[i];
                if (c == u'>') {
                    if (int done = EndStartTag(++i, false)) {
                        return done;
                    }
                    goto content;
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
            case Step::kAttributeName: {
                const bool resumed = i != token_;
                bool colon = false;
                i = SkipQualifiedName(t, i, n, &colon);
                if (i == n) {
                    if (PrefixLength(t + token_, i - token_, false) < 0) {
                        return kNotWellFormed;
                    }
                    break;
                }
                if (const int prefix = colon || resumed ? PrefixLength(t + token_, i - token_) : 0;
                    prefix < 0) {
                    return kNotWellFormed;
                } else {
                    declaring_ = IsDeclaration(t + token_, i - token_);
                    prefixedAttributes_ += prefix > 0 && !declaring_ ? 1 : 0;
                }
                if (!attributes_.Add(t + token_, i - token_, maxUnits_)) {
                    return kNamesTooLong;
                }
                step_ = Step::kEquals;
            }
                [[fallthrough]];
            case Step::kEquals:
                if (i = SkipBlanks(t, i, n); i == n) {
                    break;
                }
                if (t[i] != u'=') {
                    return kNotWellFormed;
                }
                ++i;
                step_ = Step::kValueStart;
                [[fallthrough]];
            case Step::kValueStart:
                if (i = SkipBlanks(t, i, n); i == n) {
                    break;
                }
                quote_ = t[i];
                if (quote_ != u'"' && quote_ != u'\'') {
                    return kNotWellFormed;  // a value without quotes
                }
                ++i;
                token_ = i;  // a namespace's name is read whole at the quote
                valueReference_ = false;
                step_ = Step::kQuoted;
                [[fallthrough]];
            case Step::kQuoted:
                i = FindStop(t, i, n, 0, quote_, u'&', u'<');
                if (i == n) {
                    break;
                }
                if (t[i] == u'&') {
                    valueReference_ = true;
                    if (int stop = passReference(); stop != 0) {
                        return stop;
                    }
                } else if (t[i] == u'<') {
                    return kNotWellFormed;
                } else {
                    if (declaring_) {
                        // A namespace's name counts toward the limit as names do.
                        if (static_cast<int>(valueAside_.size()) + i - token_ > maxUnits_) {
                            return kNamesTooLong;
                        }
                        bool declared = false;
                        if (valueAside_.empty()) {
                            declared = Declare(t + token_, i - token_);
                        } else {
                            valueAside_.append(t + token_, static_cast<size_t>(i - token_));
                            declared =
                                Declare(valueAside_.data(), static_cast<int>(valueAside_.size()));
                            valueAside_.clear();
                        }
                        if (!declared) {
                            return kNotWellFormed;
                        }
                    }
                    ++i;
                    step_ = Step::kAfterName;
                    if (i < n) {
                        goto afterName;
                    }
                }
                break;
            case Step::kSlash:
                if (c != u'>') {
                    return kNotWellFormed;
                }
                if (int done = EndStartTag(++i, true)) {
                    return done;
                }
                [[fallthrough]];
            case Step::kContent:
            content:
                i = FindStop(t, i, n, 2, u'>', u'&', u'&');  // '<' and '>' are one compare
                if (i == n) {
                    break;
                }
                c = t[i];
                if (c == u'&') {
                    if (int stop = passReference(); stop != 0) {
                        return stop;
                    }
                    break;
                }
                if (c == u'>') {
                    // Text may hold a '>', but not as the end of "]]>".
                    if (t[i - 1] == u']' && t[i - 2] == u']') {
                        return kNotWellFormed;
                    }
                    ++i;
                    break;
                }
                ++i;
                step_ = Step::kMarkup;
                if (i == n) {
                    break;
                }
                c = t[i];
                [[fallthrough]];
            case Step::kMarkup:
                if (c == u'/') {
                    token_ = ++i;
                    step_ = Step::kEndName;
                    if (i < n) {
                        c = t[i];
                        goto endName;
                    }
                } else if (c == u'!') {
                    ++i;
                    step_ = Step::kBang;
                } else if (c == u'?') {
                    token_ = ++i;
                    longTarget_ = false;
                    step_ = Step::kPiTarget;
                } else if (int fault = startName(c, Step::kName)) {
                    return fault;
                } else {
                    goto name;
                }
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
            case Step::kEndName:
            endName : {
                // Mostly the open element's name comes whole: compared as it
                // stands, it needs no scan of its own.
                const int ahead =
                    i == token_ && !open_.ends.empty() ? open_.LastAhead(t + i, n - i) : 0;
                if (ahead > 0) {
                    i += ahead;
                } else {
                    if (i == token_ && !IsNameStart(c)) {
                        return kNotWellFormed;
                    }
                    i = SkipName(t, i, n);
                    if (i == n) {
                        if (PrefixLength(t + token_, i - token_, false) < 0) {
                            return kNotWellFormed;
                        }
                        break;
                    }
                    // Outside any element only the stream's end tag.
                    const int length = i - token_;
                    if (open_.ends.empty()
                            ? !Equals(t + token_, length, kStreamHeader, kStreamHeaderLength)
                            : !open_.LastIs(t + token_, length)) {
                        return kNotWellFormed;
                    }
                }
                step_ = Step::kEndTail;
            }
                [[fallthrough]];
            case Step::kEndTail:
                if (i = SkipBlanks(t, i, n); i == n) {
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
                CloseScope();
                if (open_.ends.empty()) {
                    return i;
                }
                step_ = Step::kContent;
                goto content;
        }
    }
    scanned_ = i;
    return kIncomplete;
}

// The steps of markup that seldom comes (comments, instructions, the
// declaration, long references), apart from the scan of tags and text: at
// t[i], with c its unit; 0 while the element goes on, else ScanElement's
// result.
int XmlStreamReader::ScanRare(const char16_t* t, int n, int from, int* next) {
    int i = from;
    const int done = ScanRareAt(t, n, i);
    *next = i;
    return done;
}

int XmlStreamReader::ScanRareAt(const char16_t* t, int n, int& i) {
    const char16_t c = t[i];
    switch (step_) {
        case Step::kPiTarget: {
            if (i == token_ && !IsNameStart(c)) {
                return kNotWellFormed;
            }
            i = SkipName(t, i, n);
            const int length = i - token_;
            const char16_t* target = t + token_;
            if (std::char_traits<char16_t>::find(target, static_cast<size_t>(length), u':')) {
                return kNotWellFormed;
            }
            if (i == n) {
                break;
            }
            if (!(IsBlank(t[i]) || t[i] == u'?')) {
                return kNotWellFormed;
            }
            if (!longTarget_ && length == 3 && (target[0] | 0x20) == u'x' &&
                (target[1] | 0x20) == u'm' && (target[2] | 0x20) == u'l') {
                // Only the XML declaration, in lower case, where a stream
                // starts (after a byte-order mark at most).
                const bool atStart = token_ == 2 || (token_ == 3 && t[0] == 0xFEFF);
                if (!Equals(target, 3, u"xml", 3) || !open_.ends.empty() || !headerAllowed_ ||
                    !atStart) {
                    return kNotWellFormed;
                }
                step_ = Step::kDeclaration;
                break;
            }
            if (t[i] == u'?') {
                // Data comes only after a blank.
                if (i + 1 == n) {
                    scanned_ = i;
                    return kIncomplete;
                }
                return t[i + 1] == u'>' ? kRestrictedMarkup : kNotWellFormed;
            }
            step_ = Step::kPiData;
            break;
        }
        case Step::kPiData:
            // A well-formed instruction is still one XMPP does not allow.
            for (i = Find(t, i, n, u'>'); i < n; i = Find(t, i, n, u'>')) {
                ++i;
                if (t[i - 2] == u'?') {
                    return kRestrictedMarkup;
                }
            }
            break;
        case Step::kDeclaration:
            // Nothing in a declaration holds a '>' but its end.
            i = Find(t, i, n, u'>');
            if (i < n) {
                const Declaration declaration = t[i - 1] != u'?'
                                                    ? Declaration::kMalformed
                                                    : ReadDeclarationBody(t, token_ + 3, i - 1);
                if (declaration != Declaration::kUtf8) {
                    return declaration == Declaration::kMalformed ? kNotWellFormed : kOtherEncoding;
                }
                declared_ = true;
                step_ = Step::kLead;
                ++i;
            }
            break;
        // A start tag's steps, in the order a tag goes through them, fall
        // through to the next while units last: one dispatch per
        // attribute.
        case Step::kBang:
            if (c == u'-') {
                ++i;
                step_ = Step::kCommentOpen;
                break;
            }
            if (open_.ends.empty()) {
                // Between stanzas a CDATA section would be text, and a
                // document type declaration comes only before the
                // stream header (where XMPP does not allow it).
                return c == u'[' || !headerAllowed_ ? kNotWellFormed : kRestrictedMarkup;
            }
            if (c != u'[') {
                return kNotWellFormed;
            }
            ++i;
            cdataOpen_ = 0;
            step_ = Step::kCdataOpen;
            break;
        case Step::kCommentOpen:
            if (c != u'-') {
                return kNotWellFormed;
            }
            ++i;
            step_ = Step::kComment;
            break;
        case Step::kComment:
            // Up to "--", which must end it: a well-formed comment is
            // still one XMPP does not allow.
            for (i = Find(t, i, n, u'-'); i < n; i = Find(t, i + 1, n, u'-')) {
                if (i + 2 >= n) {
                    scanned_ = i;
                    return kIncomplete;
                }
                if (t[i + 1] == u'-') {
                    return t[i + 2] == u'>' ? kRestrictedMarkup : kNotWellFormed;
                }
            }
            break;
        case Step::kReference:
            // The digits of a long character reference (leading zeros).
            for (; i < n && t[i] != u';'; ++i) {
                const char16_t u = t[i];
                const char16_t lower = u | 0x20;
                uint32_t digit = 0;
                if (u >= u'0' && u <= u'9') {
                    digit = u - u'0';
                } else if (referenceHex_ && lower >= u'a' && lower <= u'f') {
                    digit = lower - u'a' + 10;
                } else {
                    return kNotWellFormed;
                }
                referenceValue_ = referenceValue_ * (referenceHex_ ? 16 : 10) + digit;
                if (referenceValue_ > 0x10FFFF) {
                    return kNotWellFormed;
                }
            }
            if (i < n) {
                if (!xmlscan::IsXmlCharacter(referenceValue_)) {
                    return kNotWellFormed;
                }
                ++i;
                step_ = referenceReturn_;
            }
            break;
        default:
            break;
    }
    return 0;
}

int XmlStreamReader::StartLongReference(const char16_t* t, int at) {
    referenceHex_ = t[at + 2] == u'x';
    referenceValue_ = 0;
    referenceReturn_ = step_;
    step_ = Step::kReference;
    return at + (referenceHex_ ? 3 : 2);
}

int XmlStreamReader::EndStartTag(int i, bool empty) {
    if ((attributes_.ends.size() > 1 && attributes_.HasDuplicate()) ||
        ((elementPrefix_ > 0 || prefixedAttributes_ > 0) && !PrefixesBound())) {
        return kNotWellFormed;
    }
    const bool header = open_.ends.size() == 1 && open_.LastIs(kStreamHeader, kStreamHeaderLength);
    step_ = Step::kContent;
    if (empty || header) {
        open_.Pop();
        // The stream header's namespaces hold for the stanzas after it.
        if (header) {
            streamBindings_ = static_cast<int>(bindings_.size());
        } else {
            CloseScope();
        }
        if (open_.ends.empty()) {
            return i;
        }
    }
    return 0;
}

void XmlStreamReader::BindPrefix(std::u16string_view prefix, std::u16string_view name) {
    PopBindings(outerBindings_);
    const int at = static_cast<int>(bindingText_.size());
    bindingText_.append(prefix).append(name);
    bindings_.push_back({at, static_cast<int>(prefix.size()), static_cast<int>(name.size()), 0});
    outerBindings_ = static_cast<int>(bindings_.size());
    streamBindings_ = outerBindings_;
}

bool XmlStreamReader::Bound(std::u16string_view prefix, std::u16string_view* name) const {
    for (int k = streamBindings_ - 1; k >= 0; --k) {
        const Binding& b = bindings_[static_cast<size_t>(k)];
        const char16_t* at = bindingText_.data() + b.at;
        if (std::u16string_view(at, static_cast<size_t>(b.prefixLength)) == prefix) {
            *name = std::u16string_view(at + b.prefixLength, static_cast<size_t>(b.nameLength));
            return true;
        }
    }
    return false;
}

void XmlStreamReader::PopDeclared() {
    int keep = static_cast<int>(bindings_.size());
    while (keep > streamBindings_ &&
           bindings_[static_cast<size_t>(keep - 1)].depth > static_cast<int>(open_.ends.size())) {
        --keep;
    }
    PopBindings(keep);
}

void XmlStreamReader::PopBindings(int count) {
    if (static_cast<int>(bindings_.size()) == count) {
        return;
    }
    bindings_.resize(static_cast<size_t>(count));
    bindingText_.resize(bindings_.empty() ? 0
                                          : static_cast<size_t>(bindings_.back().at +
                                                                bindings_.back().prefixLength +
                                                                bindings_.back().nameLength));
}

bool XmlStreamReader::Resolve(std::u16string_view prefix, std::u16string_view* name) const {
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        const char16_t* at = bindingText_.data() + b->at;
        if (std::u16string_view(at, static_cast<size_t>(b->prefixLength)) == prefix) {
            *name = std::u16string_view(at + b->prefixLength, static_cast<size_t>(b->nameLength));
            return true;
        }
    }
    *name = kXmlNamespace;
    return prefix == u"xml";
}

// A declaration whose value, value[0, length) as it stands, has just ended:
// false when XML's namespaces forbid it.
bool XmlStreamReader::Declare(const char16_t* value, int length) {
    const int from =
        attributes_.ends.size() > 1 ? attributes_.ends[attributes_.ends.size() - 2] : 0;
    const int nameLength = attributes_.ends.back() - from;
    const std::u16string_view prefix =
        nameLength > 5 ? std::u16string_view(attributes_.units.get() + from + 6,
                                             static_cast<size_t>(nameLength - 6))
                       : std::u16string_view();
    // The reader resolves prefixes only; a default namespace is kept for the
    // views of the stanzas when the stream header declares it. One that is
    // not, written without a reference, is only compared as it stands (a
    // raw blank, read as a space, makes it no reserved name either).
    const bool kept = !prefix.empty() ||
                      (open_.ends.size() == 1 && open_.LastIs(kStreamHeader, kStreamHeaderLength));
    if (!kept && !valueReference_) {
        const std::u16string_view name(value, static_cast<size_t>(length));
        return name != kXmlnsNamespace && name != kXmlNamespace;
    }
    const bool plain = std::none_of(value, value + length, [](char16_t u) {
        return u == u'&' || u == u'\t' || u == u'\n' || u == u'\r';
    });
    const int at = static_cast<int>(bindingText_.size());
    bindingText_.append(prefix);
    if (plain) {
        bindingText_.append(value, static_cast<size_t>(length));
    } else {
        xmlscan::Unescape(
            value, 0, length, [&](char16_t u) { bindingText_.push_back(u); }, true);
    }
    const std::u16string_view name(bindingText_.data() + at + prefix.size(),
                                   bindingText_.size() - static_cast<size_t>(at) - prefix.size());
    // A prefix may not be undeclared, xmlns never declared, and xml and the
    // names of xml and xmlns bound only to each other.
    if ((!prefix.empty() && name.empty()) || prefix == u"xmlns" || name == kXmlnsNamespace ||
        (prefix == u"xml") != (name == kXmlNamespace)) {
        return false;
    }
    if (kept) {
        bindings_.push_back({at, static_cast<int>(prefix.size()), static_cast<int>(name.size()),
                             static_cast<int>(open_.ends.size())});
    } else {
        bindingText_.resize(static_cast<size_t>(at));
    }
    return true;
}

// At the end of a start tag: whether the prefixes of its element and its
// attributes are bound, and no two attributes have the same namespace and
// local name.
bool XmlStreamReader::PrefixesBound() const {
    std::u16string_view bound;
    if (elementPrefix_ > 0) {
        const int from = open_.ends.size() > 1 ? open_.ends[open_.ends.size() - 2] : 0;
        if (!Resolve(
                std::u16string_view(open_.units.get() + from, static_cast<size_t>(elementPrefix_)),
                &bound)) {
            return false;
        }
    }
    if (prefixedAttributes_ == 0) {
        return true;
    }
    struct Expanded {
        std::u16string_view name;
        std::u16string_view local;
    };
    std::vector<Expanded> prefixed;
    for (size_t k = 0; k < attributes_.ends.size(); ++k) {
        const int from = k == 0 ? 0 : attributes_.ends[k - 1];
        const std::u16string_view name(attributes_.units.get() + from,
                                       static_cast<size_t>(attributes_.ends[k] - from));
        const size_t colon = name.find(u':');
        if (colon == std::u16string_view::npos || name.substr(0, colon) == u"xmlns") {
            continue;
        }
        if (!Resolve(name.substr(0, colon), &bound)) {
            return false;
        }
        const std::u16string_view local = name.substr(colon + 1);
        for (const Expanded& e : prefixed) {
            if (e.local == local && e.name == bound) {
                return false;
            }
        }
        prefixed.push_back({bound, local});
    }
    return true;
}

// Frees space after the unconsumed units: moves them to the front, grows
// the buffer when one incomplete element fills it, or gives up the scanned
// units of an element that has passed the size limit. False when that
// element's units cannot be given up. The buffer grows to one unit past the
// limit: a name of the limit's length is whole only with the unit after it.
// A buffer grown past kKeptGrowth times its first size goes back to that
// size once what it holds fits there with room to read, so that one large
// element (or one passed over) does not keep its memory for the session; a
// buffer grown less stays, or every stanza a little over the first size
// would cost an allocation and a copy.
bool XmlStreamReader::MakeRoom() {
    if (capacity_ > kKeptGrowth * baseCapacity_ && !skipping_ && length_ <= baseCapacity_ / 2) {
        GiveBackGrownBuffer();
    } else if (start_ > 0) {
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

void XmlStreamReader::GiveBackGrownBuffer() {
    std::unique_ptr<char16_t[]> units(new char16_t[static_cast<size_t>(baseCapacity_)]);
    std::memcpy(units.get(), units_.get() + start_,
                static_cast<size_t>(length_) * sizeof(char16_t));
    units_ = std::move(units);
    capacity_ = baseCapacity_;
    start_ = 0;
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
    // An instruction's target stays only while it could be "xml".
    const bool inName = step_ == Step::kName || step_ == Step::kAttributeName ||
                        step_ == Step::kEndName || step_ == Step::kDeclaration ||
                        (step_ == Step::kPiTarget && scanned_ - token_ <= 3);
    const int drop = std::min(scanned_ - 2, inName ? token_ : scanned_);
    if (drop <= 0) {
        return false;
    }
    // A namespace's name is read at its end: what goes of it is set aside,
    // within the limit.
    const bool inNamespace =
        declaring_ && (step_ == Step::kQuoted ||
                       (step_ == Step::kReference && referenceReturn_ == Step::kQuoted));
    if (step_ == Step::kPiTarget && drop > token_) {
        longTarget_ = true;
        token_ = drop;
    }
    if (inNamespace) {
        if (drop > token_) {
            if (static_cast<int>(valueAside_.size()) + drop - token_ > maxUnits_) {
                return false;
            }
            valueAside_.append(units_.get() + token_, static_cast<size_t>(drop - token_));
        }
        token_ = std::max(token_, drop);
    }
    std::memmove(units_.get(), units_.get() + drop,
                 static_cast<size_t>(length_ - drop) * sizeof(char16_t));
    length_ -= drop;
    scanned_ -= drop;
    token_ -= drop;
    return true;
}
