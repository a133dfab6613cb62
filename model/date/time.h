// The time facility of the system: instants that carry their zone, named and
// fixed zones, calendar construction with roll-over, calendar arithmetic, and
// the one layout engine for dates written as a reference date.
//
// An instant is whole seconds since 1970-01-01 00:00:00 UTC plus nanoseconds,
// together with the Location it is shown in. A single 64-bit nanosecond count
// spans only +-292 years and cannot hold the zero instant 0001-01-01, which
// the value types use as "no time"; seconds plus nanoseconds span far beyond
// any calendar the system meets.
//
// Layouts are written as the reference time
//
//   Mon Jan 2 15:04:05 MST 2006   (Unix 1136239445, zone offset -07:00)
//
// and every element of it stands for that element of the value:
//
//   year   2006 06            month  01 1 Jan January
//   day    02 2 _2            day of year  002 __2
//   weekday Mon Monday        hour   15 03 3, with PM or pm
//   minute 04 4               second 05 5
//   fraction .000 ,000 (exactly that many digits) .999 ,999 (trailing zeros
//            dropped; when parsing, any count is read after a second)
//   zone   MST (abbreviation), -07:00 -0700 -07 -07:00:00 -070000 (offset),
//          Z07:00 Z0700 Z07 Z07:00:00 Z070000 ("Z" for UTC, else the offset)
//
// Anything else in a layout is copied as is (formatting) or must appear as is
// (parsing; a run of spaces in the layout matches any run of spaces).
//
// Zones: UTC, Local (the machine's zone: the TZ environment variable, else
// /etc/localtime), IANA zones by name through LoadLocation, and fixed offsets
// through FixedZone. A Location is a pointer to an interned zone that lives for
// the whole process, so copying an instant never touches a reference count.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::date {

// A span of time in nanoseconds (about +-292 years).
using Duration = std::chrono::nanoseconds;

// Layouts the system uses by name.
inline constexpr std::string_view RFC3339 = "2006-01-02T15:04:05Z07:00";
inline constexpr std::string_view RFC3339Nano = "2006-01-02T15:04:05.999999999Z07:00";
inline constexpr std::string_view DateOnly = "2006-01-02";
inline constexpr std::string_view DateTime = "2006-01-02 15:04:05";
inline constexpr std::string_view TimeOnly = "15:04:05";

// Day of the week; 0 is Sunday.
enum Weekday : int { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// English names as layouts print them ("January", "Monday"); month 1 to 12.
std::string_view MonthName(int month);
std::string_view WeekdayName(Weekday day);

namespace detail {
struct Zone;  // defined in location.cpp; keeps <date/tz.h> out of this header
}  // namespace detail

// The zone in effect during one period of a Location.
struct ZonePeriod {
  std::string abbrev;  // abbreviation such as "CEST"; a fixed zone's name
  int offset = 0;      // seconds east of UTC
  bool isDST = false;  // daylight-saving time is in effect
  int64_t start = 0;   // first Unix second of the period; INT64_MIN when unbounded
  int64_t end = 0;     // first Unix second after it; INT64_MAX when unbounded
};

// A time zone: UTC, the machine's zone, an IANA zone or a fixed offset.
// Cheap to copy; equality is identity of the interned zone.
class Location {
 public:
  // UTC.
  constexpr Location() = default;

  static Location UTC() { return Location(); }
  // The machine's zone, read again whenever the TZ environment variable
  // changes: TZ unset means /etc/localtime, TZ empty or unknown means UTC.
  static Location Local();

  // The zone's name: "UTC", "Local", the IANA name or the fixed zone's name.
  std::string_view String() const;

  // The zone period in effect at a Unix second.
  ZonePeriod Lookup(int64_t unixSec) const;
  // The offset in effect at a Unix second (Lookup without the abbreviation).
  int OffsetAt(int64_t unixSec) const;
  // The Unix second whose wall clock here is `wallSec` (seconds since
  // 1970-01-01 00:00 of the wall clock). A wall clock that falls into a gap
  // (clocks put forward) or an overlap (clocks put back) is read with the
  // offset in effect before the change: in a gap the result lies after the
  // gap, shifted by its length (02:30 on a spring-forward night in Berlin is
  // 03:30 summer time); in an overlap it is the earlier of the two instants.
  int64_t FromWall(int64_t wallSec) const;
  // The offset of the zone abbreviation `abbrev` near a Unix second, if this
  // zone uses that abbreviation there (for parsing layouts with MST).
  std::optional<int> LookupAbbrev(std::string_view abbrev, int64_t unixSec) const;

