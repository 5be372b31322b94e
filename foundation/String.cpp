#include "foundation/String.h"

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>

#include "foundation/Utf8.h"

namespace {

char16_t widen(char b) {
    // Sign extension: 0x80-0xFF become 0xFF80-0xFFFF.
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(b)));
}

void appendBytes(std::u16string& out, const char* bytes, size_t count) {
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(widen(bytes[i]));
    }
}

bool isSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// One unit mapped by the C library's wide-character tables in a UTF-8 locale,
// so that letters beyond ASCII map too; surrogates and anything that would
// not fit one unit stay as they are.
char16_t mapCase(char16_t u, bool upper) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (isSurrogate(u)) {
        return u;
    }
    wint_t mapped;
    if (utf8 != static_cast<locale_t>(nullptr)) {
        mapped = upper ? towupper_l(u, utf8) : towlower_l(u, utf8);
    } else if (u < 0x80) {
        mapped = upper ? towupper(u) : towlower(u);
    } else {
        mapped = u;
    }
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : u;
}

char16_t lowerAscii(char16_t u) {
    return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
}

}  // namespace

bool EqualsNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (lowerAscii(x) != lowerAscii(y)) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

String::String(Unit unit) : text_(1, unit) {}

String::String(const Unit* units, int count) : text_(units, units + count) {}

String::String(const Unit* units, int offset, int count) {
    const Unit* p = units + offset;
    int n = 0;
    while (n < count && p[n] != 0) {
        ++n;
    }
    text_.assign(p, p + n);
}

String::String(const char* bytes) {
    if (bytes != nullptr) {
        appendBytes(text_, bytes, std::strlen(bytes));
    }
}

String::String(const char* bytes, int offset, int count) {
    if (count > 0) {
        appendBytes(text_, bytes + offset, static_cast<size_t>(count));
    }
}

String& String::operator=(const String& other) {
    text_ = other.text_;
    return *this;
}

String& String::operator=(String&& other) noexcept {
    text_ = std::move(other.text_);
    return *this;
}

String& String::operator=(const char* bytes) {
    text_.clear();
    if (bytes != nullptr) {
        appendBytes(text_, bytes, std::strlen(bytes));
    }
    return *this;
}

String::Unit String::charAt(int index) const {
    if (index < 0 || index >= length()) {
        return 0xFFFF;
    }
    return text_[static_cast<size_t>(index)];
}

const char* String::narrow() const {
    narrow_.resize(text_.size());
    for (size_t i = 0; i < text_.size(); ++i) {
        narrow_[i] = static_cast<char>(text_[i] & 0xFF);
    }
    return narrow_.c_str();
}

std::string String::bytes() const {
    std::string out(text_.size(), '\0');
    for (size_t i = 0; i < text_.size(); ++i) {
        out[i] = static_cast<char>(text_[i] & 0xFF);
    }
    return out;
}

int String::compareTo(const String& other) const {
    int c = text_.compare(other.text_);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int String::compareLowerCased(const String& other) const {
    size_t common = std::min(text_.size(), other.text_.size());
    // ASCII letters without the locale's table: most names are ASCII.
    auto lower = [](char16_t u) { return u < 0x80 ? lowerAscii(u) : mapCase(u, false); };
    for (size_t i = 0; i < common; ++i) {
        char16_t a = lower(text_[i]);
        char16_t b = lower(other.text_[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (text_.size() == other.text_.size()) {
        return 0;
    }
    return text_.size() < other.text_.size() ? -1 : 1;
}

bool String::startsWith(const String& prefix) const {
    return text_.size() >= prefix.text_.size() &&
           text_.compare(0, prefix.text_.size(), prefix.text_) == 0;
}

bool String::endsWith(const String& suffix) const {
    return text_.size() >= suffix.text_.size() &&
           text_.compare(text_.size() - suffix.text_.size(), suffix.text_.size(), suffix.text_) ==
               0;
}

int String::indexOf(const String& sub) const {
    size_t pos = text_.find(sub.text_);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int String::indexOf(const String& sub, int from) const {
    if (from < 0 || from >= length()) {
        return -1;
    }
    size_t pos = text_.find(sub.text_, static_cast<size_t>(from));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int String::lastIndexOf(Unit unit, int from) const {
    if (text_.empty()) {
        return -1;
    }
    int last = length() - 1;
    if (from < 0 || from > last) {
        from = last;
    }
    for (int i = from; i >= 0; --i) {
        if (text_[static_cast<size_t>(i)] == unit) {
            return i;
        }
    }
    return -1;
}

String String::substring(int begin, int end) const {
    if (end > length()) {
        end = length();
    }
    if (begin < 0 || begin >= end) {
        return String();
    }
    return String(text_.data() + begin, end - begin);
}

String String::substring(int begin) const {
    return substring(begin, length());
}

String String::toLowerCase() const {
    String out(*this);
    for (auto& u : out.text_) {
        u = mapCase(u, false);
    }
    return out;
}

String String::toUpperCase() const {
    String out(*this);
    for (auto& u : out.text_) {
        u = mapCase(u, true);
    }
    return out;
}

String String::trim() const {
    size_t end = text_.size();
    while (end > 0 && text_[end - 1] == u' ') {
        --end;
    }
    size_t begin = 0;
    while (begin < end && text_[begin] == u' ') {
        ++begin;
    }
    return String(text_.data() + begin, static_cast<int>(end - begin));
}

std::string String::toUtf8Bytes() const {
    std::string out;
    out.reserve(text_.size() * 3);
    for (size_t i = 0; i < text_.size(); ++i) {
        uint32_t u = text_[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 &&
            text_[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
            ++i;
        }
        // Lone surrogates and the units of byte strings are encoded one by one.
        uint8_t bytes[4];
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(EncodeUtf8(u, bytes)));
    }
    return out;
}

String String::toUTF8() const {
    std::string utf8 = toUtf8Bytes();
    // A U+0000 unit ends the byte string, as for any zero-terminated text.
    return String(utf8.c_str());
}

String String::fromUtf8Bytes(const std::string& utf8) {
    String out;
    out.text_.reserve(utf8.size());
    Utf8Accumulator acc;
    for (char c : utf8) {
        acc.feed(static_cast<uint8_t>(c), [&](char16_t u) { out.text_.push_back(u); });
    }
    return out;
}

String String::fromUTF8() const {
    return fromUtf8Bytes(bytes());
}

String& String::operator+=(const String& other) {
    text_ += other.text_;
    return *this;
}

String& String::operator+=(const char* bytes) {
    if (bytes != nullptr) {
        appendBytes(text_, bytes, std::strlen(bytes));
    }
    return *this;
}

String& String::operator+=(Unit unit) {
    text_.push_back(unit);
    return *this;
}

String& String::replace(Unit oldUnit, Unit newUnit) {
    for (auto& u : text_) {
        if (u == oldUnit) {
            u = newUnit;
        }
    }
    return *this;
}

String& String::replace(int begin, int end, const String& other) {
    text_.replace(static_cast<size_t>(begin), static_cast<size_t>(end - begin), other.text_);
    return *this;
}

String operator+(const String& a, const String& b) {
    String out(a);
    out += b;
    return out;
}

String operator+(const String& a, String::Unit unit) {
    String out(a);
    out += unit;
    return out;
}

String operator+(const String& a, const char* bytes) {
    String out(a);
    out += bytes;
    return out;
}

String operator+(const String& a, int number) {
    String out(a);
    out += std::to_string(number).c_str();
    return out;
}
