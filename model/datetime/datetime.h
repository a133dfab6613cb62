// The date-and-time value of the system: creation and change times of records,
// times in settings, history filters, date-time values of formulas.
//
// A DateTime is an instant of the time facility plus a has-zone flag:
//   - without zone it is a wall-clock date and time as typed or imported, with
//     no statement about the zone, held as that wall clock in UTC;
//   - with zone it is a real instant in its zone or fixed offset, as read from
//     an RFC 3339 text or taken from the computer's clock.
// Comparisons and differences reconcile the two (a zone-less value is read as
// wall-clock time in the other value's zone). The zero value is 1899-12-30,
// the zero date of the older desktop programs; the zero instant 0001-01-01
// counts as zero too, and zero values print as the empty text.
//
// The instant's own operations (calendar fields, clock, zone, Unix times,
// Equal/Compare, UTC/Local/In, Truncate, Format/AppendFormat, String and the
// text and binary encodings) are inherited unchanged: they look at the instant
// alone, never at the flag, and those that give an instant give a plain Time.
#pragma once

#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "model/date/time.h"

namespace omnix::datetime {

class DateTime : public date::Time {
 public:
  // The zero instant without zone (a zero value).
  DateTime() = default;
  DateTime(const date::Time& t, bool withZone) : date::Time(t), hasZone(withZone) {}

  // The instants compared after reconciling the flags: a zone-less value
  // facing one with zone is first read as wall clock in that value's zone.
  bool Before(const DateTime& c) const;
  bool After(const DateTime& c) const;
  // s - d after reconciling the flags, saturated at the limits of a Duration.
  date::Duration Sub(const DateTime& d) const;
  // The instant moved; the flag kept.
  DateTime Add(date::Duration d) const;
  // The wall clock moved by the calendar in the value's location (with
  // roll-over); the flag kept.
  DateTime AddDate(int year, int month, int day) const;
  // The instant rounded to a multiple of d; the flag kept.
  DateTime Round(date::Duration d) const;
  // The zero instant for a zero value, else the instant.
  date::Time ToTime() const;
  // The instant of ZeroDate (in whatever zone) or the zero instant.
  bool IsZero() const;
  bool HasZone() const { return hasZone; }
  // With zone: the same instant shown in tz. Without zone: the stored wall
  // clock read as local time in tz. Either way the result has a zone; a zero
  // value is returned unchanged.
  DateTime WithTimezone(date::Location tz) const;

  // "" for a zero value; with zone RFC 3339 without fraction
  // ("2024-05-01T10:00:00+02:00", "Z" for UTC); without zone
  // "2024-05-01 10:00:00", or "2024-05-01" when the clock shows 00:00:00.
  std::string ToString() const;
  // "" for a zero value; ToString for an empty df; the instant in layout df
  // when it is an exact UTC midnight, else in df followed by " 15:04:05".
  std::string ToStringWithDateFormat(std::string_view df) const;

  // ToString in double quotes ("" for a zero value).
  std::string MarshalJSON() const;
  // Reads a raw JSON token by its length: 0 or "" gives ZeroDate; 12 bytes a
  // quoted date, 21 a quoted date and time (both UTC, no zone); 22 or 27 a
  // quoted RFC 3339 text (with zone). Other lengths fail with "date time
  // format not supported"; a text its layout rejects returns the parse error.
  // On failure the value is unchanged.
  errors::Error UnmarshalJSON(std::string_view data);
  // The character data of an XML element, read with Parse; on failure the
  // value is left unchanged (and nothing is reported).
  void UnmarshalXML(std::string_view charData);

 private:
  bool hasZone = false;  // true: a real instant in its zone; false: a wall clock held in UTC
};

// 1899-12-30 00:00:00 UTC without zone.
DateTime ZeroDate();
// That wall clock in UTC without zone (out-of-range parts roll over).
DateTime New(int year, int month, int day, int hour, int minute, int second);
DateTime FromTime(const date::Time& t, bool hasZone);
// withZone: the current instant in the local zone; otherwise the current
// local wall clock (nanoseconds included) stored as UTC without zone.
DateTime Now(bool withZone);

struct ParseResult {
  DateTime value;  // ZeroDate when !ok
  bool ok = false;
};
// Lenient reading of typed and stored texts: day.month.year and
// day/month/year (with " hour:minute:second"), year-month-day (likewise),
// all without zone, or RFC 3339 with optional fraction (with zone).
ParseResult Parse(std::string_view str);

}  // namespace omnix::datetime