  bool operator==(const Location&) const = default;

 private:
  friend struct detail::Zone;
  explicit constexpr Location(const detail::Zone* zone) : zone_(zone) {}

  const detail::Zone* zone_ = nullptr;  // interned, immortal; nullptr is UTC
};

// The IANA zone of that name ("Europe/Berlin"); "" and "UTC" give UTC, "Local"
// the machine's zone. Fails with "unknown time zone <name>".
errors::Result<Location> LoadLocation(std::string_view name);

// A zone that always has the offset `offset` (seconds east of UTC) and shows
// the name `name` (may be empty: layouts then print the offset).
Location FixedZone(std::string_view name, int offset);

// year, month and day of a calendar date.
struct CivilDate {
  int year = 1;   // proleptic Gregorian; 0 is 1 BC
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

// The ISO 8601 week: year and week number (1 to 53).
struct IsoWeek {
  int year = 0;  // the year the week belongs to (may differ from the date's)
  int week = 0;  // 1 to 53
};

// Time of day.
struct ClockTime {
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
};

// A zone's abbreviation and offset at an instant.
struct ZoneName {
  std::string name;  // abbreviation such as "CET"
  int offset = 0;    // seconds east of UTC
};

class Time;

// The bounds of a zone period; zero instants where the period is unbounded.
struct ZoneBoundsResult;

// An instant and the Location it is shown in.
// The default value is the zero instant 0001-01-01 00:00:00 UTC.
class Time {
 public:
  constexpr Time() = default;

  // ---- Calendar fields in the instant's own location ----
  CivilDate Date() const;
  int Year() const;
  int Month() const;    // 1 to 12
  int Day() const;      // 1 to 31
  int YearDay() const;  // 1 to 366
  date::Weekday Weekday() const;
  IsoWeek ISOWeek() const;
  ClockTime Clock() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Nanosecond() const { return nsec_; }  // 0 to 999999999

  // ---- Zone ----
  date::Location Location() const { return loc_; }
  ZoneName Zone() const;
  bool IsDST() const;
  // The period of the zone in effect at the instant, as instants in its
  // location; an unbounded side (or a zone without changes) is the zero instant.
  ZoneBoundsResult ZoneBounds() const;

  // ---- Unix times (the location plays no part) ----
  int64_t Unix() const { return sec_; }
  int64_t UnixMilli() const;
  int64_t UnixMicro() const;
  // Nanoseconds since 1970; wraps outside about 1678 to 2262.
  int64_t UnixNano() const;
  // The same instant as a system_clock time point (saturated at its limits).
  std::chrono::system_clock::time_point ToSysTime() const;

  // ---- Comparison of instants (the location plays no part) ----
  bool Equal(const Time& u) const { return sec_ == u.sec_ && nsec_ == u.nsec_; }
  bool Before(const Time& u) const { return sec_ < u.sec_ || (sec_ == u.sec_ && nsec_ < u.nsec_); }
  bool After(const Time& u) const { return u.Before(*this); }
  // -1, 0 or +1.
  int Compare(const Time& u) const { return Before(u) ? -1 : (After(u) ? 1 : 0); }
  // The zero instant 0001-01-01 00:00:00 UTC, in whatever location.
  bool IsZero() const { return sec_ == kZeroUnix && nsec_ == 0; }

  // ---- Arithmetic ----
  Time Add(Duration d) const;
  // t - u, saturated at the limits of Duration.
  Duration Sub(const Time& u) const;
  // The wall clock moved by whole years, months and days in the instant's
  // location, rolling over like MakeTime (January 31 + 1 month = March 3,
  // March 2 in a leap year).
  Time AddDate(int years, int months, int days) const;
  // Rounded to the nearest multiple of d counted from the zero instant,
  // halfway up; d <= 0 returns the instant unchanged.
  Time Round(Duration d) const;
  // Rounded down to a multiple of d counted from the zero instant.
  Time Truncate(Duration d) const;

  // ---- Other locations ----
  Time In(date::Location loc) const {
    Time t = *this;
    t.loc_ = loc;
    return t;
  }
  Time UTC() const { return In(date::Location::UTC()); }
  Time Local() const { return In(date::Location::Local()); }

