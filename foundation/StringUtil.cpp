#include "foundation/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "foundation/SecureRandom.h"

namespace {

bool isDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

bool isLetterOrDigit(char16_t u) {
    return isDigit(u) || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

template <typename Test>
bool everyUnit(const String& text, Test test) {
    for (char16_t u : text.units()) {
        if (!test(u)) {
            return false;
        }
    }
    return true;
}

}  // namespace

String ReplaceAll(const String& text, const String& search, const String& replacement) {
    if (search.isEmpty()) {
        return text;
    }
    String out;
    int from = 0;
    for (int at = text.indexOf(search, 0); at >= 0; at = text.indexOf(search, from)) {
        out += text.substring(from, at);
        out += replacement;
        from = at + search.length();
    }
    out += text.substring(from);
    return out;
}

String WithCount(const String& text, int count) {
    return ReplaceAll(text, "%NN%", String() + count);
}

std::vector<String> SplitString(const String& text, const String& separator) {
    std::vector<String> pieces;
    if (separator.isEmpty()) {
        return pieces;
    }
    int from = 0;
    while (from < text.length()) {
        int at = text.indexOf(separator, from);
        if (at < 0) {
            at = text.length();
        }
        pieces.push_back(text.substring(from, at));
        from = at + separator.length();
    }
    return pieces;
}

String TextAfter(const String& text, const String& delimiter) {
    int at = text.indexOf(delimiter);
    return at < 0 ? String() : text.substring(at + delimiter.length());
}

String TextBetween(const String& text, const String& start, const String& end) {
    int begin = text.indexOf(start);
    if (begin < 0) {
        return String();
    }
    begin += start.length();
    int stop = text.indexOf(end, begin);
    return stop < 0 ? String() : text.substring(begin, stop);
}

String CutToUnits(const String& text, int most) {
    if (text.length() <= most) {
        return text;
    }
    const char16_t last = most > 0 ? text.charAt(most - 1) : 0;
    return text.substring(0, last >= 0xD800 && last <= 0xDBFF ? most - 1 : most);
}

String DigitsOnly(const String& text) {
    String out;
    for (char16_t u : text.units()) {
        if (isDigit(u)) {
            out += u;
        }
    }
    return out;
}

String PhoneDigits(const String& text) {
    return DigitsOnly(text);
}

String FormatFileSize(int64_t bytes) {
    if (bytes >= 0 && bytes < 1024) {
        return String((std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes")).c_str());
    }
    static const char* const units[] = {" KB", " MB", " GB"};
    // Tenths of the unit, rounded to the nearest.
    auto tenthsOf = [bytes](int64_t unit) {
        return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
    };
    int64_t unit = 1024;
    size_t step = 0;
    while (step + 1 < std::size(units) && tenthsOf(unit) >= 10240) {
        unit *= 1024;
        ++step;
    }
    const int64_t tenths = tenthsOf(unit);
    return String(
        (std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + units[step]).c_str());
}

bool IsMadeOf(const String& text, const char* extra) {
    return everyUnit(text, [extra](char16_t u) {
        return isLetterOrDigit(u) || (u > 0 && u < 0x80 && std::strchr(extra, u) != nullptr);
    });
}

bool IsPhoneNumber(const String& text) {
    return everyUnit(text, [](char16_t u) { return isDigit(u) || u == u'+'; });
}

bool IsPrintable(const String& text) {
    return everyUnit(text, [](char16_t u) { return u >= 32 && u <= 126; });
}

bool IsValidUserName(const String& text) {
    return !text.isEmpty() && IsMadeOf(text, "#%*+-._");
}

int64_t ParseInteger(const String& text) {
    String t = text.trim().toLowerCase();
    int base = 10;
    if (t.startsWith("0x")) {
        t = t.substring(2);
        base = 16;
    }
    int first = t.length();
    while (first > 0) {
        char16_t u = t.charAt(first - 1);
        if (!isDigit(u) && !(base == 16 && u >= u'a' && u <= u'f')) {
            break;
        }
        --first;
    }
    uint64_t value = 0;
    for (int i = first; i < t.length(); ++i) {
        char16_t u = t.charAt(i);
        value = value * static_cast<uint64_t>(base) +
                static_cast<uint64_t>(isDigit(u) ? u - u'0' : u - u'a' + 10);
    }
    return static_cast<int64_t>(value);
}

int64_t ParseColor(const String& text) {
    return ParseInteger(text);
}

String RandomString(int count, const String& alphabet) {
    String out;
    if (alphabet.isEmpty()) {
        return out;
    }
    for (int i = 0; i < count; ++i) {
        out += alphabet.charAt(
            static_cast<int>(SecureRandomBelow(static_cast<uint32_t>(alphabet.length()))));
    }
    return out;
}

String RandomDigits(int count) {
    return RandomString(count, "0123456789");
}

String RandomAlphanumeric(int count) {
    return RandomString(count, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

int64_t RandomNumber(int count) {
    return ParseInteger(RandomDigits(count));
}

String ImageMimeType(const uint8_t* bytes, int n) {
    if (n < 10) {
        return String();
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 &&
        (std::memcmp(bytes + 6, "JFIF", 4) == 0 || std::memcmp(bytes + 6, "Exif", 4) == 0)) {
        return String("image/jpeg");
    }
    if (bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0) {
        return String("image/png");
    }
    if (std::memcmp(bytes, "GIF", 3) == 0) {
        return String("image/gif");
    }
    return String();
}

int HexDigitValue(char16_t unit) {
    if (unit >= '0' && unit <= '9') {
        return unit - '0';
    }
    if (unit >= 'a' && unit <= 'f') {
        return unit - 'a' + 10;
    }
    if (unit >= 'A' && unit <= 'F') {
        return unit - 'A' + 10;
    }
    return -1;
}

String OutsideList(const std::vector<String>& names, int shown, int maxUnits,
                   const String& moreText) {
    String list;
    const int count = static_cast<int>(names.size());
    for (int i = 0; i < count && i < shown; ++i) {
        list += (i == 0 ? "" : ", ") + OutsideText(names[static_cast<size_t>(i)], maxUnits);
    }
    if (count > shown) {
        list += (list.isEmpty() ? "" : ", ") + WithCount(moreText, count - std::max(shown, 0));
    }
    return list;
}

bool ContainsText(const String& text, const String& part) {
    return text.indexOf(part) >= 0;
}
