#pragma once

#include <cstdint>
#include <vector>

#include "foundation/PeerText.h"
#include "foundation/String.h"

// Free functions over String shared by the whole program: replacing and
// splitting, delimited values in server replies, tests of typed texts, number
// parsing and formatting, random ids and the kind of an image in memory.
// Comparisons are ordinal and case-sensitive.

// Every occurrence of search (never empty), found left to right without
// overlap, replaced.
String ReplaceAll(const String& text, const String& search, const String& replacement);
// text with count in place of each "%NN%" (the language texts' mark for a number).
String WithCount(const String& text, int count);
// The pieces between occurrences of separator (never empty); empty pieces
// stay, but nothing follows a separator that ends the text. "" gives none.
std::vector<String> SplitString(const String& text, const String& separator);
// The text after the first delimiter; empty when it is absent.
String TextAfter(const String& text, const String& delimiter);
// The text between the first start delimiter and the first end delimiter
// after it; empty when either is absent.
String TextBetween(const String& text, const String& start, const String& end);

// Only the units '0' to '9'.
String DigitsOnly(const String& text);
// The first units of the text, at most most of them, a surrogate pair kept
// whole.
String CutToUnits(const String& text, int most);
String PhoneDigits(const String& text);
// A size for people, wherever one is shown (files, traffic, memory):
// "20 bytes" under a kilobyte, else the largest unit up to gigabytes that
// leaves a whole part, rounded to one decimal: "1.5 KB", "2.0 MB".
String FormatFileSize(int64_t bytes);

// True when every unit is an ASCII letter, a digit or one of extra.
bool IsMadeOf(const String& text, const char* extra);
// Whether part occurs anywhere in text.
bool ContainsText(const String& text, const String& part);
// Every unit '0' to '9' or '+' (true for "").
bool IsPhoneNumber(const String& text);
// Every unit from 32 to 126 (true for "").
bool IsPrintable(const String& text);
// Non-empty, letters, digits and "#%*+-._" only: a SIP user name.
bool IsValidUserName(const String& text);

// The value of the trailing run of digits after trimming blanks and
// lower-casing: hexadecimal after a leading "0x", else decimal; 0 when the
// text ends in anything else. No sign is read; wraps around in 64 bits.
int64_t ParseInteger(const String& text);
// The value of one hexadecimal digit, either case; -1 for any other unit.
int HexDigitValue(char16_t unit);
// A colour attribute's value, as ParseInteger.
int64_t ParseColor(const String& text);

// count units drawn evenly from alphabet (never empty) by the kernel's
// secure generator: ids and nonces that peers must not guess.
String RandomString(int count, const String& alphabet);
String RandomDigits(int count);
String RandomAlphanumeric(int count);
// ParseInteger of RandomDigits(count): leading zeros make it shorter.
int64_t RandomNumber(int count);

// Names from a server or a peer as a list inside one of our sentences: the
// first shown of them, each as OutsideText(name, maxUnits), joined by ", ",
// then, when there are more, ", " and moreText with %NN% as how many more.
String OutsideList(const std::vector<String>& names, int shown, int maxUnits,
                   const String& moreText);

// "image/jpeg", "image/png" or "image/gif" from the first 10 or more bytes of
// a picture; empty when they match none or are fewer.
String ImageMimeType(const uint8_t* bytes, int n);
