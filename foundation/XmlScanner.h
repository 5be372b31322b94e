#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Buffer.h"

// Reads an element of 8-bit (UTF-8) text without converting it: the call
// engine's reader of session stanzas. A scanner is a cursor over a range of
// borrowed text that must outlive it; each call rescans from the range's
// start. Values come back as new Buffers and scanners owned by the caller;
// null means absent. The rules are those of XmlView; in addition a NUL or
// 0xFF byte stops every search, and bytes 128-254 count as blanks between
// attributes.
class XmlScanner {
  public:
    XmlScanner(const uint8_t* text, int offset, int length);

    // The name of the first element in the range.
    std::unique_ptr<Buffer> GetTagName();
    // The entity-decoded value of the first element's attribute.
    std::unique_ptr<Buffer> GetAttribute(const char* name);
    // The first child element with that name (case-sensitive, prefix
    // included).
    std::unique_ptr<XmlScanner> FindChild(const char* name);
    // The next child element; null after the last.
    std::unique_ptr<XmlScanner> NextChild();
    void ResetChildCursor() { nextChild = 0; }
    // The position just after the element whose start tag is the first tag
    // at or after position; -1 when it is incomplete or the tag is an end
    // tag.
    int FindElementEnd(int position);

    // text[offset, offset + count) with a NUL after it.
    static std::unique_ptr<Buffer> Substring(const uint8_t* text, int offset, int count);
    // As Substring, with the five named entities decoded.
    static std::unique_ptr<Buffer> Unescape(const uint8_t* text, int offset, int count);

    const uint8_t* text;
    int pos = 0;
    int start;
    int end;
    int nextChild = 0;  // just after the child NextChild returned last; 0 before the first
};
