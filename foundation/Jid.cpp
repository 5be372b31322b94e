#include "foundation/Jid.h"

#include <string>

#include "foundation/StringUtil.h"

namespace {

String textBefore(const String& text, const char* delimiter) {
    int at = text.indexOf(delimiter);
    return at < 0 ? text : text.substring(0, at);
}

// A number piece must read back as itself: an optional '-' and digits
// without a leading zero, or "0".
bool isCanonicalNumber(const String& piece) {
    String digits = piece.startsWith("-") ? piece.substring(1) : piece;
    if (digits.isEmpty() || DigitsOnly(digits).length() != digits.length()) {
        return false;
    }
    if (digits.charAt(0) == u'0') {
        return piece.length() == 1;
    }
    return true;
}

}  // namespace

String BareJid(const String& jid) {
    return textBefore(jid, "/");
}

String JidResource(const String& jid) {
    return TextAfter(jid, "/");
}

String JidNode(const String& jid) {
    return textBefore(jid, "@");
}

String JidDomain(const String& jid) {
    return TextAfter(jid, "@");
}

String HostPart(const String& address) {
    return textBefore(address, ":");
}

String PortPart(const String& address) {
    return TextAfter(address, ":");
}

bool IsValidJid(const String& text) {
    int at = text.indexOf("@");
    if (at <= 0) {
        return false;
    }
    return IsMadeOf(text.substring(0, at), "%-._") && IsValidHost(text.substring(at + 1));
}

bool IsValidHost(const String& text) {
    return !text.isEmpty() && IsMadeOf(text, ".-");
}

bool IsIpAddress(const String& text) {
    if (text.endsWith(".")) {
        return false;
    }
    std::vector<String> pieces = SplitString(text, ".");
    if (pieces.size() != 4) {
        return false;
    }
    for (const String& piece : pieces) {
        if (!isCanonicalNumber(piece)) {
            return false;
        }
    }
    return true;
}
