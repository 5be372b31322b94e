#include "foundation/XmlStreamReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Results of ScanElement besides an element's length.
constexpr int kIncomplete = -1;
constexpr int kTopLevelEndTag = -2;
constexpr int kRestrictedMarkup = -3;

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
    afterCr_ = false;
    ResetScan();
}

const char* XmlStreamReader::StreamError() const {
    switch (fault_) {
        case Fault::kTooLarge:
            return "policy-violation";
        case Fault::kRestricted:
            return "restricted-xml";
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
            ResetScan();
            return true;
        }
        if (e == kRestrictedMarkup) {
            fault_ = Fault::kRestricted;
        }
        if (e != kIncomplete || !MakeRoom()) {
            closed_ = true;
            return false;
        }
        char16_t* fresh = units_.get() + start_ + length_;
        int got = decoder_->Read(units_.get(), start_ + length_, capacity_ - start_ - length_);
        if (got <= 0) {
            closed_ = true;
            return false;
        }
        length_ += NormalizeLineEnds(fresh, got);
    }
}

// XML turns CR LF and a lone CR into LF before anything else reads the text
// (a CR that ends one read may pair with an LF that starts the next).
// Returns how many units are left.
int XmlStreamReader::NormalizeLineEnds(char16_t* units, int count) {
    int from = afterCr_ && units[0] == u'\n' ? 1 : 0;
    afterCr_ = false;
    if (from == 0 &&
        std::char_traits<char16_t>::find(units, static_cast<size_t>(count), u'\r') == nullptr) {
        return count;
    }
    int kept = 0;
    for (int i = from; i < count; ++i) {
        char16_t u = units[i];
        if (u == u'\r') {
            u = u'\n';
            if (i + 1 == count) {
                afterCr_ = true;
            } else if (units[i + 1] == u'\n') {
                ++i;
            }
        }
        units[kept++] = u;
    }
    return kept;
}

void XmlStreamReader::ResetScan() {
    step_ = Step::kLead;
    scanned_ = 0;
    depth_ = 0;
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
                    // Only the XML declaration ("<?xml" and a blank or '?').
                    if (n - i < 5) {
                        scanned_ = i;
                        return kIncomplete;
                    }
                    if (!Equals(t + i + 1, 3, u"xml", 3) ||
                        !(t[i + 4] <= u' ' || t[i + 4] == u'?')) {
                        return kRestrictedMarkup;
                    }
                    i += 4;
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
                i = Find(t, i, n, quote_);
                if (i < n) {
                    ++i;
                    step_ = Step::kTag;
                }
                break;
            case Step::kContent:
                i = Find(t, i, n, u'<');
                if (i < n) {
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
