#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "foundation/Utf8.h"

// The scanning rules shared by XmlView (16-bit text) and XmlScanner (8-bit
// text). Nothing is built: every search walks the text again from a given
// position and stops at `end`. Only tags, quoted attributes, text, comments,
// processing instructions, the five named entities and character references
// are known.
//
// A '>' or a quote inside a quoted attribute value never ends a tag: peers
// choose attribute values (ids, nicks), and servers write '>' in them as is.
namespace xmlscan {

constexpr bool IsNameUnit(uint32_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == ':' || u == '_';
}

// XML's name characters above ASCII, per 16-bit unit: a character from
// U+10000 to U+EFFFF is a pair whose first half is D800 to DB7F (the decoder
// gives only whole pairs), and a second half is one only after such a first.
constexpr bool IsWideNameStart(char16_t u) {
    return (u >= 0xC0 && u <= 0xD6) || (u >= 0xD8 && u <= 0xF6) || (u >= 0xF8 && u <= 0x2FF) ||
           (u >= 0x370 && u <= 0x37D) || (u >= 0x37F && u <= 0x1FFF) ||
           (u >= 0x200C && u <= 0x200D) || (u >= 0x2070 && u <= 0x218F) ||
           (u >= 0x2C00 && u <= 0x2FEF) || (u >= 0x3001 && u <= 0xDB7F) ||
           (u >= 0xF900 && u <= 0xFDCF) || (u >= 0xFDF0 && u <= 0xFFFD);
}
constexpr bool IsWideNameUnit(char16_t u) {
    return IsWideNameStart(u) || u == 0xB7 || (u >= 0x300 && u <= 0x36F) ||
           (u >= 0x203F && u <= 0x2040) || (u >= 0xDC00 && u <= 0xDFFF);
}

// What stops a scan, per unit width. The 8-bit scanner stops at NUL and 0xFF
// and passes over bytes 128-254 between attributes.
template <typename Unit>
struct Units;

// PutCharacter writes a character given by its code point in that width:
// a unit or a surrogate pair, or its UTF-8 bytes.
template <>
struct Units<char16_t> {
    static bool Stops(char16_t) { return false; }
    static bool StopsName(char16_t) { return false; }
    static bool IsBlank(char16_t u) { return u <= 32; }
    static bool IsName(char16_t u) { return u < 128 ? IsNameUnit(u) : IsWideNameUnit(u); }
    template <typename Put>
    static void PutCharacter(uint32_t character, Put&& put) {
        Utf8Accumulator::emitCodePoint(character, put);
    }
};

template <>
struct Units<uint8_t> {
    static bool Stops(uint8_t u) { return u == 0 || u == 0xFF; }
    static bool StopsName(uint8_t u) { return u == 0xFF; }
    static bool IsBlank(uint8_t u) { return (u >= 1 && u <= 32) || (u >= 128 && u <= 254); }
    static bool IsName(uint8_t u) { return IsNameUnit(u); }
    template <typename Put>
    static void PutCharacter(uint32_t character, Put&& put) {
        uint8_t bytes[4];
        int n = EncodeUtf8(character, bytes);
        for (int i = 0; i < n; ++i) {
            put(bytes[i]);
        }
    }
};

// A name to look for: String units or bytes.
struct Name {
    Name(const String& s) : wide(s.c_str()), narrow(nullptr), length(s.length()) {}
    Name(const char* s) : wide(nullptr), narrow(s), length(static_cast<int>(std::strlen(s))) {}
    uint32_t at(int i) const {
        return wide != nullptr ? static_cast<uint32_t>(wide[i])
                               : static_cast<uint32_t>(static_cast<uint8_t>(narrow[i]));
    }
    const char16_t* wide;
    const char* narrow;
    int length;
};

// Where FindElementEnd found things; kOpen marks a start tag whose element
// continues past it.
struct Tag {
    int name = 0;
    int nameLength = 0;
};
constexpr int kEndTag = -2;
constexpr int kOpen = -3;

template <typename Unit>
struct Scan {
    using U = Units<Unit>;

