#include "foundation/Encoding.h"

#include <cstring>

namespace {

const char hexDigits[] = "0123456789abcdef";

void appendHex(String& out, uint8_t byte) {
    out += static_cast<char16_t>(hexDigits[byte >> 4]);
    out += static_cast<char16_t>(hexDigits[byte & 0x0F]);
}

void appendPercent(String& out, unsigned byte) {
    out += u'%';
    appendHex(out, static_cast<uint8_t>(byte));
}

bool isAsciiAlnum(char16_t u) {
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

String HexBytes(const uint8_t* bytes, int n) {
    String out;
    for (int i = 0; i < n; ++i) {
        appendHex(out, bytes[i]);
    }
    return out;
}

String PercentEncodeByte(uint8_t byte) {
    String out;
    appendPercent(out, byte);
    return out;
}

String UrlEncode(const String& text) {
    static const char kept[] = "-_.!~*'()";
    String out;
    // A character above U+FFFF (a surrogate pair) is one 4-byte sequence.
    for (char c : text.toUtf8Bytes()) {
        auto byte = static_cast<uint8_t>(c);
        if (isAsciiAlnum(byte) || (byte != 0 && std::strchr(kept, byte) != nullptr)) {
            out += static_cast<char16_t>(byte);
        } else if (byte == ' ') {
            out += u'+';
        } else {
            appendPercent(out, byte);
        }
    }
    return out;
}

String BlanksAsReferences(const String& text) {
    String out;
    for (char16_t unit : text.units()) {
        switch (unit) {
            case u'\t':
                out += "&#9;";
                break;
            case u'\n':
                out += "&#10;";
                break;
            case u'\r':
                out += "&#13;";
                break;
            default:
                out += unit;
        }
    }
    return out;
}

String XmlEscape(const String& text) {
    const std::u16string& units = text.units();
    String out;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        switch (u) {
            case u'"':
                out += "&quot;";
                continue;
            case u'&':
                out += "&amp;";
                continue;
            case u'\'':
                out += "&apos;";
                continue;
            case u'<':
                out += "&lt;";
                continue;
            case u'>':
                out += "&gt;";
                continue;
            default:
                break;
        }
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            out += u;
            out += units[++i];
            continue;
        }
        bool allowed = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u < 0xD800) ||
                       (u >= 0xE000 && u <= 0xFFFD);
        if (allowed) {
            out += u;
        }
    }
    return out;
}
