/*
 * Checks a time value held as signed seconds of local wall-clock time: building it from parts, its
 * text forms, its order and its conversion from and to UTC stamps. The stamp and clock tests
 * depend on the process's time zone, so they set one through ScopedZone before calling the code.
 * The tests on parts and text set none, as the same parts must give the same seconds in any zone.
 */
#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Sets the process's time zone for one test and puts the old one back.
class ScopedZone {
  public:
    // Copies the old value before setenv, which may invalidate the pointer getenv returned. tzset
    // then makes the C library take up the new zone.
    explicit ScopedZone(const char* zone) {
        if (const char* old = getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // An empty TZ is not the same as a missing one, so a variable that was not set is removed
    // again.
    ~ScopedZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Has no value when TZ was not set at all.
    std::optional<std::string> old_;
};

std::string text(const String& s) {
    return s.toUtf8Bytes();
}

}  // namespace

TEST(DateTime, PartsAndTextForms) {
    struct Case {
        DateParts parts;
        // Zero is the start of 1970 and earlier times are negative: one second before it is -1.
        std::int32_t seconds;
        const char* dateTime;
        const char* hourMinute;
        const char* shortTime;
        // Day before month, without leading zeros: 4 March at 07:05 is "4/3 7:05".
        const char* dayMonthTime;
    };
    // Source: the text forms' own examples, plus both ends of the 32-bit range.
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0, "1970-01-01 00:00:00", "00:00", "0:00", "1/1 0:00"},
        {{2009, 3, 4, 7, 5, 9}, 1236150309, "2009-03-04 07:05:09", "07:05", "7:05", "4/3 7:05"},
        {{2009, 12, 25, 18, 30, 0},
         1261765800,
         "2009-12-25 18:30:00",
         "18:30",
         "18:30",
         "25/12 18:30"},
        {{1969, 12, 31, 23, 59, 59}, -1, "1969-12-31 23:59:59", "23:59", "23:59", "31/12 23:59"},
        {{2000, 2, 29, 12, 0, 0}, 951825600, "2000-02-29 12:00:00", "12:00", "12:00", "29/2 12:00"},
        {{2038, 1, 19, 3, 14, 7}, 2147483647, "2038-01-19 03:14:07", "03:14", "3:14", "19/1 3:14"},
        {{1901, 12, 13, 20, 45, 52},
         -2147483647 - 1,
         "1901-12-13 20:45:52",
         "20:45",
         "20:45",
         "13/12 20:45"},
    };
    for (const Case& c : cases) {
        const DateParts& p = c.parts;
        DateTime value = DateTime::FromParts(p.year, p.month, p.day, p.hour, p.minute, p.second);
        EXPECT_EQ(value.seconds(), c.seconds) << c.dateTime;
        // Goes back from the table's number, not from the value just built, so two matching errors
        // cannot cancel out.
        EXPECT_EQ(DateTime::FromSeconds(c.seconds).ToParts(), p) << c.dateTime;
        EXPECT_EQ(text(value.FormatDateTime()), c.dateTime);
        EXPECT_EQ(text(value.FormatHourMinute()), c.hourMinute);
        EXPECT_EQ(text(value.FormatShortTime()), c.shortTime);
        EXPECT_EQ(text(value.FormatDayMonthTime()), c.dayMonthTime);
    }
}

// 2100 is no leap year, since it divides by 100 but not by 400. The last two rows lie one second
// outside either end of the 32-bit range. Zero is also the valid start of 1970, so a caller cannot
// tell the two apart by the result.
TEST(DateTime, InvalidPartsGiveZero) {
    const DateParts invalid[] = {
        {2009, 2, 29, 0, 0, 0},     {2100, 2, 29, 0, 0, 0}, {2009, 0, 1, 0, 0, 0},
        {2009, 13, 1, 0, 0, 0},     {2009, 1, 32, 0, 0, 0}, {2009, 4, 31, 0, 0, 0},
        {2009, 1, 0, 0, 0, 0},      {2009, 1, 1, 24, 0, 0}, {2009, 1, 1, 0, 60, 0},
        {2009, 1, 1, 0, 0, 60},     {2009, 1, 1, -1, 0, 0}, {2038, 1, 19, 3, 14, 8},
        {1901, 12, 13, 20, 45, 51},
    };
    for (const DateParts& p : invalid) {
        EXPECT_EQ(DateTime::FromParts(p.year, p.month, p.day, p.hour, p.minute, p.second).seconds(),
                  0)
            << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":"
            << p.second;
    }
}

TEST(DateTime, OrdersBySignedSeconds) {
    // Compared as unsigned numbers, -5 would sort after 0.
    EXPECT_LT(DateTime::FromSeconds(-5), DateTime::FromSeconds(0));
    EXPECT_LT(DateTime::FromSeconds(0), DateTime::FromSeconds(1));
    EXPECT_FALSE(DateTime::FromSeconds(1) < DateTime::FromSeconds(1));
}