    const Unit* text;
    int cursor;
    int end;

    bool Equals(int at, const Name& name, int count) const {
        if (count != name.length) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (static_cast<uint32_t>(text[at + i]) != name.at(i)) {
                return false;
            }
        }
        return true;
    }

    bool Equals(int a, int b, int count) const {
        for (int i = 0; i < count; ++i) {
            if (text[a + i] != text[b + i]) {
                return false;
            }
        }
        return true;
    }

    // Past the next occurrence of u; -1 when none (or a stop unit) comes first.
    int SkipPast(Unit u) {
        while (cursor < end) {
            Unit c = text[cursor];
            if (c == u) {
                return ++cursor;
            }
            if (U::Stops(c)) {
                return -1;
            }
            ++cursor;
        }
        return -1;
    }

    // To the first unit that is not blank; -1 at the end or a stop unit.
    int SkipBlanks() {
        while (cursor < end) {
            Unit c = text[cursor];
            if (U::Stops(c)) {
                return -1;
            }
            if (!U::IsBlank(c)) {
                return cursor;
            }
            ++cursor;
        }
        return -1;
    }

    // Past the next "?>"; a '?' consumes the unit after it as well.
    int SkipProcessingInstruction() {
        while (cursor < end) {
            Unit c = text[cursor];
            if (U::Stops(c)) {
                return -1;
            }
            ++cursor;
            if (c == '?') {
                if (cursor >= end || U::Stops(text[cursor])) {
                    return -1;
                }
                if (text[cursor++] == '>') {
                    return cursor;
                }
            }
        }
        return -1;
    }

    // Over name units; the position of the first other unit, -1 when the
    // name runs to the end.
    int ScanName() {
        while (cursor < end) {
            Unit c = text[cursor];
            if (U::StopsName(c)) {
                return -1;
            }
            if (!U::IsName(c)) {
                return cursor;
            }
            ++cursor;
        }
        return -1;
    }

