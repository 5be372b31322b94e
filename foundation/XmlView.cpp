#include "foundation/XmlView.h"

#include <string>

void XmlView::Init(const char16_t* text, int start, int length) {
    Reset(text, start, length);
    cursor_ = 0;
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
    return found ? XmlView(text_, childStart, childEnd) : XmlView();
}

bool XmlView::NextChild(XmlView& out) {
    out = XmlView();
    auto scan = Scanner();
    int childStart = 0;
    int childEnd = 0;
    bool found = scan.NextChild(start_, childCursor_, childStart, childEnd);
    cursor_ = scan.cursor;
    if (found) {
        out = XmlView(text_, childStart, childEnd);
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
