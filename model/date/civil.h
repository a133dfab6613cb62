// Proleptic Gregorian calendar arithmetic on day numbers (days since
// 1970-01-01), shared by the files of the time facility. Internal header.
#pragma once

#include <cstdint>

namespace omnix::date::civil {

inline constexpr int64_t kSecondsPerDay = 86400;

// Floor division and modulo for a positive divisor.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

constexpr bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Tables at namespace scope: a table local to a function is rebuilt on the
// stack at every call.
inline constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline constexpr int kDaysBeforeMonth[13] = {0,   31,  59,  90,  120, 151, 181,
                                             212, 243, 273, 304, 334, 365};

// Days of the month (1 to 12) in year y.
constexpr int DaysIn(int64_t y, int m) { return (m == 2 && IsLeap(y)) ? 29 : kDaysInMonth[m - 1]; }

// Days before the first of month m (1 to 13) in a year that is not leap.
constexpr int DaysBeforeMonth(int m) { return kDaysBeforeMonth[m - 1]; }

// Day number of y-m-d (m 1 to 12, d 1 to 31). Exact for |y| below about 2.5e16;
// the callers keep years within the range of 64-bit seconds.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;                                   // [0, 399]
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
  return era * 146097 + doe - 719468;
}

struct Ymd {
  int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The calendar date of a day number.
constexpr Ymd CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;                                       // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Ymd{yoe + era * 400 + (m <= 2), m, d};
}

// 0 is Sunday; day 0 (1970-01-01) was a Thursday.
constexpr int WeekdayOfDays(int64_t z) { return static_cast<int>(FloorMod(z + 4, 7)); }

// Addition that wraps instead of overflowing (instants far outside any
// calendar wrap, as they do in the runtime the system was first written for).
constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace omnix::date::civil