    // Whether a CDATA section opens at text[at], just after its '<'.
    bool IsCdataStart(int at) const {
        static constexpr char kOpen[] = "![CDATA[";
        if (end - at < 8) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            if (text[at + i] != static_cast<Unit>(kOpen[i])) {
                return false;
            }
        }
        return true;
    }

    // Past the "]]>" that ends the CDATA section the cursor is in.
    int SkipCdata() {
        while (SkipPast('>') >= 0) {
            if (text[cursor - 2] == ']' && text[cursor - 3] == ']') {
                return cursor;
            }
        }
        return -1;
    }

    // The next tag that is neither a comment, a CDATA section nor a
    // processing instruction: the position just after its '<', cursor there.
    // A comment ends at the first '>' after its two dashes; "<!" without
    // dashes eats the rest.
    int NextTagStart() {
        for (;;) {
            if (SkipPast('<') < 0 || cursor >= end) {
                return -1;
            }
            Unit c = text[cursor];
            if (U::Stops(c)) {
                return -1;
            }
            if (c == '?') {
                ++cursor;
                if (SkipProcessingInstruction() < 0) {
                    return -1;
                }
            } else if (IsCdataStart(cursor)) {
                cursor += 8;
                if (SkipCdata() < 0) {
                    return -1;
                }
            } else if (c == '!') {
                ++cursor;
                if (SkipPast('-') < 0 || SkipPast('-') < 0 || SkipPast('>') < 0) {
                    return -1;
                }
            } else {
                return cursor;
            }
        }
    }

    // Past the '>' that ends the tag the cursor is in; quoted runs are
    // passed whole.
    int SkipTagEnd() {
        while (cursor < end) {
            Unit c = text[cursor];
            if (U::Stops(c)) {
                return -1;
            }
            ++cursor;
            if (c == '>') {
                return cursor;
            }
            if ((c == '"' || c == '\'') && SkipPast(c) < 0) {
                return -1;
            }
        }
        return -1;
    }

    // Whether the tag that ends just before `after` is self-closing.
    bool SelfClosed(int after) const { return text[after - 2] == '/'; }

    // Reads the first tag at or after from. Gives kEndTag for an end tag,
    // -1 when the start tag is incomplete, the position after it when the
    // element ends there (self-closing, or the stream's opening tag), else
    // kOpen with the cursor just after the start tag.
    int StartTag(int from, Tag& tag) {
        cursor = from;
        tag.name = NextTagStart();
        if (tag.name < 0) {
            return -1;
        }
        if (text[tag.name] == '/') {
            return kEndTag;
        }
        int nameEnd = ScanName();
        if (nameEnd < 0) {
            return -1;
        }
        tag.nameLength = nameEnd - tag.name;
        int after = SkipTagEnd();
        if (after < 0) {
            return -1;
        }
        if (SelfClosed(after) || Equals(tag.name, Name("stream:stream"), tag.nameLength)) {
            return after;
        }
        return kOpen;
    }

    // The position just after the element whose start tag is the first tag
    // at or after from; kEndTag when that tag is an end tag; -1 when the
    // element is not complete before end.
    int FindElementEnd(int from, Tag& tag) {
        int result = StartTag(from, tag);
        if (result != kOpen) {
            return result;
        }
        int depth = 0;
        while (cursor < end) {
            int t = NextTagStart();
            if (t < 0) {
                return -1;
            }
            bool endTag = text[t] == '/';
            int nameStart = endTag ? ++cursor : t;
            int nameEnd = ScanName();
            if (nameEnd < 0) {
                return -1;
            }
            bool same = nameEnd - nameStart == tag.nameLength &&
                        Equals(nameStart, tag.name, tag.nameLength);
            if (endTag) {
                if (same && depth == 0) {
                    return text[nameEnd] == '>' ? nameEnd + 1 : SkipPast('>');
                }
                if (same) {
                    --depth;
                }
            } else {
                int after = SkipTagEnd();
                if (after < 0) {
                    return -1;
                }
                if (same && !SelfClosed(after)) {
                    ++depth;
                }
            }
        }
        return -1;
    }

    // A quick test on a large incomplete element: the index of a '>' at or
    // after minimum that closes "</name", searching backwards from end;
    // results of StartTag are passed through. Nesting is not counted.
    int FindEndTagBackward(int from, int minimum) {
        Tag tag;
        int result = StartTag(from, tag);
        if (result != kOpen) {
            return result;
        }
        int lowest = cursor + tag.nameLength + 2;
        if (lowest < minimum) {
            lowest = minimum;
        }
        for (int i = end - 1; i >= lowest; --i) {
            if (text[i] == '>' && text[i - tag.nameLength - 2] == '<' &&
                text[i - tag.nameLength - 1] == '/' &&
                Equals(i - tag.nameLength, tag.name, tag.nameLength)) {
                return i;
            }
        }
        return -1;
    }

    // Steps over the next attribute of the tag the cursor is in (just after
    // its name or an attribute): the ranges of its name and of its value;
    // false at the tag's end or where the tag is incomplete.
    bool NextAttribute(int& nameStart, int& nameEnd, int& valueStart, int& valueEnd) {
        const int at = SkipBlanks();
        if (at < 0 || text[at] == '/' || text[at] == '>') {
            return false;
        }
        const int afterName = ScanName();
        if (afterName < 0 || SkipPast('=') < 0) {
            return false;
        }
        const int quote = SkipBlanks();
        if (quote < 0) {
            return false;
        }
        cursor = quote + 1;
        if (SkipPast(text[quote]) < 0) {
            return false;
        }
        nameStart = at;
        nameEnd = afterName;
        valueStart = quote + 1;
        valueEnd = cursor - 1;
        return true;
    }

    // The value range [valueStart, valueEnd) of the first attribute of that
    // name in the first tag from `from`.
    bool FindAttribute(int from, const Name& name, int& valueStart, int& valueEnd) {
        cursor = from;
        if (NextTagStart() < 0 || ScanName() < 0) {
            return false;
        }
        int nameStart = 0;
        int nameEnd = 0;
        while (NextAttribute(nameStart, nameEnd, valueStart, valueEnd)) {
            if (Equals(nameStart, name, nameEnd - nameStart)) {
                return true;
            }
        }
        return false;
    }

    // Moves past the start tag of the element from `from`; false when there
    // is none or it is self-closing (no children).
    bool EnterElement(int from) {
        cursor = from;
        if (NextTagStart() < 0) {
            return false;
        }
        int after = SkipTagEnd();
        return after >= 0 && !SelfClosed(after);
    }

    // The range [childStart, childEnd) of the first child of that name.
    bool FindChild(int from, const Name& name, int& childStart, int& childEnd) {
        if (!EnterElement(from)) {
            return false;
        }
        while (cursor < end) {
            int s = cursor;
            Tag tag;
            int e = FindElementEnd(s, tag);
            if (e < 0) {
                return false;
            }
            if (Equals(tag.name, name, tag.nameLength)) {
                childStart = s;
                childEnd = e;
                return true;
            }
            cursor = e;
        }
        return false;
    }

    // The next child after the one that ended at childCursor (0: the first
    // child of the element from `from`); childCursor moves past it.
    bool NextChild(int from, int& childCursor, int& childStart, int& childEnd) {
        if (childCursor != 0) {
            cursor = childCursor;
        } else if (!EnterElement(from)) {
            return false;
        }
        int s = cursor;
        if (s >= end) {
            return false;
        }
        Tag tag;
        int e = FindElementEnd(s, tag);
        if (e < 0) {
            return false;
        }
        childCursor = e;
        childStart = s;
        childEnd = e;
        return true;
    }

    // The content range of an element whose text (with any CDATA sections)
    // runs straight from its start tag to an end tag.
    bool FindText(int from, int& textStart, int& textEnd) {
        if (!EnterElement(from)) {
            return false;
        }
        int contentStart = cursor;
        for (;;) {
            int afterLt = SkipPast('<');
            if (afterLt < 0 || afterLt >= end) {
                return false;
            }
            if (text[afterLt] == '/') {
                textStart = contentStart;
                textEnd = afterLt - 1;
                return true;
            }
            if (!IsCdataStart(afterLt)) {
                return false;
            }
            cursor = afterLt + 8;
            if (SkipCdata() < 0) {
                return false;
            }
        }
    }
};

