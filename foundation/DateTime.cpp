/*
 * Keeps a local wall-clock time as seconds counted from 1970-01-01 00:00 and converts it to and
 * from calendar parts, text and UTC. FromParts checks its parts and counts days with
 * daysFromCivil; ToParts reverses that through partsFromSeconds and feeds the local formatters.
 * The zone offset enters only in Now, the two legacy stamp methods and TimeZoneOffset.
 */
#include "foundation/DateTime.h"

#include <time.h>

#include <cstdio>
#include <limits>

namespace {

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the year's end.
    year -= month <= 2;
    // Integer division rounds toward zero, so negative years are moved down first: year -1 belongs
    // to era -1, not 0.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days, and 719468 is the day count of 1970-01-01 from
    // 0000-03-01, so that date gives 0.
    return era * 146097 + dayOfEra - 719468;
}

DateParts partsFromSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Before 1970 the remainder is negative: -1 second becomes day -1 with 86399 seconds left,
    // which is 23:59:59 on 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    // The leap days already passed are taken out before dividing by 365; otherwise days late in an
    // era would land in a later year.
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    DateParts parts;
    parts.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // Index 0 is March and 9 is December; 10 and 11 are January and February, for which the next
    // line adds the year that counting from March took away.
    parts.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    parts.year = static_cast<int>(yearOfEra + era * 400 + (parts.month <= 2));
    parts.hour = static_cast<int>(rest / 3600);
    parts.minute = static_cast<int>(rest / 60 % 60);
    parts.second = static_cast<int>(rest % 60);
    return parts;
}

// The zone offset in force at a UTC instant; 0 when the platform cannot tell.
std::int64_t offsetAtUtc(std::int64_t utc) {
    time_t instant = static_cast<time_t>(utc);
    tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        return 0;
    }
    // Seconds east of UTC, summer time included, so local time is UTC plus this value.
    return local.tm_gmtoff;
}

// The UTC instant of a local wall-clock time. A time that a change to summer
// time skips is read with the offset before the change; one that the change
// back repeats is read as its first occurrence.
std::int64_t utcFromLocal(std::int64_t local) {
    // The local count is used as if it were UTC. A day to either side is more than a zone offset,
    // so the probes fall before and after a change close to this time.
    std::int64_t before = offsetAtUtc(local - 86400);
    std::int64_t after = offsetAtUtc(local + 86400);
    for (std::int64_t offset : {before, after}) {
        // An offset is right only if it is in force at the instant it leads to. If it goes from
        // 3600 to 7200 at 01:00 UTC, local 02:30 fails with both: 01:30 UTC already has 7200 and
        // 00:30 UTC still has 3600. The fallback then gives 01:30 UTC.
        if (offsetAtUtc(local - offset) == offset) {
            return local - offset;
        }
    }
    return local - before;
}

DateTime fromLocalSeconds(std::int64_t seconds) {
    // The count is kept in 32 bits, so a date in 2040 gives the default DateTime instead of
    // wrapping round.
    if (seconds < std::numeric_limits<std::int32_t>::min() ||
        seconds > std::numeric_limits<std::int32_t>::max()) {
        return DateTime();
    }
    return DateTime::FromSeconds(static_cast<std::int32_t>(seconds));
}

// The leading number of units [begin, end) of text, read like atoi: blanks,
// an optional sign, then digits; 0 without digits.
int readField(const String& text, int begin, int end) {
    int i = begin;
    while (i < end && i < text.length() &&
           (text.charAt(i) == u' ' || (text.charAt(i) >= u'\t' && text.charAt(i) <= u'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < end && (text.charAt(i) == u'-' || text.charAt(i) == u'+')) {
        negative = text.charAt(i) == u'-';
        ++i;
    }
    int value = 0;
    while (i < end && text.charAt(i) >= u'0' && text.charAt(i) <= u'9') {
        value = value * 10 + (text.charAt(i) - u'0');
        ++i;
    }
    return negative ? -value : value;
}

template <typename... Args>
String format(const char* shape, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, shape, args...);
    return String(text);
}

}  // namespace

DateTime DateTime::Now() {
    time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1)) {
        return DateTime();
    }
    return fromLocalSeconds(now + offsetAtUtc(now));
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before the day because daysInMonth uses it as a table index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return DateTime();
    }
    std::int64_t days = daysFromCivil(year, month, day);
    return fromLocalSeconds(days * 86400 + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::ParseLegacyStamp(const String& text) {
    // Fields are taken from fixed positions, as in 20240131T09:05:07; the characters at 8, 11 and
    // 14 are passed over without a check.
    DateTime utc =
        FromParts(readField(text, 0, 4), readField(text, 4, 6), readField(text, 6, 8),
                  readField(text, 9, 11), readField(text, 12, 14), readField(text, 15, 17));
    // The stamp is in UTC, so the offset in force at that instant is added to get local time.
    return fromLocalSeconds(utc.seconds_ + offsetAtUtc(utc.seconds_));
}

DateParts DateTime::ToParts() const {
    return partsFromSeconds(seconds_);
}

String DateTime::FormatTime() const {
    DateParts p = ToParts();
    return format("%02d:%02d:%02d", p.hour, p.minute, p.second);
}

String DateTime::FormatHourMinute() const {
    DateParts p = ToParts();
    return format("%02d:%02d", p.hour, p.minute);
}

String DateTime::FormatShortTime() const {
    DateParts p = ToParts();
    return format("%d:%02d", p.hour, p.minute);
}

String DateTime::FormatDate() const {
    DateParts p = ToParts();
    return format("%d-%02d-%02d", p.year, p.month, p.day);
}

String DateTime::FormatDateTime() const {
    return FormatDate() + " " + FormatTime();
}

String DateTime::FormatDayMonthTime() const {
    DateParts p = ToParts();
    return format("%d/%d %d:%02d", p.day, p.month, p.hour, p.minute);
}

String DateTime::FormatLegacyStamp() const {
    // Goes back to UTC, the reverse of ParseLegacyStamp.
    DateParts p = partsFromSeconds(utcFromLocal(seconds_));
    return format("%d%02d%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

int TimeZoneOffset() {
    // This is the offset at the moment of the call, in seconds; it can differ after a change to or
    // from summer time.
    return static_cast<int>(offsetAtUtc(time(nullptr)));
}
