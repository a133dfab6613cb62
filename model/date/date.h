// The calendar date of the system: dates of birth, event and contest dates,
// due dates, reference dates of age groups.
//
// A Date is a day number counted from 1970-01-01 plus a flag that tells a set
// date from no date. Besides an unset date, two set dates also count as "no
// date" (IsZero): 0001-01-01 (ZeroDate) and 1899-12-30 (ZeroDateVB, the zero
// date of the older desktop programs); they print as the empty text and turn
// into the zero instant.
//
// Calendar arithmetic is that of the proleptic Gregorian calendar as the time
// facility (time.h) provides it. Day numbers outside 32 bits wrap.
//
// Conversions between instants and days:
//   - the day of an instant is the calendar date it shows in its own zone;
//   - the instant of a day is 00:00:00 UTC of that day.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "lib/helpers/sqlvalue.h"
#include "lib/log/errors/errors.h"
#include "model/date/period.h"
#include "model/date/time.h"

namespace omnix::date {

class Date;

// A signed count of days; also a day number (days since 1970-01-01).
struct PeriodOfDays {
  int32_t days = 0;  // the count

  constexpr PeriodOfDays() = default;
  // A count of days is an integer; it converts both ways.
  constexpr PeriodOfDays(int32_t d) : days(d) {}       // NOLINT(google-explicit-constructor)
  constexpr operator int32_t() const { return days; }  // NOLINT(google-explicit-constructor)

  // The set date with this day number.
  constexpr class Date Date() const;
};

inline constexpr PeriodOfDays ZeroDays = 0;

class Date {
 public:
  // No date (day 0, not set).
  constexpr Date() = default;

  // ---- Calendar accessors: from the day number alone; the flag is not
  // looked at, so an unset date answers for 1970-01-01 ----
  // year, month and day (the type's name cannot also name this accessor).
  CivilDate Ymd() const;
  int Year() const;
  int Month() const;    // 1 to 12
  int Day() const;      // 1 to 31
  int YearDay() const;  // 1 to 366
  date::Weekday Weekday() const;
  IsoWeek ISOWeek() const;
  int LastDayOfMonth() const;
  constexpr PeriodOfDays DaysSinceEpoch() const { return day; }
  // Not set, or 0001-01-01, or 1899-12-30.
  bool IsZero() const;

  // ---- Comparison and arithmetic ----
  // Both unset: equal; one set: not equal; both set: the same day.
  bool Equal(const Date& u) const;
  // Day numbers only; the flag is not looked at.
  bool Before(const Date& u) const { return day < u.day; }
  bool After(const Date& u) const { return day > u.day; }
  // The earlier (later) of the two; this date on a tie.
  Date Min(const Date& u) const { return u.day < day ? u : *this; }
  Date Max(const Date& u) const { return day < u.day ? u : *this; }
  // The days from u to this date.
  PeriodOfDays Sub(const Date& u) const;
  // The set date `days` later.
  Date Add(PeriodOfDays days) const;
  // The set date moved by the calendar (January 31 + 1 month is March 3, or
  // March 2 in a leap year).
  Date AddDate(int years, int months, int days) const;
  // AddDate with the period's years, months and days, each cut to whole
  // units toward zero; hours, minutes and seconds play no part.
  Date AddPeriod(const Period& delta) const;

  // ---- Instants ----
  // 00:00 UTC of the day; the zero instant for a zero date.
  Time UTC() const;
  // The start of the day in loc, taken as 00:00 UTC shifted back by the offset
  // loc has at that moment; the zero instant for a zero date.
  Time In(Location loc) const;
  Time Local() const { return In(Location::Local()); }

  // ---- Texts, JSON and SQL ----
  // "2024-05-01"; years from 10000 and negative years with their sign and at
  // least four digits ("+10000-01-01", "-0001-03-04"); empty for a zero date.
  std::string String() const;
  // String written to w; the count of bytes written, and "short write" when
  // the stream fails.
  errors::Result<int64_t> WriteTo(std::ostream& w) const;
  // String appended to w; the count of bytes appended.
  int64_t WriteTo(std::string& w) const;
  // 00:00 UTC of the day in a layout of the time facility; empty for a zero date.
  std::string Format(std::string_view layout) const;
  // String in double quotes ("" for a zero date).
  std::string MarshalJSON() const;
  std::string MarshalText() const { return String(); }
  // ParseISO of at most the first 10 characters; empty data changes nothing.
  // On failure the date is left unchanged. JSON strings are read through it.
  errors::Error UnmarshalText(std::string_view data);
  // String as a SQL parameter (the empty text for a zero date).
  helpers::SqlValue Value() const { return String(); }
  // Reads a SQL column: NULL changes nothing; an integer, or a text that is
  // one, is the day number (cut to 32 bits); another text goes through
  // AutoParse (on failure the date becomes unset and the error is returned);
  // an instant gives the date it shows in UTC (a driver's time point carries
  // no zone). Other kinds fail and change nothing.
  errors::Error Scan(const helpers::SqlValue& value);

 private:
  friend struct PeriodOfDays;
  constexpr Date(PeriodOfDays d, bool defined) : day(d), isDefined(defined) {}

  PeriodOfDays day;        // days since 1970-01-01 (a Thursday); negative before it
  bool isDefined = false;  // false: no date
};

constexpr Date PeriodOfDays::Date() const { return date::Date(*this, true); }

// 0001-01-01, the zero instant's date.
inline constexpr Date ZeroDate = PeriodOfDays(-719162).Date();
// 1899-12-30, the zero date of the older desktop programs.
inline constexpr Date ZeroDateVB = PeriodOfDays(-25569).Date();

// ---- Construction and parsing ----

// The set date; out-of-range months and days roll over (month 13 is January of
// the next year, day 0 the last day of the previous month).
Date New(int year, int month, int day);
// The set date that t shows in its own zone.
Date NewAt(const Time& t);
// The set date that the current time shows in loc.
Date TodayIn(Location loc);
// The value read with a layout of the time facility, then the date that the
// parsed instant shows in its parsed zone; the parser's error on failure.
errors::Result<Date> Parse(std::string_view layout, std::string_view value);
// Strict ISO 8601: [+-]YYYY-MM-DD or [+-]YYYYMMDD (years of four or more
// digits), optionally followed by a time part "T..." that is checked and
// dropped. Out-of-range months and days roll over.
errors::Result<Date> ParseISO(std::string_view value);
// Lenient reading of typed and imported dates: also day.month.year,
// day/month/year and year.month.day (any one punctuation character used
// twice), then ParseISO.
errors::Result<Date> AutoParse(std::string_view value);
// Days of the month (1 to 12; others roll over into the neighbouring years).
int DaysIn(int year, int month);

}  // namespace omnix::date
