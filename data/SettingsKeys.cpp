/*
 * Ties each attribute name of the settings file to a member of Settings through one constant
 * table, and turns file text into member values and back. AssignSetting switches on the kind of a
 * row, reads the text, brings numbers into the row's range and stores the result through Member;
 * SettingText goes the other way through the same rows. The code holds no state besides the
 * constant table. The order of the rows matters on load too: a row that copies inCounter or
 * outCounter when absent must stand below the row it copies, and the kind of a row must match the
 * type of its member.
 */
#include "data/SettingsKeys.h"

#include <algorithm>
#include <limits>
#include <string>

#include "foundation/Device.h"
#include "foundation/StringUtil.h"

namespace {

// The font size codes: small, medium, large.
constexpr int32_t kFontCodes[] = {8, 0, 16};
// With codes set, the bounds keep their unbounded defaults and InRange never looks at them. A
// stored 9 is therefore not moved to 8 or 16 as the nearer size but replaced by the default text
// of the row, here "8".
constexpr SettingRange kFontCode{.codes = kFontCodes};
// The ends belong to the range: a stored 150 loads as 100 and a stored -5 as 0.
constexpr SettingRange kVolume{0, 100};
// The top is the largest 32-bit value, so a clamped number still fits the int32_t member it is
// stored in.
constexpr SettingRange kNotNegative{0, std::numeric_limits<int32_t>::max()};
// Byte counters: 64 bits, never below 0.
constexpr SettingRange kCounter{0};
// The keep-alive kinds: an XMPP ping request, a single blank.
constexpr int32_t kPingCodes[] = {1, 2};
// Where the notice balloon stands, in pixels of the screen.
constexpr SettingRange kScreenPosition{0, 4095};
// Used by Decimal rows, which drop a bad value rather than move it: "70000" and "0" both load as
// the empty text, not as 65535 and 1.
constexpr SettingRange kPort{1, 65535};

}  // namespace

