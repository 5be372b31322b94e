#include "foundation/XmlScanner.h"

#include <cstring>

#include "foundation/XmlView.h"

namespace {

using Scan = xmlscan::Scan<uint8_t>;

}  // namespace

XmlScanner::XmlScanner(const uint8_t* text, int offset, int length)
    : text(text), start(offset), end(offset + length) {}

std::unique_ptr<Buffer> XmlScanner::GetTagName() {
    Scan scan{text, start, end};
    int name = scan.NextTagStart();
    int nameEnd = name < 0 ? -1 : scan.ScanName();
    pos = scan.cursor;
    return nameEnd < 0 ? nullptr : Substring(text, name, nameEnd - name);
}

std::unique_ptr<Buffer> XmlScanner::GetAttribute(const char* name) {
    Scan scan{text, start, end};
    int valueStart = 0;
    int valueEnd = 0;
    bool found = scan.FindAttribute(start, xmlscan::Name(name), valueStart, valueEnd);
    pos = scan.cursor;
    if (!found) {
        return nullptr;
    }
    auto out = std::make_unique<Buffer>(valueEnd - valueStart + 1);
    int length = 0;
    xmlscan::Unescape(
        text, valueStart, valueEnd - valueStart, [&](uint8_t b) { out->data[length++] = b; }, true);
    out->length = length;
    return out;
}

std::unique_ptr<XmlScanner> XmlScanner::FindChild(const char* name) {
    Scan scan{text, start, end};
    int childStart = 0;
    int childEnd = 0;
    bool found = scan.FindChild(start, xmlscan::Name(name), childStart, childEnd);
    pos = scan.cursor;
    return found ? std::make_unique<XmlScanner>(text, childStart, childEnd - childStart) : nullptr;
}

std::unique_ptr<XmlScanner> XmlScanner::NextChild() {
    Scan scan{text, start, end};
    int childStart = 0;
    int childEnd = 0;
    bool found = scan.NextChild(start, nextChild, childStart, childEnd);
    pos = scan.cursor;
    return found ? std::make_unique<XmlScanner>(text, childStart, childEnd - childStart) : nullptr;
}

int XmlScanner::FindElementEnd(int position) {
    Scan scan{text, start, end};
    xmlscan::Tag tag;
    int result = scan.FindElementEnd(position < start ? start : position, tag);
    pos = scan.cursor;
    return result < 0 ? -1 : result;
}

std::unique_ptr<Buffer> XmlScanner::Substring(const uint8_t* text, int offset, int count) {
    auto out = std::make_unique<Buffer>(count + 1);
    std::memcpy(out->data, text + offset, static_cast<size_t>(count));
    out->length = count;
    return out;
}

std::unique_ptr<Buffer> XmlScanner::Unescape(const uint8_t* text, int offset, int count) {
    auto out = std::make_unique<Buffer>(count + 1);
    int length = 0;
    xmlscan::Unescape(text, offset, count, [&](uint8_t b) { out->data[length++] = b; });
    out->length = length;
    return out;
}
