// The conversions between the raw values of the Variant kinds, as free
// functions so that the list kinds can run them over whole columns without
// building a Variant per element. Variant's own conversions are these.
//
// The day scale: day 0 is 1899-12-30 (00:00 UTC for date-times). Conversions
// never fail; a text that does not read gives the target's default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"

namespace omnix::variant {

// Day number (days since 1970-01-01) of 1899-12-30, day 0 of the day scale.
inline constexpr int32_t kDayScaleZero = -25569;
// Unix second of 1899-12-30 00:00:00 UTC.
inline constexpr int64_t kDayScaleZeroUnix = int64_t{kDayScaleZero} * 86400;

// ---- Floats -------------------------------------------------------------------

// f cut toward zero; NaN and values outside the 64-bit range give the most
// negative 64-bit integer, as the processor's conversion does.
int64_t FloatToInt(double f);
// The text form of a float: the shortest plain digits that read back to f;
// when that has ten or more digits after the point, f with exactly eight
// decimals instead, trailing zeros and a trailing point removed (1/3 is
// "0.33333333", -1.5e-10 is "-0"). NaN and infinities: "NaN", "+Inf", "-Inf".
std::string FloatToString(double f);
void AppendFloatString(std::string& out, double f);

// ---- Texts --------------------------------------------------------------------

// "1" and "-1" are true; so are texts of at most four bytes that upper-case
// (simple Unicode mapping) to "TRUE", "YES", "JA" or "WAHR". All else is false.
bool TextToBool(std::string_view s);
// The whole text as an optional sign and decimal digits within 64 bits; else 0.
int64_t TextToInt(std::string_view s);
// The text as a float (ParseFloat), else with every "," read as "."; else 0.
double TextToFloat64(std::string_view s);
// The text by Decimal::FromString, else with every "," read as "."; else 0.
decimal::Decimal TextToDecimal(std::string_view s);
// date::AutoParse of the first 10 bytes; 1899-12-30 when that fails.
date::Date TextToDate(std::string_view s);
// datetime::Parse of the text; datetime::ZeroDate() when that fails.
datetime::DateTime TextToDateTime(std::string_view s);

// ---- Dates and date-times on the day scale -----------------------------------------

// Days from 1899-12-30 (the defined flag is not looked at).
int64_t DateToInt(date::Date d);
inline double DateToFloat64(date::Date d) { return static_cast<double>(DateToInt(d)); }
// 00:00 UTC of the day without zone; the zero instant for an empty date.
datetime::DateTime DateToDateTime(date::Date d);
// The calendar date the value shows in its own zone; 0001-01-01 for an
// empty date-time.
date::Date DateTimeToDate(const datetime::DateTime& t);
// Days from 1899-12-30 00:00 UTC with the fraction of the day.
double DateTimeToFloat64(const datetime::DateTime& t);

// 1899-12-30 plus n days.
date::Date IntToDate(int64_t n);
// 1899-12-30 00:00 UTC (no zone) plus n days.
datetime::DateTime IntToDateTime(int64_t n);
// 1899-12-30 plus f cut toward zero, in days.
date::Date FloatToDate(double f);
// 1899-12-30 00:00 UTC (no zone) plus the whole days of f, then plus
// 24 × (3.6e12 × fraction) nanoseconds, cut toward zero: 1.5 is 1899-12-31
// 12:00, -0.25 is 1899-12-29 18:00.
datetime::DateTime FloatToDateTime(double f);

// a − b in days (DateTime::Sub, which reconciles the zone flags): whole
// hours plus the fraction of an hour, divided by 24. 36 hours give 1.5.
double DaysBetween(const datetime::DateTime& a, const datetime::DateTime& b);
// t plus days × 86400 × 10^9 nanoseconds (cut toward zero); flag kept.
datetime::DateTime AddDays(const datetime::DateTime& t, double days);
// t plus the decimal's seconds (raw × 100000 nanoseconds); flag kept.
datetime::DateTime AddSeconds(const datetime::DateTime& t, decimal::Decimal seconds);

// ---- Raw arithmetic shared with the list kinds ------------------------------------

// n / m cut toward zero, and n % m with the sign of n, for m != 0; the most
// negative integer divided by -1 wraps to itself (remainder 0) instead of
// trapping.
inline int64_t QuoInt(int64_t n, int64_t m) {
  return m == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(n)) : n / m;
}
inline int64_t RemInt(int64_t n, int64_t m) { return m == -1 ? 0 : n % m; }
// The product of two raw decimals (ten-thousandths), cut toward zero. A
// whole factor multiplies directly; otherwise the product is formed in 128
// bits, so a result within the decimal range is exact. Beyond it the result
// wraps.
int64_t DecimalProduct(int64_t a, int64_t b);
// The remainder of a float by a whole number m != 0, keeping the sign of f:
// (f cut toward zero) % m plus the fraction of f. 7.5 mod 2 is 1.5, -7.5 mod
// 2 is -1.5.
double FloatMod(double f, int64_t m);

// Same instant, same zone and same has-zone flag.
bool IdenticalDateTime(const datetime::DateTime& a, const datetime::DateTime& b);
// Same day number and same defined flag.
bool IdenticalDate(date::Date a, date::Date b);

}  // namespace omnix::variant
