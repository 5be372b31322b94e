#include "foundation/XmlView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Encoding.h"

void XmlView::Init(const char16_t* text, int start, int length, const XmlScope* scope) {
    Reset(text, start, length);
    cursor_ = 0;
    root_ = start;
    scope_ = scope;
}

void XmlView::Reset(const char16_t* text, int start, int length) {
    text_ = text;
    start_ = start;
    end_ = start + length;
    childCursor_ = 0;
}

String XmlView::ToString() const {
    if (text_ == nullptr || end_ <= start_) {
        return String();
    }
    return String(text_ + start_, end_ - start_);
}

namespace {

// A namespace name written back as a quoted value that reads as the same
// units.
String DeclarationValue(const String& name) {
    String out;
    for (char16_t u : name.units()) {
        if (u == u'&') {
            out += "&amp;";
        } else if (u == u'<') {
            out += "&lt;";
        } else if (u == u'\'') {
            out += "&apos;";
        } else {
            out += u;
        }
    }
    return BlanksAsReferences(out);
}

}  // namespace

String XmlView::ToStringWithNamespaces() const {
    String copy = ToString();
    // The outermost element read with no scope resolves alone as it does here.
    if (copy.isEmpty() || (root_ == start_ && scope_ == nullptr)) {
        return copy;
    }
    auto scan = Scanner();
    const int first = scan.NextTagStart();
    const int firstNameEnd = first < 0 || text_[first] == u'/' ? -1 : scan.ScanName();
    if (firstNameEnd < 0) {
        return copy;
    }
    std::vector<std::u16string_view> used;
    std::vector<std::u16string_view> declared;
    const auto add = [](std::vector<std::u16string_view>& set, std::u16string_view prefix) {
        if (std::find(set.begin(), set.end(), prefix) == set.end()) {
            set.push_back(prefix);
        }
    };
    const auto prefixOf = [](std::u16string_view name) {
        const size_t colon = name.find(u':');
        return colon == std::u16string_view::npos ? std::u16string_view() : name.substr(0, colon);
    };
    scan.cursor = start_;
    for (int tag = scan.NextTagStart(); tag >= 0; tag = scan.NextTagStart()) {
        if (text_[tag] == u'/') {
            if (scan.SkipPast(u'>') < 0) {
                break;
            }
            continue;
        }
        const int nameEnd = scan.ScanName();
        if (nameEnd < 0) {
            break;
        }
        add(used, prefixOf(std::u16string_view(text_ + tag, static_cast<size_t>(nameEnd - tag))));
        int nameStart = 0;
        int attributeEnd = 0;
        int valueStart = 0;
        int valueEnd = 0;
        while (scan.NextAttribute(nameStart, attributeEnd, valueStart, valueEnd)) {
            const std::u16string_view attribute(text_ + nameStart,
                                                static_cast<size_t>(attributeEnd - nameStart));
            if (attribute == u"xmlns" || attribute.substr(0, 6) == u"xmlns:") {
                if (tag == first) {
                    add(declared, attribute.substr(attribute.size() > 5 ? 6 : 5));
                }
            } else if (attribute.find(u':') != std::u16string_view::npos) {
                add(used, prefixOf(attribute));
            }
        }
        if (scan.SkipTagEnd() < 0) {
            break;
        }
    }
    String declarations;
    for (const std::u16string_view prefix : used) {
        if (prefix == u"xml" ||
            std::find(declared.begin(), declared.end(), prefix) != declared.end()) {
            continue;
        }
        const String bound = Resolve(first, prefix);
        // A prefix cannot be unbound by a declaration; the default namespace can.
        if (bound == Unscoped(prefix) || (bound.isEmpty() && !prefix.empty())) {
            continue;
        }
        declarations +=
            prefix.empty()
                ? String(" xmlns='")
                : " xmlns:" + String(prefix.data(), static_cast<int>(prefix.size())) + "='";
        declarations += DeclarationValue(bound) + "'";
    }
    if (declarations.isEmpty()) {
        return copy;
    }
    const int at = firstNameEnd - start_;
    return copy.substring(0, at) + declarations + copy.substring(at);
}

String XmlView::Name() {
    auto scan = Scanner();
    int name = scan.NextTagStart();
    int nameEnd = name < 0 ? -1 : scan.ScanName();
    cursor_ = scan.cursor;
    if (nameEnd < 0) {
        return String();
    }
    return String(text_ + name, nameEnd - name);
}

String XmlView::LocalName() {
    const String name = Name();
    return name.substring(name.indexOf(":") + 1);
}

String XmlView::Namespace() {
    auto scan = Scanner();
    const int name = scan.NextTagStart();
    const int nameEnd = name < 0 ? -1 : scan.ScanName();
    if (nameEnd < 0) {
        return String();
    }
    const std::u16string_view written(text_ + name, static_cast<size_t>(nameEnd - name));
    const size_t colon = written.find(u':');
    return Resolve(name, colon == std::u16string_view::npos ? std::u16string_view()
                                                            : written.substr(0, colon));
}