// A character XML allows in a document (below U+110000).
constexpr bool IsXmlCharacter(uint32_t value) {
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
}

// The character of the reference "&#digits;" or "&#xhex;" whose '&' is at
// text[at], with *semicolon at its ';'; false when there is no complete
// reference there or it names a character XML does not allow.
template <typename Unit>
bool CharacterReference(const Unit* text, int at, int stop, uint32_t* character, int* semicolon) {
    int i = at + 2;
    if (i > stop || text[at + 1] != '#') {
        return false;
    }
    bool hex = i < stop && text[i] == 'x';
    i += hex ? 1 : 0;
    int first = i;
    uint32_t value = 0;
    for (; i < stop && text[i] != ';'; ++i) {
        uint32_t u = text[i];
        uint32_t lower = u | 0x20;
        uint32_t digit;
        if (u >= '0' && u <= '9') {
            digit = u - '0';
        } else if (hex && lower >= 'a' && lower <= 'f') {
            digit = lower - 'a' + 10;
        } else {
            return false;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) {
            return false;
        }
    }
    if (i >= stop || i == first || !IsXmlCharacter(value)) {
        return false;
    }
    *character = value;
    *semicolon = i;
    return true;
}

// Decodes the five named entities and the character references in
// text[start, start + length), passing each resulting unit to put. Any other
// '&' is kept as it is. An attribute value also has each raw tab, line feed
// and carriage return read as a space, as XML normalises it; the same
// characters written as references stay.
template <typename Unit, typename Put>
void Unescape(const Unit* text, int start, int length, Put&& put, bool attribute = false) {
    static constexpr struct {
        const char* entity;  // after the '&'
        int length;
        char unit;
    } kEntities[] = {
        {"gt;", 3, '>'}, {"lt;", 3, '<'}, {"quot;", 5, '"'}, {"apos;", 5, '\''}, {"amp;", 4, '&'}};
    int stop = start + length;
    for (int i = start; i < stop; ++i) {
        if (text[i] != '&') {
            Unit u = text[i];
            put(attribute && (u == '\t' || u == '\n' || u == '\r') ? static_cast<Unit>(' ') : u);
            continue;
        }
        uint32_t character = 0;
        int semicolon = 0;
        if (CharacterReference(text, i, stop, &character, &semicolon)) {
            Units<Unit>::PutCharacter(character, put);
            i = semicolon;
            continue;
        }
        bool decoded = false;
        for (const auto& e : kEntities) {
            if (i + 1 + e.length > stop) {
                continue;
            }
            int k = 0;
            while (k < e.length && text[i + 1 + k] == static_cast<Unit>(e.entity[k])) {
                ++k;
            }
            if (k == e.length) {
                put(static_cast<Unit>(e.unit));
                i += e.length;
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            put(text[i]);
        }
    }
}

}  // namespace xmlscan

