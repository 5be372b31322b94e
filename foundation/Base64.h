#pragma once

#include <cstdint>

#include "foundation/String.h"

// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4):
// SASL exchanges, avatars, vCard photos, in-band file data.

// Writes the Base64 form of n bytes to out, one unbroken line, and a zero
// byte after it; returns the number of characters, 4 * ceil(n / 3). out holds
// at least that many plus one bytes.
int Base64Encode(const uint8_t* bytes, char* out, int n);

// Decodes n characters of Base64 text into out and writes a zero byte after
// the decoded bytes; returns their number. Lenient: zero bytes, CR, LF and
// "=" are skipped wherever they stand, any other character outside the
// alphabet counts as the value 0, and a final group of two or three
// characters gives one or two bytes. out holds at least 3 * n / 4 + 1 bytes.
int Base64Decode(const char* text, uint8_t* out, int n);

// The Base64 text of the String's bytes.
String Base64EncodeText(const String& bytes);

// The bytes decoded from the text as a byte String, ending at the first zero
// byte; for texts, not for binary data (use Base64Decode for that).
String Base64DecodeText(const String& text);