String XmlView::Bound(std::u16string_view prefix) {
    auto scan = Scanner();
    const int name = scan.NextTagStart();
    return name < 0 ? String() : Resolve(name, prefix);
}

bool XmlView::Is(const char* localName, const char* ns) {
    return LocalName() == String(localName) && Namespace() == String(ns);
}

// The tags from the outermost element's to this one's, with the innermost
// declaration of the prefix among those still open.
String XmlView::Resolve(int name, std::u16string_view prefix) const {
    const String declaration =
        prefix.empty() ? String("xmlns")
                       : "xmlns:" + String(prefix.data(), static_cast<int>(prefix.size()));
    const xmlscan::Name wanted(declaration);
    // A child's own declaration, else its parent's binding: walking from the
    // outermost element for each of many children would cost their number
    // times the text's length.
    if (parentStart_ >= 0 && name == FirstTag()) {
        xmlscan::Scan<char16_t> own{text_, name - 1, end_};
        int value = 0;
        int valueEnd = 0;
        if (own.FindAttribute(name - 1, wanted, value, valueEnd)) {
            return Unescape(text_, value, valueEnd - value, true);
        }
        xmlscan::Scan<char16_t> up{text_, parentStart_, end_};
        const int parent = up.NextTagStart();
        if (parent >= 0 && parent < name && text_[parent] != u'/') {
            return ResolveFromRoot(parent, wanted, prefix);
        }
    }
    return ResolveFromRoot(name, wanted, prefix);
}

String XmlView::ResolveFromRoot(int name, const xmlscan::Name& wanted,
                                std::u16string_view prefix) const {
    struct Declared {
        int value = -1;
        int valueEnd = -1;
    };
    std::vector<Declared> open;
    xmlscan::Scan<char16_t> scan{text_, root_, end_};
    for (;;) {
        const int tag = scan.NextTagStart();
        if (tag < 0) {
            break;
        }
        if (text_[tag] == u'/') {
            if (!open.empty()) {
                open.pop_back();
            }
            if (scan.SkipPast(u'>') < 0) {
                break;
            }
            continue;
        }
        xmlscan::Scan<char16_t> attributes{text_, tag - 1, end_};
        Declared d;
        if (!attributes.FindAttribute(tag - 1, wanted, d.value, d.valueEnd)) {
            d = Declared();
        }
        const int after = scan.SkipTagEnd();
        if (after < 0) {
            break;
        }
        open.push_back(d);
        if (tag == name) {
            for (auto o = open.rbegin(); o != open.rend(); ++o) {
                if (o->value >= 0) {
                    return Unescape(text_, o->value, o->valueEnd - o->value, true);
                }
            }
            break;
        }
        if (scan.SelfClosed(after)) {
            open.pop_back();
        }
    }
    if (prefix == u"xml") {
        return "http://www.w3.org/XML/1998/namespace";
    }
    std::u16string_view bound;
    if (scope_ != nullptr) {
        return scope_->Bound(prefix, &bound) ? String(bound.data(), static_cast<int>(bound.size()))
                                             : String();
    }
    return Unscoped(prefix);
}

String XmlView::Unscoped(std::u16string_view prefix) {
    return prefix.empty()        ? String("jabber:client")
           : prefix == u"stream" ? String("http://etherx.jabber.org/streams")
                                 : String();
}

String XmlView::Attribute(const String& name) {
    return Attribute(xmlscan::Name(name));
}

String XmlView::Attribute(const char* name) {
    return Attribute(xmlscan::Name(name));
}

String XmlView::Attribute(const xmlscan::Name& name) {
    auto scan = Scanner();
    int valueStart = 0;
    int valueEnd = 0;
    bool found = scan.FindAttribute(start_, name, valueStart, valueEnd);
    cursor_ = scan.cursor;
    return found ? Unescape(text_, valueStart, valueEnd - valueStart, true) : String();
}

bool XmlView::HasAttribute(const char* name) {
    return HasAttribute(String(name));
}

bool XmlView::HasAttribute(const String& name) {
    auto scan = Scanner();
    int valueStart = 0;
    int valueEnd = 0;
    return scan.FindAttribute(start_, xmlscan::Name(name), valueStart, valueEnd);
}

String XmlView::AttributeKeepingBlanks(const char* name) {
    auto scan = Scanner();
    int valueStart = 0;
    int valueEnd = 0;
    bool found = scan.FindAttribute(start_, xmlscan::Name(name), valueStart, valueEnd);
    cursor_ = scan.cursor;
    return found ? Unescape(text_, valueStart, valueEnd - valueStart) : String();
}

