#pragma once

#include <cstdint>
#include <string>

// The one text value of the program: UTF-16 code units, always followed by a
// zero unit. It also carries byte strings, one unit per byte: a byte becomes a
// unit by sign extension (0x80-0xFF give 0xFF80-0xFFFF) and a unit becomes a
// byte by its low 8 bits, so bytes survive a round trip through a String.
//
// Characters above U+FFFF are held as surrogate pairs; toUTF8 and fromUTF8
// convert them whole. Comparison is ordinal on units: no locale, no folding.
class String {
  public:
    using Unit = char16_t;

    String() = default;
    explicit String(Unit unit);
    String(const Unit* units, int count);
    // From a zero-terminated unit sequence: at most count units from offset on.
    String(const Unit* units, int offset, int count);
    // From a zero-terminated byte string, one unit per byte (sign-extended).
    String(const char* bytes);  // NOLINT: literals convert implicitly
    // Exactly count bytes from bytes + offset, zero bytes included.
    String(const char* bytes, int offset, int count);

    String(const String& other) : text_(other.text_) {}
    String(String&& other) noexcept : text_(std::move(other.text_)) {}
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* bytes);

    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }
    // The unit at index; 0xFFFF outside the text.
    Unit charAt(int index) const;
    const Unit* c_str() const { return text_.c_str(); }
    // The low byte of every unit, then a zero byte; valid until the next
    // narrow() on this String, a change of it, or its end.
    const char* narrow() const;
    // The low bytes as a std::string of exactly length() bytes.
    std::string bytes() const;
    const std::u16string& units() const { return text_; }

    bool equals(const String& other) const { return text_ == other.text_; }
    int compareTo(const String& other) const;
    // As toLowerCase() of both compared with compareTo, without the copies.
    int compareLowerCased(const String& other) const;
    bool startsWith(const String& prefix) const;
    bool endsWith(const String& suffix) const;
    int indexOf(const String& sub) const;
    int indexOf(const String& sub, int from) const;
    int lastIndexOf(Unit unit, int from) const;

    String substring(int begin, int end) const;
    String substring(int begin) const;
    String toLowerCase() const;
    String toUpperCase() const;
    String trim() const;
    // UTF-8 form of the text as a byte String; a U+0000 unit ends it.
    String toUTF8() const;
    // The text decoded from the UTF-8 bytes this byte String holds.
    String fromUTF8() const;

    // Convenience for the platform seam: UTF-8 std::string in and out.
    static String fromUtf8Bytes(const std::string& utf8);
    std::string toUtf8Bytes() const;

    String& operator+=(const String& other);
    String& operator+=(const char* bytes);
    String& operator+=(Unit unit);
    String& replace(Unit oldUnit, Unit newUnit);
    String& replace(int begin, int end, const String& other);

    friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }
    friend bool operator<(const String& a, const String& b) { return a.text_ < b.text_; }

  private:
    std::u16string text_;
    mutable std::string narrow_;  // scratch for narrow(); never copied
};

String operator+(const String& a, const String& b);
String operator+(const String& a, String::Unit unit);
String operator+(const String& a, const char* bytes);
String operator+(const String& a, int number);

// Two Strings, where a list of (key, text) pairs is built.
struct StringPair {
    StringPair(const String& a, const String& b) : first(a), second(b) {}
    String first;
    String second;
};

// True when the zero-terminated byte strings are equal but for the case of
// ASCII letters; bytes from 0x80 up compare as they are (in UTF-8 they are
// parts of characters, never letters on their own). False when either is
// null. For protocol texts, such as the call engine's candidate types and
// usernames, not for names people read.
bool EqualsNoCase(const char* a, const char* b);

// Guards against "text" + 'c' silently appending the number 99.
String operator+(const String& a, char c) = delete;