// The namespaces bound around a text that views read: by a stream header,
// or by an element that encloses the stream.
class XmlScope {
  public:
    // The namespace bound to prefix (empty: the default namespace); false
    // when none is.
    virtual bool Bound(std::u16string_view prefix, std::u16string_view* name) const = 0;

  protected:
    ~XmlScope() = default;
};

// A window onto one element inside a longer 16-bit text (a stanza buffer, a
// String holding a stanza, a settings file). Every accessor scans the text
// again from the view's start; child views point into the same text, so a
// view is valid only while that text is unchanged. The range may begin with
// blanks or text before the element's '<'. XmlElement is the owning variant.
class XmlView {
  public:
    XmlView() = default;

    // Points the view at text[start, start + length); cursors back to 0.
    // Its names are read in the namespaces of scope (not owned; null: those
    // of a client's stream, jabber:client and the stream prefix).
    void Init(const char16_t* text, int start, int length, const XmlScope* scope = nullptr);
    // As Init, but leaves the scan cursor (used while a reader moves its
    // buffer).
    void Reset(const char16_t* text, int start, int length);

    // The whole range; the empty text for an empty view.
    String ToString() const;
    // The range as a text that reads alone as it reads here: ToString, with
    // a declaration added to its first tag for each prefix (or the default
    // namespace) that its names use and that only the elements around it or
    // the scope bind. What a copy that leaves the stanza must be made of.
    String ToStringWithNamespaces() const;
    // The name of the first tag as written; the empty text when there is none.
    String Name();
    // That name without its prefix.
    String LocalName();
    // The namespace of that name, from the declarations of the element, of
    // the elements around it in the text and of the scope; the empty text
    // for none.
    String Namespace();
    // Whether the element is localName in the namespace ns.
    bool Is(const char* localName, const char* ns);
    // The namespace that prefix (empty: the default namespace) is bound to
    // at the first tag, as Namespace finds it; the empty text when none.
    String Bound(std::u16string_view prefix);
    // The entity-decoded value of the first tag's attribute; the empty text
    // when absent.
    String Attribute(const String& name);
    String Attribute(const char* name);
    // Whether the first tag has that attribute, an empty one included.
    bool HasAttribute(const char* name);
    bool HasAttribute(const String& name);
    // The same, with raw tabs and line breaks kept as they stand rather than
    // read as spaces: for files this program wrote before it wrote them as
    // character references.
    String AttributeKeepingBlanks(const char* name);
    // The entity-decoded text content, CDATA sections' units as they stand,
    // when it runs straight from the start tag to an end tag; else the empty
    // text.
    String Text();
    // The first child element written with that name, or else the first
    // whose prefix binds the name to this element's namespace; an empty view
    // when none.
    XmlView Child(const String& name);
    XmlView Child(const char* name);
    // The first child element that is localName in the namespace ns, however
    // written: a child of that name in another namespace is not it.
    XmlView Child(const char* localName, const char* ns);
    // Steps to the next child element: true and a view on it, or false.
    bool NextChild(XmlView& out);
    void ResetChildCursor() { childCursor_ = 0; }