String XmlView::Text() {
    auto scan = Scanner();
    int textStart = 0;
    int textEnd = 0;
    bool found = scan.FindText(start_, textStart, textEnd);
    cursor_ = scan.cursor;
    if (!found) {
        return String();
    }
    // Only a CDATA section puts a '<' before the end tag.
    const char16_t* cdata = std::char_traits<char16_t>::find(
        text_ + textStart, static_cast<size_t>(textEnd - textStart), u'<');
    if (cdata == nullptr) {
        return Unescape(text_, textStart, textEnd - textStart);
    }
    std::u16string out;
    int at = textStart;
    while (at < textEnd) {
        const char16_t* open =
            std::char_traits<char16_t>::find(text_ + at, static_cast<size_t>(textEnd - at), u'<');
        const int plainEnd = open == nullptr ? textEnd : static_cast<int>(open - text_);
        const String plain = Unescape(text_, at, plainEnd - at);
        out.append(plain.c_str(), static_cast<size_t>(plain.length()));
        if (plainEnd == textEnd) {
            break;
        }
        // "<![CDATA[" ... "]]>", which FindText has found whole.
        const int contentStart = plainEnd + 9;
        int close = contentStart;
        while (!(text_[close] == u']' && text_[close + 1] == u']' && text_[close + 2] == u'>')) {
            ++close;
        }
        out.append(text_ + contentStart, static_cast<size_t>(close - contentStart));
        at = close + 3;
    }
    return String(out.data(), static_cast<int>(out.size()));
}

XmlView XmlView::Child(const String& name) {
    return Child(xmlscan::Name(name));
}

XmlView XmlView::Child(const char* name) {
    return Child(xmlscan::Name(name));
}

XmlView XmlView::Child(const xmlscan::Name& name) {
    auto scan = Scanner();
    int childStart = 0;
    int childEnd = 0;
    bool found = scan.FindChild(start_, name, childStart, childEnd);
    cursor_ = scan.cursor;
    if (found) {
        return XmlView(*this, childStart, childEnd);
    }
    // A child of ours written with a prefix.
    const String local =
        name.narrow != nullptr ? String(name.narrow) : String(name.wide, name.length);
    if (local.indexOf(":") >= 0) {
        return XmlView();
    }
    return XmlChildren(*this).Find(local, Namespace());
}

XmlView XmlView::Child(const char* localName, const char* ns) {
    return XmlChildren(*this).Find(localName, ns);
}

bool XmlChildren::Next(XmlView& child, String& localName, String& ns) {
    if (!parent_.NextChild(child)) {
        return false;
    }
    const String written = child.Name();
    const int colon = written.indexOf(":");
    localName = written.substring(colon + 1);
    ns = NamespaceOf(child, colon < 0 ? String() : written.substring(0, colon));
    return true;
}

XmlView XmlChildren::Find(const char* localName, const char* ns) {
    return Find(String(localName), String(ns));
}

XmlView XmlChildren::Find(const String& local, const String& wanted) {
    XmlView child;
    while (parent_.NextChild(child)) {
        const String written = child.Name();
        const int colon = written.indexOf(":");
        // The local name compared in place: most children are not it.
        if (written.length() - colon - 1 != local.length() ||
            !std::equal(local.c_str(), local.c_str() + local.length(),
                        written.c_str() + colon + 1)) {
            continue;
        }
        if (NamespaceOf(child, colon < 0 ? String() : written.substring(0, colon)) == wanted) {
            return child;
        }
    }
    return XmlView();
}

String XmlChildren::NamespaceOf(XmlView& child, const String& prefix) {
    const String declaration = prefix.isEmpty() ? String("xmlns") : "xmlns:" + prefix;
    if (child.HasAttribute(declaration)) {
        return child.Attribute(declaration);
    }
    for (const auto& known : bound_) {
        if (known.first == prefix) {
            return known.second;
        }
    }
    String ns =
        parent_.Bound(std::u16string_view(prefix.c_str(), static_cast<size_t>(prefix.length())));
    bound_.emplace_back(prefix, ns);
    return ns;
}

bool XmlView::NextChild(XmlView& out) {
    out = XmlView();
    auto scan = Scanner();
    int childStart = 0;
    int childEnd = 0;
    bool found = scan.NextChild(start_, childCursor_, childStart, childEnd);
    cursor_ = scan.cursor;
    if (found) {
        out = XmlView(*this, childStart, childEnd);
    }
    return found;
}

int XmlView::FindElementEnd(int from) {
    auto scan = Scanner();
    xmlscan::Tag tag;
    int result = scan.FindElementEnd(from < start_ ? start_ : from, tag);
    cursor_ = scan.cursor;
    return result;
}

int XmlView::FindEndTagBackward(int from, int minimum) {
    auto scan = Scanner();
    int result = scan.FindEndTagBackward(from < start_ ? start_ : from, minimum);
    cursor_ = scan.cursor;
    return result;
}

String XmlView::Unescape(const char16_t* text, int start, int length, bool attribute) {
    if (length <= 0) {
        return String();
    }
    const char16_t* plain = text + start;
    const char16_t* plainEnd = plain + length;
    while (plain < plainEnd && *plain != u'&' &&
           !(attribute && (*plain == u'\t' || *plain == u'\n' || *plain == u'\r'))) {
        ++plain;
    }
    if (plain == plainEnd) {
        return String(text + start, length);
    }
    std::u16string out;
    out.reserve(static_cast<size_t>(length));
    xmlscan::Unescape(
        text, start, length, [&out](char16_t u) { out.push_back(u); }, attribute);
    return String(out.data(), static_cast<int>(out.size()));
}
