#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <variant>

#include "data/Settings.h"
#include "foundation/String.h"

// How a settings value is kept in the file.
enum class SettingKind {
    Text,       // XML-escaped text
    Secret,     // protected text; a plain value from an older file is still read
    YesNo,      // "yes" or "no"
    Integer,    // decimal, with a minus sign when negative
    Integer64,  // the same in 64 bits, for byte totals that pass 2 GiB
    Guid,       // braced hexadecimal network GUID
    Decimal,    // text that holds a whole number, digits only (a port)
};

// What loading does when a key is missing from the file or empty.
enum class WhenAbsent {
    Cleared,           // empty text, or 0
    Kept,              // the value in memory stays
    Zero,              // the counter counts from 0
    SameAsInCounter,   // the inCounter just read
    SameAsOutCounter,  // the outCounter just read
    Now,               // the local date and time of the load
    NotRead,           // always written from the default, never read back
};

using SettingMember = std::variant<String Settings::*, bool Settings::*, int32_t Settings::*,
                                   int64_t Settings::*, NetworkGuid Settings::*>;

// The values a numeric key may hold: what the settings pages offer and the
// code that reads the key can take. An integer read outside [min, max] moves
// to the nearer end; with codes, any value but one of them takes the default.
// A decimal text outside [min, max], or not a number, reads as empty. Every
// numeric key has its range: the default one, with no bounds, marks a key
// that is not numeric.
struct SettingRange {
    int64_t min = std::numeric_limits<int64_t>::min();
    int64_t max = std::numeric_limits<int64_t>::max();
    std::span<const int32_t> codes = {};

    bool bounded() const {
        return !codes.empty() || min != std::numeric_limits<int64_t>::min() ||
               max != std::numeric_limits<int64_t>::max();
    }
};

struct SettingKey {
    const char* name;
    SettingKind kind;
    const char* defaultText;  // in the file's form; null for the program's version
    WhenAbsent absent;
    SettingMember member;
    SettingRange range = {};  // numeric keys only
    int32_t maxUnits = 0;     // text keys: a longer value is cut on load; 0 none
};

// Whether the key holds a number: an integer, or a decimal text.
bool IsNumericSetting(const SettingKey& key);

// Every key, in the order of the file.
extern const std::array<SettingKey, 97> SettingKeys;

// Sets the key's member from its text in the file's form (a secret already
// unprotected). A yes/no is true only for exactly "yes"; an integer is the
// leading decimal number, 0 when there is none, brought into the key's
// range; a text longer than the key's maxUnits is cut to them; a decimal text is kept only when it
// is a number in its range, else it is empty; an unreadable GUID is the Internet destination.
void AssignSetting(Settings& settings, const SettingKey& key, const String& text);

// The default of a key in the file's form.
String DefaultText(const SettingKey& key);

// The key's member as text in the file's form, before escaping or protection.
String SettingText(const Settings& settings, const SettingKey& key);

// The leading decimal number of a text as the C library reads one: blanks
// skipped, an optional sign, digits up to the first other unit; 0 when there
// is none. Clamped to the 32-bit range.
int32_t LeadingInteger(const String& text);

// The same clamped to the 64-bit range.
int64_t LeadingInteger64(const String& text);