    // The position just after the element whose start tag is the first tag at
    // or after from; -2 when that tag is an end tag; -1 when the element is
    // not complete within the view.
    int FindElementEnd(int from);
    // A cheap test for a large incomplete element: as FindElementEnd for
    // end tags, incomplete start tags, self-closing and stream tags; else the
    // index of a '>' at or after minimum (searching backwards) closing an end
    // tag of the element's name, or -1. Nesting is not counted.
    int FindEndTagBackward(int from, int minimum);

    // The range with the five named entities and character references
    // decoded; as an attribute value (xmlscan::Unescape) when attribute is set.
    static String Unescape(const char16_t* text, int start, int length, bool attribute = false);

    bool IsEmpty() const { return text_ == nullptr; }
    const char16_t* Units() const { return text_; }
    int Start() const { return start_; }
    int End() const { return end_; }

  private:
    // A view inside parent's text.
    XmlView(const XmlView& parent, int start, int end)
        : text_(parent.text_),
          start_(start),
          end_(end),
          root_(parent.root_),
          parentStart_(parent.start_),
          scope_(parent.scope_) {}
    xmlscan::Scan<char16_t> Scanner() const { return {text_, start_, end_}; }
    // Just after the '<' of the first tag; -1 when there is none.
    int FirstTag() const {
        auto scan = Scanner();
        return scan.NextTagStart();
    }
    XmlView Child(const xmlscan::Name& name);
    // The namespace bound to prefix at the start tag whose name is at name.
    String Resolve(int name, std::u16string_view prefix) const;
    // The same, from the declarations of the tags open there, walking the
    // text from the outermost element.
    String ResolveFromRoot(int name, const xmlscan::Name& declaration,
                           std::u16string_view prefix) const;
    // What prefix is bound to in a text read alone, with no scope.
    static String Unscoped(std::u16string_view prefix);
    String Attribute(const xmlscan::Name& name);

    const char16_t* text_ = nullptr;
    int cursor_ = 0;
    int start_ = 0;
    int end_ = 0;
    int childCursor_ = 0;  // where NextChild continues; 0 before the first child
    int root_ = 0;         // where the text's outermost element starts: names resolve from there
    // Where the view this one was taken from starts (-1: none): a name this
    // element does not bind itself resolves at that parent.
    int parentStart_ = -1;
    const XmlScope* scope_ = nullptr;
};

// An element's children with their local names and namespaces, in one pass:
// a prefix that a child does not declare itself is looked up at the parent
// once, where each child's own Namespace would walk the text from its start.
class XmlChildren {
  public:
    explicit XmlChildren(const XmlView& parent) : parent_(parent) { parent_.ResetChildCursor(); }

    // Steps to the next child element: true with it, its local name and
    // its namespace; false after the last.
    bool Next(XmlView& child, String& localName, String& ns);
    // The first remaining child that is localName in ns; an empty view when none.
    XmlView Find(const char* localName, const char* ns);
    XmlView Find(const String& localName, const String& ns);

  private:
    // The namespace of the child whose name was written with prefix.
    String NamespaceOf(XmlView& child, const String& prefix);

    XmlView parent_;
    std::vector<std::pair<String, String>> bound_;  // prefix, namespace at the parent
};
