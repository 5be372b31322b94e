#pragma once

#include "foundation/String.h"

#include <cstdint>

// A broken-down date and time; month 1-12, day 1-31, hour 0-23.
struct DateParts {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const DateParts&, const DateParts&) = default;
};

// A point in time as signed 32-bit seconds on the local wall clock: the
// seconds from 1970-01-01 00:00:00 to the local date and time, as if local
// time were UTC. History lines, caches, settings dates and message stamps are
// made from it. Only the legacy delayed-delivery stamp of XMPP is UTC; it is
// converted with the zone offset in force at that instant, summer time
// included.
class DateTime {
  public:
    DateTime() = default;

    // Now on the local wall clock; 0 when the clock cannot be read.
    static DateTime Now();
    static DateTime FromSeconds(std::int32_t seconds) { return DateTime(seconds); }
    // The seconds of that wall-clock date and time, without zone conversion;
    // 0 when it is no real date and time (month 0, 29 February 2009, 24:00)
    // or lies outside the 32-bit range.
    static DateTime FromParts(int year, int month, int day, int hour, int minute, int second);
    // 'YYYYMMDDTHH:MM:SS' in UTC to local time; a field that is missing or not
    // a number reads as 0, which usually makes an invalid date, read as 0.
    static DateTime ParseLegacyStamp(const String& text);

    std::int32_t seconds() const { return seconds_; }
    DateParts ToParts() const;

    String FormatTime() const;          // 07:05:09
    String FormatHourMinute() const;    // 07:05
    String FormatShortTime() const;     // 7:05
    String FormatDate() const;          // 2009-03-04
    String FormatDateTime() const;      // 2009-03-04 07:05:09
    String FormatDayMonthTime() const;  // 4/3 7:05
    // The value in UTC as 'YYYYMMDDTHH:MM:SS'.
    String FormatLegacyStamp() const;

    friend bool operator==(DateTime a, DateTime b) { return a.seconds_ == b.seconds_; }
    friend bool operator<(DateTime a, DateTime b) { return a.seconds_ < b.seconds_; }

  private:
    explicit DateTime(std::int32_t seconds) : seconds_(seconds) {}

    std::int32_t seconds_ = 0;
};

// The local zone's offset from UTC now, in seconds, local minus UTC, summer
// time included; 0 when the platform reports no zone.
int TimeZoneOffset();
