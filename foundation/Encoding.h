#pragma once

#include <cstdint>

#include "foundation/String.h"

// Text encodings the protocols need: hexadecimal digests and ids, form-URL
// encoding for HTTP requests and XML escaping for stanzas and the settings file.

// Two lower-case hexadecimal digits per byte, in order.
String HexBytes(const uint8_t* bytes, int n);

// "%" and two lower-case hexadecimal digits of the byte.
String PercentEncodeByte(uint8_t byte);

// The form-URL-encoded text: letters, digits and "-_.!~*'()" stay, the space
// becomes "+", every other character is percent-encoded as its UTF-8 bytes
// (a surrogate pair as one character, a lone surrogate as its own three
// bytes: it is meant for text, not for byte Strings).
String UrlEncode(const String& text);

// The text made safe inside XML character data and quoted attribute values:
// '"', '&', '\'', '<' and '>' become entities, and every unit that XML 1.0
// does not allow (U+0000 and the other controls but tab, LF and CR, U+FFFE,
// U+FFFF, and a surrogate that is not part of a pair) is dropped, so that no
// text can cut a stanza short or make it malformed.
String XmlEscape(const String& text);
// The text with its tabs, line feeds and carriage returns as character
// references: for an attribute value, in which a reader takes them raw as
// spaces.
String BlanksAsReferences(const String& text);