// The order of the rows is the order of the attributes in the file.
constinit const std::array<SettingKey, 97> SettingKeys = {{
    {"username", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::username},
    {"password", SettingKind::Secret, "", WhenAbsent::Cleared, &Settings::password},
    {"phone", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::phone},
    {"cookie", SettingKind::Secret, "", WhenAbsent::Cleared, &Settings::cookie},
    {"show_offline", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::show_offline},
    {"account", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::account},
    {"last_update", SettingKind::Integer, "0", WhenAbsent::Cleared, &Settings::last_update,
     kNotNegative},
    {"volumePopup", SettingKind::Integer, "60", WhenAbsent::Kept, &Settings::volumePopup, kVolume},
    {"volumeChat", SettingKind::Integer, "0", WhenAbsent::Kept, &Settings::volumeChat, kVolume},
    {"vibrateChat", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::vibrateChat},
    {"vibratePopup", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::vibratePopup},
    {"defaultFont", SettingKind::Integer, "8", WhenAbsent::Kept, &Settings::defaultFont, kFontCode},
    {"rosterFont", SettingKind::Integer, "8", WhenAbsent::Kept, &Settings::rosterFont, kFontCode},
    {"chatFont", SettingKind::Integer, "8", WhenAbsent::Kept, &Settings::chatFont, kFontCode},
    {"menuFont", SettingKind::Integer, "8", WhenAbsent::Kept, &Settings::menuFont, kFontCode},
    {"connection_type", SettingKind::Text, "TCP socket", WhenAbsent::Kept,
     &Settings::connection_type},
    {"host", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::host},
    {"port", SettingKind::Decimal, "", WhenAbsent::Cleared, &Settings::port, kPort},
    {"sortStatus", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::sortStatus},
    {"inCounter", SettingKind::Integer64, "0", WhenAbsent::Zero, &Settings::inCounter, kCounter},
    {"outCounter", SettingKind::Integer64, "0", WhenAbsent::Zero, &Settings::outCounter, kCounter},
    {"dateCounter", SettingKind::Text, "", WhenAbsent::Now, &Settings::dateCounter},
    {"mixChatTabs", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::mixChatTabs},
    {"language", SettingKind::Text, "en", WhenAbsent::Kept, &Settings::language},
    {"chatWordWrap", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::chatWordWrap},
    {"showGroups", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::showGroups},
    {"showIMGroups", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::showIMGroups},
    {"defaultDir", SettingKind::Text, "", WhenAbsent::Kept, &Settings::defaultDir},
    {"fullScreen", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::fullScreen},
    {"firstRun30016", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::firstRun30016},
    {"useSmiles", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::useSmiles},
    {"pingTimeout",
     SettingKind::Integer,
     "200000",
     WhenAbsent::Kept,
     &Settings::pingTimeout,
     {20000, 1200000}},
    {"pingType",
     SettingKind::Integer,
     "2",
     WhenAbsent::Kept,
     &Settings::pingType,
     {.codes = kPingCodes}},
    {"hideEditBox", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::hideEditBox},
    {"sendTypingNotifications", SettingKind::YesNo, "yes", WhenAbsent::Kept,
     &Settings::sendTypingNotifications},
    {"pageScroll", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::pageScroll},
    {"compression", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::compression},
    {"uncompressedInCounter", SettingKind::Integer64, "0", WhenAbsent::SameAsInCounter,
     &Settings::uncompressedInCounter, kCounter},
    {"uncompressedOutCounter", SettingKind::Integer64, "0", WhenAbsent::SameAsOutCounter,
     &Settings::uncompressedOutCounter, kCounter},
    {"showTabs", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::showTabs},
    {"showTabContacts", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::showTabContacts},
    {"showBackgroundImage", SettingKind::YesNo, "yes", WhenAbsent::Kept,
     &Settings::showBackgroundImage},
    {"msnUsername", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::msnUsername},
    {"msnPassword", SettingKind::Secret, "", WhenAbsent::Cleared, &Settings::msnPassword},
    {"icqUsername", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::icqUsername},
    {"icqPassword", SettingKind::Secret, "", WhenAbsent::Cleared, &Settings::icqPassword},
    {"yahooUsername", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::yahooUsername},
    {"yahooPassword", SettingKind::Secret, "", WhenAbsent::Cleared, &Settings::yahooPassword},
    {"aimUsername", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::aimUsername},
    {"aimPassword", SettingKind::Secret, "", WhenAbsent::Cleared, &Settings::aimPassword},
    {"codec", SettingKind::Text, "speex", WhenAbsent::Kept, &Settings::codec},
    {"speexMode", SettingKind::Integer, "4", WhenAbsent::Kept, &Settings::speexMode, {0, 5}},
    // -1 the Internet destination, -2 and -3 the last one used.
    {"accessPoint", SettingKind::Integer, "-2", WhenAbsent::Kept, &Settings::accessPoint, {-3, -1}},
    {"lastApn", SettingKind::Guid, "", WhenAbsent::Kept, &Settings::lastApn},
    {"volumeIncomeCallRing", SettingKind::Integer, "80", WhenAbsent::Kept,
     &Settings::volumeIncomeCallRing, kVolume},
    {"syslogDebugNew2", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::syslogDebugNew2},
    {"numberOfLinesInEdit",
     SettingKind::Integer,
     "1",
     WhenAbsent::Kept,
     &Settings::numberOfLinesInEdit,
     {1, 3}},
    {"sendMessageByFire", SettingKind::YesNo, "yes", WhenAbsent::Kept,
     &Settings::sendMessageByFire},
    {"sendMessageByEnter", SettingKind::YesNo, "yes", WhenAbsent::Kept,
     &Settings::sendMessageByEnter},
    {"hideSearchBoxNew", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::hideSearchBoxNew},
    {"chatTextAlignRight", SettingKind::YesNo, "no", WhenAbsent::Kept,
     &Settings::chatTextAlignRight},
    {"lastStatus", SettingKind::Integer, "1", WhenAbsent::Kept, &Settings::lastStatus, {0, 6}},
    {"lastStatusText",
     SettingKind::Text,
     "",
     WhenAbsent::Cleared,
     &Settings::lastStatusText,
     {},
     Settings::MaxStatusTextUnits},
    {"lastStatusPriority",
     SettingKind::Integer,
     "100",
     WhenAbsent::Kept,
     &Settings::lastStatusPriority,
     {-128, 127}},
    {"msnEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::msnEnable},
    {"icqEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::icqEnable},
    {"yahooEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::yahooEnable},
    {"aimEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::aimEnable},
    {"avatarHash", SettingKind::Text, "NOAVATAR", WhenAbsent::Cleared, &Settings::avatarHash},
    {"avatarHashDate", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::avatarHashDate},
    {"avatarsEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::avatarsEnable},
    {"avatarsSize", SettingKind::Integer, "1", WhenAbsent::Kept, &Settings::avatarsSize, {0, 2}},
    {"historyMessages",
     SettingKind::Integer,
     "20",
     WhenAbsent::Kept,
     &Settings::historyMessages,
     {0, 50}},
    {"historyWeeks", SettingKind::Integer, "4", WhenAbsent::Kept, &Settings::historyWeeks, {1, 16}},
    {"historyEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::historyEnable},
    {"showMessageTime", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::showMessageTime},
    {"srvHost", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::srvHost},
    {"srvPort", SettingKind::Decimal, "", WhenAbsent::Cleared, &Settings::srvPort, kPort},
    {"uniqId", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::uniqId},
    {"specialEffects", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::specialEffects},
    {"systemApp", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::systemApp},
    {"showAvatarsLoadInfo", SettingKind::YesNo, "yes", WhenAbsent::Kept,
     &Settings::showAvatarsLoadInfo},
    {"useTLS", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::useTLS},
    {"autoAwayEnable", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::autoAwayEnable},
    {"autoAwayTimeSec",
     SettingKind::Integer,
     "300",
     WhenAbsent::Kept,
     &Settings::autoAwayTimeSec,
     {60, 3600}},
    {"autoAwayMessage",
     SettingKind::Text,
     "",
     WhenAbsent::Cleared,
     &Settings::autoAwayMessage,
     {},
     Settings::MaxStatusTextUnits},
    {"showPhoneBook", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::showPhoneBook},
    {"collapseMessageSize",
     SettingKind::Integer,
     "2",
     WhenAbsent::Kept,
     &Settings::collapseMessageSize,
     {0, 3}},
    {"autoCollapseSize",
     SettingKind::Integer,
     "5",
     WhenAbsent::Kept,
     &Settings::autoCollapseSize,
     {0, 10}},
    {"showNotifyScreen", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::showNotifyScreen},
    {"notifyScreenPosX", SettingKind::Integer, "10", WhenAbsent::Kept, &Settings::notifyScreenPosX,
     kScreenPosition},
    {"notifyScreenPosY", SettingKind::Integer, "3", WhenAbsent::Kept, &Settings::notifyScreenPosY,
     kScreenPosition},
    {"enablePopup", SettingKind::YesNo, "yes", WhenAbsent::Kept, &Settings::enablePopup},
    {"showSendButton", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::showSendButton},
    {"wideScroller", SettingKind::YesNo, "no", WhenAbsent::Kept, &Settings::wideScroller},
    {"fileTransferType", SettingKind::Text, "", WhenAbsent::Cleared, &Settings::fileTransferType},
    {"version", SettingKind::Text, nullptr, WhenAbsent::NotRead, &Settings::version},
}};

namespace {

// The span from tab to carriage return covers tab, line feed, vertical tab, form feed and carriage
// return, which together with the blank are what isspace accepts in the C locale.
bool IsSpace(char16_t unit) {
    return unit == ' ' || (unit >= '\t' && unit <= '\r');
}

// Picks the member of the kind the key holds; the table pairs them.
template <typename T>
T& Member(Settings& settings, const SettingKey& key) {
    // std::get throws std::bad_variant_access when T is not the type the row's member points to. A
    // row of kind Text, Secret or Decimal must therefore name a String, YesNo a bool, Integer an
    // int32_t, Integer64 an int64_t and Guid a NetworkGuid.
    return settings.*std::get<T Settings::*>(key.member);
}

// The read-only twin, which lets SettingText work on a const Settings.
template <typename T>
const T& Member(const Settings& settings, const SettingKey& key) {
    return settings.*std::get<T Settings::*>(key.member);
}

// Brings a number into the range of its key. A list of codes takes precedence over the bounds,
// because between codes there is no meaningful nearest value. The default that replaces an unknown
// code is not checked again, so a row with codes must have one of them as its default text, as the
// font rows do with "8" and pingType with "2".
int64_t InRange(const SettingKey& key, int64_t value) {
    const SettingRange& range = key.range;
    if (!range.codes.empty()) {
        return std::find(range.codes.begin(), range.codes.end(), value) != range.codes.end()
                   ? value
                   : LeadingInteger64(DefaultText(key));
    }
    // std::clamp needs min <= max, so a row must not swap its bounds. A key without bounds passes
    // through unchanged, since its limits are those of int64_t.
    return std::clamp(value, range.min, range.max);
}

// The text when it is digits only and names a number in the key's range;
// else the empty text.
String DecimalInRange(const SettingKey& key, const String& text) {
    // The largest 18-digit number, 999999999999999999, is below 2^63, about 9.22e18, so
    // LeadingInteger64 cannot saturate here and the range test sees the true value. Leading zeros
    // count towards the 18.
    constexpr int kMostDigits = 18;  // still exact in 64 bits
    if (text.isEmpty() || text.length() > kMostDigits) {
        return String();
    }
    for (char16_t unit : text.units()) {
        // This test is stricter than LeadingInteger64, which would take " 80", "+80" or "80x" as
        // 80. Here each of them gives the empty text.
        if (unit < '0' || unit > '9') {
            return String();
        }
    }
    const int64_t value = LeadingInteger64(text);
    // The text itself is returned, not the number written anew, so "0080" passes as 80 but stays
    // "0080" in the member.
    return value >= key.range.min && value <= key.range.max ? text : String();
}

}  // namespace

// Decimal counts as numeric although its member is a String, because its text is held to a range
// just like the integers.
bool IsNumericSetting(const SettingKey& key) {
    return key.kind == SettingKind::Integer || key.kind == SettingKind::Integer64 ||
           key.kind == SettingKind::Decimal;
}

// A null default text stands for the program's version, which is asked for at the time of the call
// because the constant table cannot hold it. The "version" row is the one that uses this.
String DefaultText(const SettingKey& key) {
    return key.defaultText != nullptr ? String(key.defaultText) : AppVersion();
}

// Collects the digits as an unsigned magnitude and applies the sign at the end, so that both ends
// of the 64-bit range can be reached without signed overflow. Text after the digits is ignored: "
// -12ab" gives -12, while "ab" and a lone "-" give 0. Too large a number saturates instead of
// wrapping round.
int64_t LeadingInteger64(const String& text) {
    int i = 0;
    while (i < text.length() && IsSpace(text.charAt(i))) {
        ++i;
    }
    bool negative = false;
    if (text.charAt(i) == '-' || text.charAt(i) == '+') {
        negative = text.charAt(i) == '-';
        ++i;
    }
    // The magnitude stops at 2^63, which is still the smallest value negated.
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    uint64_t value = 0;
    for (; i < text.length() && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i) {
        const uint64_t digit = text.charAt(i) - '0';
        // The limit is tested before multiplying, so the product cannot pass 2^63. With value
        // 922337203685477580 and digit 8, (2^63 - 8) / 10 is that same value, and the step gives
        // exactly 2^63. With digit 9 the quotient is one less, so the value is set to the limit.
        // Once there it stays there, whatever digits follow.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    if (negative) {
        // The magnitude 2^63 has no positive int64_t, so it cannot be cast and then negated like
        // the smaller ones; the smallest value is returned directly. "-9223372036854775808" and
        // anything below it end here.
        return value == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
    }
    // Without a minus sign 2^63 is already one too many, so it becomes the maximum, 2^63 - 1.
    return value >= kLimit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
}

// Narrows the result of the 64-bit reader, which has already saturated, so a number of any length
// ends at the proper side: "3000000000" gives 2147483647, and a minus sign with forty nines gives
// -2147483648. A plain cast would wrap to an unrelated value.
int32_t LeadingInteger(const String& text) {
    return static_cast<int32_t>(std::clamp<int64_t>(LeadingInteger64(text),
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Overwrites the member whatever the text is, the empty text included, so a caller that wants to
// keep the old value on a missing attribute must not call it; ReadKey decides that. Bad input is
// not reported: it turns into the nearest value, the default or an empty one, depending on the
// kind and range.
void AssignSetting(Settings& settings, const SettingKey& key, const String& text) {
    switch (key.kind) {
        case SettingKind::Text:
        case SettingKind::Secret:
            // A maxUnits of 0 means no limit. The status texts are the rows that set one, and
            // CutToUnits shortens them on load.
            Member<String>(settings, key) =
                key.maxUnits > 0 ? CutToUnits(text, key.maxUnits) : text;
            break;
        case SettingKind::YesNo:
            // The comparison is exact, so "Yes", "true" and "1" all turn the setting off.
            Member<bool>(settings, key) = text == String("yes");
            break;
        case SettingKind::Decimal:
            Member<String>(settings, key) = DecimalInRange(key, text);
            break;
        // Text without a number reads as 0 and is then treated like any other value. For
        // pingTimeout "abc" gives 0, which clamps to 20000, not to the default 200000; for
        // pingType the same 0 is no known code, so the default 2 is taken.
        case SettingKind::Integer:
            // The table keeps the ranges of 32-bit keys within 32 bits.
            Member<int32_t>(settings, key) =
                static_cast<int32_t>(InRange(key, LeadingInteger(text)));
            break;
        case SettingKind::Integer64:
            // Needs the 64-bit reader: a byte total of 3000000000 would stop at 2147483647 in
            // LeadingInteger.
            Member<int64_t>(settings, key) = InRange(key, LeadingInteger64(text));
            break;
        case SettingKind::Guid:
            Member<NetworkGuid>(settings, key) = NetworkGuidFromText(text);
            break;
    }
}

// The counterpart of AssignSetting: for a member already inside its range, the text returned here
// reads back to the same number or flag. A secret comes back as plain text, so the caller has to
// protect it before writing, and ordinary text still needs escaping.
String SettingText(const Settings& settings, const SettingKey& key) {
    switch (key.kind) {
        case SettingKind::Text:
        case SettingKind::Secret:
        case SettingKind::Decimal:
            return Member<String>(settings, key);
        case SettingKind::YesNo:
            return Member<bool>(settings, key) ? "yes" : "no";
        case SettingKind::Integer:
            return String() + Member<int32_t>(settings, key);
        case SettingKind::Integer64:
            return String(std::to_string(Member<int64_t>(settings, key)).c_str());
        case SettingKind::Guid:
            return NetworkGuidText(Member<NetworkGuid>(settings, key));
    }
    // The switch returns for each named kind; this line gives the function a result should
    // key.kind hold some other value.
    return String();
}
