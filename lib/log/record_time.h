// The time layout of log records: 2024-05-01T10:00:00.250000+02:00.
//
// Exactly six digits of microseconds, the zone offset as a sign, hours, a
// colon and minutes; UTC is +00:00, never Z. Internal to the log library.
#pragma once

#include <chrono>
#include <string>

#include "lib/log/buffer.h"

namespace date {
class time_zone;
}  // namespace date

namespace omnix::log::detail {

// The machine's zone: the zone named by the TZ environment variable when it
// is set (an empty or unknown name gives UTC, as the C library does), else
// the system's configured zone. Looked up once.
const ::date::time_zone* LocalZone();

// Appends t in the record layout in the local zone. The text of the current
// second and the zone offset are cached per thread, so a record's timestamp
// costs a comparison and six digits.
void AppendTime(Buffer& dst, std::chrono::system_clock::time_point t);

// Appends t in the record layout in `zone` (no caching).
void AppendTimeIn(Buffer& dst, std::chrono::system_clock::time_point t,
                  const ::date::time_zone* zone);

// Days since 1970-01-01 to a proleptic Gregorian date, over the whole int64
// range of seconds that records can carry.
struct CivilDate {
  int64_t year;    // astronomical year (0 is 1 BC)
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};
CivilDate CivilFromDays(int64_t days);
// The inverse: days since 1970-01-01 of a date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// Appends "YYYY-MM-DD<sep>hh:mm:ss" of `local_seconds` (seconds since the
// epoch shifted by the zone offset). Years outside 0..9999 keep all digits
// and a minus sign for years before year 0.
void AppendCivil(Buffer& dst, int64_t local_seconds, char sep);

}  // namespace omnix::log::detail
