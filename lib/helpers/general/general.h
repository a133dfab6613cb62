// Small shared functions of both server programs: ages, time texts, date
// layouts, file copies, MD5 names, ordinals, field lists and integer lists.
//
// Texts are UTF-8 byte strings and positions count bytes. No function keeps
// state; all may be called from any thread at once. Only CopyFile and
// SplitToInts report errors, and they pass on the failing step's error as it
// is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/decimal/decimal.h"

namespace omnix::helpers {

// ---- Dates and times ---------------------------------------------------------

// Age in whole years on eventDate of someone born on `birth`. A birthday on
// 29 February counts as reached on 1 March in years without that day. Unset
// dates are taken as the calendar accessors of Date answer for them.
int CalcAge(const date::Date& eventDate, const date::Date& birth);

// A user's date format ("dd.mm.yyyy") as a layout of Date::Format
// ("02.01.2006"): yyyy, yy, mm and dd (lower case only) become the four-digit
// year, two-digit year, month and day; everything else stays as it is.
std::string GetDateLayout(std::string_view df);

// A typed time ("1:02:03.5", "90", "1,5", "-1:00") as seconds. Colons
// separate seconds, minutes, hours and days (each further part to the left
// weighs 60 times more); the first full stop, else the first comma, starts
// a fraction of which the first four characters count, each digit 1 to 9 at
// its place and anything else as a zero. Each leading minus sign negates.
// Parts are read leniently (Decimal::Val); unreadable texts give 0.
decimal::Decimal GetDeciTimeFromString(std::string_view s);

// ---- Files and hashes ----------------------------------------------------------

// Copies the file src to dest (created or truncated, permission bits 0666
// before the umask) and flushes dest to disk. The first error of opening,
// copying or flushing is returned as the system call's SysError; both files
// are closed on every path. Copying a file onto itself (the same file under
// any name) leaves it as it is: truncating dest first would destroy src.
// The paths are used exactly as given: a caller that builds one from outside
// input checks it first (IsLocalPath).
errors::Error CopyFile(const std::string& src, const std::string& dest);

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string GetMD5Hash(std::string_view text);

// ---- Numbers and texts -----------------------------------------------------------

// n with its English suffix: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 101st.
// Negative numbers always get "th" (-1th).
std::string Ordinal(int64_t n);

// The position of the first byte at or after start that is not an ASCII
// digit; the length of str when there is none (also when start lies beyond).
size_t IndexOfNotNumber(std::string_view str, size_t start);

// The elements as decimal texts joined with glue; empty for no elements.
// With a glue of commas only digits, minus signs and commas come out, which
// is what integer lists written into SQL conditions rely on.
std::string JoinInts(std::span<const int64_t> items, std::string_view glue);
std::string JoinBytes(std::span<const uint8_t> items, std::string_view glue);

// The comma-separated integers of s ("1, 2,,3"): s and every piece trimmed of
// white space, empty pieces skipped. The first piece that is not a decimal
// integer fails with ParseInt's NumError and no list.
errors::Result<std::vector<int64_t>> SplitToInts(std::string_view s);

// The text for use inside a URL query value: every byte other than ASCII
// letters, digits, '-', '.', '_' and '~' as %XX with upper-case digits, so a
// blank becomes "%20".
std::string URLEscape(std::string_view value);

// Whether some element of haystack equals needle.
bool ContainsInt(int64_t needle, std::span<const int64_t> haystack);
bool ContainsByte(uint8_t needle, std::span<const uint8_t> haystack);
bool ContainsString(std::string_view needle, std::span<const std::string> haystack);

// Whether a and b have the same length and equal elements position by position.
bool IntSlicesIdentical(std::span<const int64_t> a, std::span<const int64_t> b);

// The names of the fields an API call asks for: a JSON array of texts
// ('["a","b"]') or comma-separated text. Commas inside quotation marks do not
// split, and pieces stay exactly as written (quotes and blanks included); the
// piece after the last comma is always there, also when empty. The empty
// text, "[]" and a JSON array that does not decode give no fields. The old
// XML form (a text longer than 7 bytes starting with "<field>" in any case)
// is no longer supported: it is logged at information level and gives no
// fields.
std::vector<std::string> SplitFieldList(std::string_view s);

// ---- A set of integers -------------------------------------------------------------

// Distinct 64-bit integers, gathered one at a time. Not synchronised.
class UniqueIntList {
 public:
  // Puts item into the set; an item already there changes nothing.
  void Add(int64_t item) { items.insert(item); }
  // The distinct integers; callers may not rely on an order (ascending here).
  std::vector<int64_t> Get() const { return {items.begin(), items.end()}; }

 private:
  std::set<int64_t> items;  // the distinct integers
};

// An empty set.
inline UniqueIntList NewUniqueList() { return {}; }

}  // namespace omnix::helpers