TEST(DateTime, LegacyStampsUseTheOffsetOfTheirInstant) {
    struct Case {
        const char* zone;
        const char* stamp;       // UTC
        const char* local;       // what the stamp reads as
        const char* formatBack;  // FormatLegacyStamp of that local value
    };
    // Berlin changes to summer time on 2009-03-29 at 01:00 UTC and back on
    // 2009-10-25 at 01:00 UTC; Etc/GMT-3 is three hours east all year.
    const Case cases[] = {
        {"Etc/GMT-3", "20090304T04:05:09", "2009-03-04 07:05:09", "20090304T04:05:09"},
        {"Europe/Berlin", "20090304T04:05:09", "2009-03-04 05:05:09", "20090304T04:05:09"},
        {"Europe/Berlin", "20090704T04:05:09", "2009-07-04 06:05:09", "20090704T04:05:09"},
        {"Europe/Berlin", "20090329T00:59:59", "2009-03-29 01:59:59", "20090329T00:59:59"},
        {"Europe/Berlin", "20090329T01:00:00", "2009-03-29 03:00:00", "20090329T01:00:00"},
        {"Europe/Berlin", "20091025T00:30:00", "2009-10-25 02:30:00", "20091025T00:30:00"},
        // The hour the change back repeats reads as its first occurrence.
        {"Europe/Berlin", "20091025T01:30:00", "2009-10-25 02:30:00", "20091025T00:30:00"},
        {"Europe/Berlin", "20091025T02:00:00", "2009-10-25 03:00:00", "20091025T02:00:00"},
        {"UTC", "20091231T23:59:59", "2009-12-31 23:59:59", "20091231T23:59:59"},
    };
    for (const Case& c : cases) {
        // Must stand before the parse, since parsing and formatting both use the zone. Berlin is
        // one hour ahead in March, so 04:05:09 reads as 05:05:09, and two hours ahead in July,
        // giving 06:05:09.
        ScopedZone zone(c.zone);
        DateTime local = DateTime::ParseLegacyStamp(String(c.stamp));
        EXPECT_EQ(text(local.FormatDateTime()), c.local) << c.zone << " " << c.stamp;
        // The way back is not always exact: on 2009-10-25 both 00:30 and 01:30 UTC read as 02:30
        // in Berlin, and both format as 00:30.
        EXPECT_EQ(text(local.FormatLegacyStamp()), c.formatBack) << c.zone << " " << c.stamp;
    }
}

TEST(DateTime, LocalTimeSkippedBySummerTimeFormatsWithTheEarlierOffset) {
    ScopedZone zone("Europe/Berlin");
    // 02:30 does not exist on 2009-03-29 in Berlin.
    DateTime skipped = DateTime::FromParts(2009, 3, 29, 2, 30, 0);
    // The offset before the change is one hour, so 02:30 becomes 01:30 UTC.
    EXPECT_EQ(text(skipped.FormatLegacyStamp()), "20090329T01:30:00");
}

TEST(DateTime, MalformedStampsReadMissingFieldsAsZero) {
    // With Berlin one hour ahead, the zero of an invalid date shows as 01:00:00, which proves that
    // the offset is still added.
    ScopedZone zone("Europe/Berlin");
    struct Case {
        const char* stamp;
        const char* local;
    };
    const Case cases[] = {
        // Too short or not numeric: an invalid date, read as 1970-01-01 UTC.
        {"", "1970-01-01 01:00:00"},
        {"2009", "1970-01-01 01:00:00"},
        {"garbage-stamp-xx", "1970-01-01 01:00:00"},
        // Without seconds: the missing field reads as 0.
        {"20090304T04:05", "2009-03-04 05:05:00"},
        // Separators are not looked at; fields read like atoi.
        {"20090304X04-05+09", "2009-03-04 05:05:09"},
        {"2009 3 4T 4: 5: 9", "2009-03-04 05:05:09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(DateTime::ParseLegacyStamp(String(c.stamp)).FormatDateTime()), c.local)
            << c.stamp;
    }
}

TEST(DateTime, NowIsLocalWallClock) {
    ScopedZone zone("Europe/Berlin");
    // Clock readings on both sides of Now() bracket its result, so the test holds even when a
    // second passes between the calls.
    std::int64_t before = time(nullptr);
    DateTime now = DateTime::Now();
    std::int64_t after = time(nullptr);
    tm local{};
    time_t at = static_cast<time_t>(before);
    localtime_r(&at, &local);
    // Local seconds are the UTC count plus the offset, for Berlin 3600 in winter and 7200 in
    // summer.
    EXPECT_GE(now.seconds(), before + local.tm_gmtoff);
    EXPECT_LE(now.seconds(), after + local.tm_gmtoff);
    EXPECT_EQ(TimeZoneOffset(), local.tm_gmtoff);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