  // ---- Texts and encodings ----
  // The instant in the layout (see the top of this file).
  std::string Format(std::string_view layout) const;
  // Format appended to b.
  void AppendFormat(std::string& b, std::string_view layout) const;
  // Debug text: "2006-01-02 15:04:05.999999999 -0700 MST".
  std::string String() const;
  // RFC 3339 with as many fraction digits as needed and "Z" for UTC. Fails for
  // a year outside 0 to 9999 or an offset of a day or more.
  errors::Result<std::string> MarshalText() const;
  // Reads RFC 3339 (strictly: two-digit hour, "." before a fraction); on
  // failure the instant is left unchanged.
  errors::Error UnmarshalText(std::string_view text);
  // Own binary form: version 1, Unix seconds (8 bytes), nanoseconds (4), zone
  // kind (1: 0 UTC, 1 offset) and offset in seconds (4), all big-endian. The
  // zone name is not kept: decoding gives UTC, Local when its offset matches,
  // or a nameless fixed zone.
  std::string MarshalBinary() const;
  errors::Error UnmarshalBinary(std::string_view data);

 private:
  friend Time FromUnix(int64_t sec, int64_t nsec, date::Location loc);
  friend Time FromSysTime(std::chrono::system_clock::time_point tp);
  friend Time MakeTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                       int64_t second, int64_t nsec, date::Location loc);

  // Seconds from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
  static constexpr int64_t kZeroUnix = -62135596800;

  constexpr Time(int64_t sec, int32_t nsec, date::Location loc)
      : sec_(sec), nsec_(nsec), loc_(loc) {}

  // Seconds since 1970-01-01 00:00 of the wall clock in the location.
  int64_t WallSeconds() const;

  int64_t sec_ = kZeroUnix;  // seconds since 1970-01-01 00:00:00 UTC
  int32_t nsec_ = 0;         // 0 to 999999999
  date::Location loc_;       // the zone the instant is shown in
};

struct ZoneBoundsResult {
  Time start;  // first instant of the period; zero instant when unbounded
  Time end;    // first instant after it; zero instant when unbounded
};

// ---- Making instants ----

// The current instant, in Local.
Time Now();
// The instant sec seconds and nsec nanoseconds after 1970-01-01 UTC, shown in
// loc (nsec may lie outside 0..999999999).
Time FromUnix(int64_t sec, int64_t nsec, Location loc = Location::Local());
Time FromUnixMilli(int64_t msec, Location loc = Location::Local());
Time FromUnixMicro(int64_t usec, Location loc = Location::Local());
// A system_clock time point as an instant in UTC.
Time FromSysTime(std::chrono::system_clock::time_point tp);

// The instant with that wall clock in loc. Out-of-range fields roll over
// (month 13 is January of the next year, day 0 the last day of the previous
// month, second -1 the last second of the previous minute). Wall clocks in a
// gap or overlap of loc are read as Location::FromWall documents.
Time MakeTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
              int64_t second, int64_t nsec, Location loc);

// ---- Parsing ----

// The value read with the layout. Without a zone in the value the result is
// in UTC; an offset that Local has at that instant gives Local, another
// offset a nameless fixed zone; an abbreviation that Local uses then gives
// Local, "UTC" gives UTC, another abbreviation a fixed zone of that name
// (offset 0, or the hours of "GMT+h"). Errors read
//   parsing time "x" as "2006-01-02": cannot parse "x" as "2006"
//   parsing time "2024-02-30": day out of range
errors::Result<Time> ParseTime(std::string_view layout, std::string_view value);
// ParseTime, but a value without zone is read in loc, and loc (not Local)
// is the zone tried for offsets and abbreviations.
errors::Result<Time> ParseTimeInLocation(std::string_view layout, std::string_view value,
                                         Location loc);
// ParseTime and ParseTimeInLocation for callers that try several layouts or
// drop the failure: true and *out set when the value fits the layout, else
// false with *out unchanged. No error and no message are made on failure.
bool TryParseTime(std::string_view layout, std::string_view value, Time* out);
bool TryParseTimeInLocation(std::string_view layout, std::string_view value, Location loc,
                            Time* out);

// Days in a month of a year (month 1 to 12).
int DaysInMonth(int64_t year, int month);
bool IsLeapYear(int64_t year);

// Appends x in decimal, at least `width` digits (zero-padded), '-' first when
// negative: the number writer of the layouts, for writers of fixed forms.
void AppendInt(std::string& b, int64_t x, int width);

}  // namespace omnix::date
