// The layout engine: formatting and parsing with layouts written as the
// reference time Mon Jan 2 15:04:05 MST 2006 (see time.h).
//
// The elements, their matching rules and the error texts follow the runtime
// the system's stored layouts and messages were first written for, so that a
// layout means the same here and messages read the same.

#include <limits>

#include "model/date/civil.h"
#include "model/date/time.h"

namespace omnix::date {

namespace {

enum Std : int {
  kNone,
  kLongMonth,              // "January"
  kMonth,                  // "Jan"
  kNumMonth,               // "1"
  kZeroMonth,              // "01"
  kLongWeekDay,            // "Monday"
  kWeekDay,                // "Mon"
  kDay,                    // "2"
  kUnderDay,               // "_2"
  kZeroDay,                // "02"
  kUnderYearDay,           // "__2"
  kZeroYearDay,            // "002"
  kHour,                   // "15"
  kHour12,                 // "3"
  kZeroHour12,             // "03"
  kMinute,                 // "4"
  kZeroMinute,             // "04"
  kSecond,                 // "5"
  kZeroSecond,             // "05"
  kLongYear,               // "2006"
  kYear,                   // "06"
  kPM,                     // "PM"
  kpm,                     // "pm"
  kTZ,                     // "MST"
  kISO8601TZ,              // "Z0700"
  kISO8601SecondsTZ,       // "Z070000"
  kISO8601ShortTZ,         // "Z07"
  kISO8601ColonTZ,         // "Z07:00"
  kISO8601ColonSecondsTZ,  // "Z07:00:00"
  kNumTZ,                  // "-0700"
  kNumSecondsTz,           // "-070000"
  kNumShortTZ,             // "-07"
  kNumColonTZ,             // "-07:00"
  kNumColonSecondsTZ,      // "-07:00:00"
  kFracSecond0,            // ".0", ".00", ... exactly that many digits
  kFracSecond9,            // ".9", ".99", ... trailing zeros dropped
};

// One step through a layout: literal text, then an element, then the rest.
struct Chunk {
  std::string_view prefix;  // literal text before the element
  Std std = kNone;          // the element; kNone when the layout is used up
  int fracDigits = 0;       // fraction elements: count of digits
  char fracSep = '.';       // fraction elements: '.' or ','
  std::string_view suffix;  // the layout after the element
};

bool StartsWithLower(std::string_view s) { return !s.empty() && s[0] >= 'a' && s[0] <= 'z'; }

bool IsDigitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

Chunk Make(std::string_view layout, size_t i, Std std, size_t len) {
  Chunk c;
  c.prefix = layout.substr(0, i);
  c.std = std;
  c.suffix = layout.substr(i + len);
  return c;
}

bool At(std::string_view layout, size_t i, std::string_view what) {
  return layout.size() >= i + what.size() && layout.substr(i, what.size()) == what;
}

Chunk NextChunk(std::string_view layout) {
  for (size_t i = 0; i < layout.size(); ++i) {
    switch (layout[i]) {
      case 'J':  // January, Jan
        if (At(layout, i, "Jan")) {
          if (At(layout, i, "January")) return Make(layout, i, kLongMonth, 7);
          if (!StartsWithLower(layout.substr(i + 3))) return Make(layout, i, kMonth, 3);
        }
        break;
      case 'M':  // Monday, Mon, MST
        if (At(layout, i, "Mon")) {
          if (At(layout, i, "Monday")) return Make(layout, i, kLongWeekDay, 6);
          if (!StartsWithLower(layout.substr(i + 3))) return Make(layout, i, kWeekDay, 3);
        }
        if (At(layout, i, "MST")) return Make(layout, i, kTZ, 3);
        break;
      case '0':  // 01, 02, 03, 04, 05, 06, 002
        if (i + 1 < layout.size() && layout[i + 1] >= '1' && layout[i + 1] <= '6') {
          static constexpr Std kZeroX[] = {kZeroMonth,  kZeroDay,    kZeroHour12,
                                           kZeroMinute, kZeroSecond, kYear};
          return Make(layout, i, kZeroX[layout[i + 1] - '1'], 2);
        }
        if (At(layout, i, "002")) return Make(layout, i, kZeroYearDay, 3);
        break;
      case '1':  // 15, 1
        if (At(layout, i, "15")) return Make(layout, i, kHour, 2);
        return Make(layout, i, kNumMonth, 1);
      case '2':  // 2006, 2
        if (At(layout, i, "2006")) return Make(layout, i, kLongYear, 4);
        return Make(layout, i, kDay, 1);
      case '_':  // _2, _2006, __2
        if (At(layout, i, "_2")) {
          // "_2006" is a literal underscore followed by the year.
          if (At(layout, i + 1, "2006")) return Make(layout, i + 1, kLongYear, 4);
          return Make(layout, i, kUnderDay, 2);
        }
        if (At(layout, i, "__2")) return Make(layout, i, kUnderYearDay, 3);
        break;
      case '3':
        return Make(layout, i, kHour12, 1);
      case '4':
        return Make(layout, i, kMinute, 1);
      case '5':
        return Make(layout, i, kSecond, 1);
      case 'P':  // PM
        if (At(layout, i, "PM")) return Make(layout, i, kPM, 2);
        break;
      case 'p':  // pm
        if (At(layout, i, "pm")) return Make(layout, i, kpm, 2);
        break;
      case '-':  // -070000, -07:00:00, -0700, -07:00, -07
        if (At(layout, i, "-070000")) return Make(layout, i, kNumSecondsTz, 7);
        if (At(layout, i, "-07:00:00")) return Make(layout, i, kNumColonSecondsTZ, 9);
        if (At(layout, i, "-0700")) return Make(layout, i, kNumTZ, 5);
        if (At(layout, i, "-07:00")) return Make(layout, i, kNumColonTZ, 6);
        if (At(layout, i, "-07")) return Make(layout, i, kNumShortTZ, 3);
        break;
      case 'Z':  // Z070000, Z07:00:00, Z0700, Z07:00, Z07
        if (At(layout, i, "Z070000")) return Make(layout, i, kISO8601SecondsTZ, 7);
        if (At(layout, i, "Z07:00:00")) return Make(layout, i, kISO8601ColonSecondsTZ, 9);
        if (At(layout, i, "Z0700")) return Make(layout, i, kISO8601TZ, 5);
        if (At(layout, i, "Z07:00")) return Make(layout, i, kISO8601ColonTZ, 6);
        if (At(layout, i, "Z07")) return Make(layout, i, kISO8601ShortTZ, 3);
        break;
      case '.':
      case ',':  // .000 .999 ,000 ,999: a fraction when no digit follows the run
        if (i + 1 < layout.size() && (layout[i + 1] == '0' || layout[i + 1] == '9')) {
          char ch = layout[i + 1];
          size_t j = i + 1;
          while (j < layout.size() && layout[j] == ch) ++j;
          if (!IsDigitAt(layout, j)) {
            Chunk c = Make(layout, i, ch == '0' ? kFracSecond0 : kFracSecond9, j - i);
            c.fracDigits = static_cast<int>(j - (i + 1));
            c.fracSep = layout[i];
            return c;
          }
        }
        break;
      default:
        break;
    }
  }
  Chunk c;
  c.prefix = layout;
  return c;
}

void AppendFraction(std::string& b, int nsec, const Chunk& c) {
  bool trim = c.std == kFracSecond9;
  if (trim && (c.fracDigits == 0 || nsec == 0)) return;
  size_t start = b.size();
  b.push_back(c.fracSep);
  std::string digits;
  AppendInt(digits, nsec, 9);
  b.append(digits, 0, std::min(c.fracDigits, 9));
  if (trim) {
    while (b.size() > start + 1 && b.back() == '0') b.pop_back();
    if (b.size() == start + 1) b.pop_back();
  }
}

bool IsZTz(Std s) {
  return s == kISO8601TZ || s == kISO8601ColonTZ || s == kISO8601SecondsTZ ||
         s == kISO8601ShortTZ || s == kISO8601ColonSecondsTZ;
}

// The time package's own quoting of texts in parse errors: bytes outside
// printable ASCII as \xhh, quotes and backslashes escaped.
std::string QuoteTime(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c >= 0x80 || c < ' ') {
      q += "\\x";
      q.push_back(kHex[c >> 4]);
      q.push_back(kHex[c & 0xf]);
    } else {
      if (c == '"' || c == '\\') q.push_back('\\');
      q.push_back(static_cast<char>(c));
    }
  }
  q.push_back('"');
  return q;
}

errors::Error ParseError(std::string_view layout, std::string_view value,
                         std::string_view layoutElem, std::string_view valueElem,
                         std::string_view message) {
  std::string text = "parsing time " + QuoteTime(value);
  if (message.empty()) {
    text += " as " + QuoteTime(layout) + ": cannot parse " + QuoteTime(valueElem) + " as " +
            QuoteTime(layoutElem);
  } else {
    text += message;
  }
  // A plain value without a stack: callers try several layouts in a row (the
  // event file's timestamp forms, typed dates), so a failed attempt must cost
  // no more than the text; whoever reports it wraps it and gets the stack then.
  return errors::Foreign(std::move(text));
}

// ---- Reading numbers and names --------------------------------------------

// Leading decimal digits of s; false when they overflow 63 bits.
bool LeadingInt(std::string_view& s, int64_t& x) {
  x = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (x > (std::numeric_limits<int64_t>::max() - 9) / 10) return false;
    x = x * 10 + (s[i] - '0');
  }
  s.remove_prefix(i);
  return true;
}

// The whole of s as a signed decimal number.
bool Atoi(std::string_view s, int64_t& x) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  std::string_view rest = s;
  if (!LeadingInt(rest, x) || !rest.empty() || s.empty()) return false;
  if (neg) x = -x;
  return true;
}

// One or two digits (exactly two when fixed).
bool GetNum(std::string_view& s, bool fixed, int64_t& x) {
  if (!IsDigitAt(s, 0)) return false;
  if (!IsDigitAt(s, 1)) {
    if (fixed) return false;
    x = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  x = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// One to three digits (exactly three when fixed).
bool GetNum3(std::string_view& s, bool fixed, int64_t& x) {
  x = 0;
  int n = 0;
  while (n < 3 && IsDigitAt(s, n)) {
    x = x * 10 + (s[n] - '0');
    ++n;
  }
  if (n == 0 || (fixed && n != 3)) return false;
  s.remove_prefix(n);
  return true;
}

bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The index of the name at the start of s (ignoring ASCII case).
template <size_t N>
bool LookupName(const std::string_view (&names)[N], std::string_view& s, int& index) {
  for (size_t i = 0; i < N; ++i) {
    if (s.size() >= names[i].size() && FoldEqual(s.substr(0, names[i].size()), names[i])) {
      index = static_cast<int>(i);
      s.remove_prefix(names[i].size());
      return true;
    }
  }
  return false;
}

constexpr std::string_view kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kLongMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
constexpr std::string_view kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

std::string_view CutSpace(std::string_view s) {
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

// Matches the literal prefix of the layout; a space matches any run of spaces.
bool Skip(std::string_view& value, std::string_view prefix) {
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      if (!value.empty() && value[0] != ' ') return false;
      prefix = CutSpace(prefix);
      value = CutSpace(value);
      continue;
    }
    if (value.empty() || value[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

bool CommaOrPeriod(char c) { return c == '.' || c == ','; }

// The fraction at the start of value: a separator and nbytes-1 digits.
// Returns false for a malformed one; sets rangeErr for a negative one.
bool ParseNanoseconds(std::string_view value, size_t nbytes, int64_t& ns,
                      std::string_view& rangeErr) {
  if (!CommaOrPeriod(value[0])) return false;
  if (nbytes > 10) nbytes = 10;  // digits past nanoseconds are read but dropped
  if (!Atoi(value.substr(1, nbytes - 1), ns)) return false;
  if (ns < 0) {
    rangeErr = "fractional second";
    return true;
  }
  for (size_t i = 0; i < 10 - nbytes; ++i) ns *= 10;
  return true;
}

// "+h" or "-h" (h up to 12) after "GMT" or alone; the length read, 0 if none.
size_t ParseSignedOffset(std::string_view value) {
  if (value.empty() || (value[0] != '-' && value[0] != '+')) return 0;
  std::string_view rest = value.substr(1);
  int64_t x = 0;
  if (!LeadingInt(rest, x) || rest.size() == value.size() - 1) return 0;
  if (x > 12) return 0;
  return value.size() - rest.size();
}

// The length of a zone abbreviation at the start of value, 0 when there is none.
size_t ParseTimeZone(std::string_view value) {
  if (value.size() < 3) return 0;
  if (value.size() >= 4 && (value.substr(0, 4) == "ChST" || value.substr(0, 4) == "MeST")) {
    return 4;
  }
  if (value.substr(0, 3) == "GMT") return 3 + ParseSignedOffset(value.substr(3));
  if (value[0] == '+' || value[0] == '-') return ParseSignedOffset(value);
  size_t upper = 0;
  while (upper < 6 && upper < value.size() && value[upper] >= 'A' && value[upper] <= 'Z') ++upper;
  switch (upper) {
    case 5:
      return value[4] == 'T' ? 5 : 0;
    case 4:
      return (value[3] == 'T' || value.substr(0, 4) == "WITA") ? 4 : 0;
    case 3:
      return 3;
    default:
      return 0;
  }
}

// RFC 3339 read directly, the common case; false hands it to the general parser.
bool ParseRFC3339Fast(std::string_view s, const Location& local, Time& out) {
  bool ok = true;
  auto num = [&](std::string_view d, int min, int max) {
    int x = 0;
    for (char c : d) {
      if (c < '0' || c > '9') {
        ok = false;
        return min;
      }
      x = x * 10 + (c - '0');
    }
    if (x < min || x > max) {
      ok = false;
      return min;
    }
    return x;
  };
  if (s.size() < 19) return false;
  int year = num(s.substr(0, 4), 0, 9999);
  int month = num(s.substr(5, 2), 1, 12);
  int day = num(s.substr(8, 2), 1, civil::DaysIn(year, month));
  int hour = num(s.substr(11, 2), 0, 23);
  int minute = num(s.substr(14, 2), 0, 59);
  int second = num(s.substr(17, 2), 0, 59);
  if (!ok || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return false;
  }
  s.remove_prefix(19);
  int64_t nsec = 0;
  if (s.size() >= 2 && s[0] == '.' && IsDigitAt(s, 1)) {
    size_t n = 2;
    while (IsDigitAt(s, n)) ++n;
    std::string_view unused;
    ParseNanoseconds(s, n, nsec, unused);
    s.remove_prefix(n);
  }
  Time t = MakeTime(year, month, day, hour, minute, second, nsec, Location::UTC());
  if (s.size() == 1 && s[0] == 'Z') {
    out = t;
    return true;
  }
  if (s.size() != 6) return false;
  int hr = num(s.substr(1, 2), 0, 23);
  int mm = num(s.substr(4, 2), 0, 59);
  if (!ok || (s[0] != '-' && s[0] != '+') || s[3] != ':') return false;
  int offset = (hr * 60 + mm) * 60;
  if (s[0] == '-') offset = -offset;
  t = t.Add(std::chrono::seconds(-offset));
  out = t.In(local.OffsetAt(t.Unix()) == offset ? local : FixedZone("", offset));
  return true;
}

// The value read with the layout into *out. A value that does not fit gives
// false and, when err is given, the error with its message in *err; without
// err no message is built, so trying several layouts costs only the attempts.
bool ParseImpl(std::string_view layout, std::string_view value, Location defaultLoc, Location local,
               Time* out, errors::Error* err) {
  const std::string_view alayout = layout, avalue = value;
  // Every failure goes through here; the message is only made when asked for.
  auto fail = [err](auto&& makeError) {
    if (err != nullptr) *err = makeError();
    return false;
  };
  std::string_view rangeErr;  // set when a field is out of range
  bool amSet = false, pmSet = false;

  int64_t year = 0, month = -1, day = -1, yday = -1;
  int64_t hour = 0, minute = 0, sec = 0, nsec = 0;
  std::optional<Location> zone;  // set by "Z" or "UTC"
  int64_t zoneOffset = -1;       // -1: none read
  std::string_view zoneName;

  for (;;) {
    Chunk c = NextChunk(layout);
    std::string_view stdstr =
        layout.substr(c.prefix.size(), layout.size() - c.prefix.size() - c.suffix.size());
    if (!Skip(value, c.prefix)) {
      return fail([&] { return ParseError(alayout, avalue, c.prefix, value, ""); });
    }
    if (c.std == kNone) {
      if (!value.empty()) {
        return fail([&] {
          return ParseError(alayout, avalue, "", value, ": extra text: " + QuoteTime(value));
        });
      }
      break;
    }
    layout = c.suffix;
    const std::string_view hold = value;
    bool ok = true;
    switch (c.std) {
      case kYear:
        if (value.size() < 2) {
          ok = false;
          break;
        }
        ok = Atoi(value.substr(0, 2), year);
        value.remove_prefix(2);
        if (ok) year += year >= 69 ? 1900 : 2000;
        break;
      case kLongYear:
        if (value.size() < 4 || !IsDigitAt(value, 0)) {
          ok = false;
          break;
        }
        ok = Atoi(value.substr(0, 4), year);
        value.remove_prefix(4);
        break;
      case kMonth:
      case kLongMonth: {
        int idx = 0;
        ok = c.std == kMonth ? LookupName(kShortMonths, value, idx)
                             : LookupName(kLongMonths, value, idx);
        month = idx + 1;
        break;
      }
      case kNumMonth:
      case kZeroMonth:
        ok = GetNum(value, c.std == kZeroMonth, month);
        if (ok && (month <= 0 || month > 12)) rangeErr = "month";
        break;
      case kWeekDay:
      case kLongWeekDay: {  // read for checking only
        int idx = 0;
        ok = c.std == kWeekDay ? LookupName(kShortDays, value, idx)
                               : LookupName(kLongDays, value, idx);
        break;
      }
      case kDay:
      case kUnderDay:
      case kZeroDay:
        if (c.std == kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        // Any one- or two-digit day; checked against the month at the end.
        ok = GetNum(value, c.std == kZeroDay, day);
        break;
      case kUnderYearDay:
      case kZeroYearDay:
        for (int i = 0; i < 2; ++i) {
          if (c.std == kUnderYearDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        }
        ok = GetNum3(value, c.std == kZeroYearDay, yday);
        break;
      case kHour:
        ok = GetNum(value, false, hour);
        if (hour < 0 || hour >= 24) rangeErr = "hour";
        break;
      case kHour12:
      case kZeroHour12:
        ok = GetNum(value, c.std == kZeroHour12, hour);
        if (hour < 0 || hour > 12) rangeErr = "hour";
        break;
      case kMinute:
      case kZeroMinute:
        ok = GetNum(value, c.std == kZeroMinute, minute);
        if (minute < 0 || minute >= 60) rangeErr = "minute";
        break;
      case kSecond:
      case kZeroSecond: {
        ok = GetNum(value, c.std == kZeroSecond, sec);
        if (!ok) break;
        if (sec < 0 || sec >= 60) {
          rangeErr = "second";
          break;
        }
        // A fraction in the value that the layout does not mention is read
        // here; one that the layout mentions is left to its element.
        if (value.size() >= 2 && CommaOrPeriod(value[0]) && IsDigitAt(value, 1)) {
          Std next = NextChunk(layout).std;
          if (next == kFracSecond0 || next == kFracSecond9) break;
          size_t n = 2;
          while (IsDigitAt(value, n)) ++n;
          ok = ParseNanoseconds(value, n, nsec, rangeErr);
          value.remove_prefix(n);
        }
        break;
      }
      case kPM:
      case kpm: {
        if (value.size() < 2) {
          ok = false;
          break;
        }
        std::string_view p = value.substr(0, 2);
        value.remove_prefix(2);
        if (p == (c.std == kPM ? "PM" : "pm")) {
          pmSet = true;
        } else if (p == (c.std == kPM ? "AM" : "am")) {
          amSet = true;
        } else {
          ok = false;
        }
        break;
      }
      case kISO8601TZ:
      case kISO8601ShortTZ:
      case kISO8601ColonTZ:
      case kISO8601SecondsTZ:
      case kISO8601ColonSecondsTZ:
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          zone = Location::UTC();
          break;
        }
        [[fallthrough]];
      case kNumTZ:
      case kNumShortTZ:
      case kNumColonTZ:
      case kNumSecondsTz:
      case kNumColonSecondsTZ: {
        std::string_view sign, hh, mm = "00", ss = "00";
        if (c.std == kISO8601ColonTZ || c.std == kNumColonTZ) {
          if (value.size() < 6 || value[3] != ':') {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2);
          value.remove_prefix(6);
        } else if (c.std == kNumShortTZ || c.std == kISO8601ShortTZ) {
          if (value.size() < 3) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2);
          value.remove_prefix(3);
        } else if (c.std == kISO8601ColonSecondsTZ || c.std == kNumColonSecondsTZ) {
          if (value.size() < 9 || value[3] != ':' || value[6] != ':') {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2),
          ss = value.substr(7, 2);
          value.remove_prefix(9);
        } else if (c.std == kISO8601SecondsTZ || c.std == kNumSecondsTz) {
          if (value.size() < 7) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2),
          ss = value.substr(5, 2);
          value.remove_prefix(7);
        } else {
          if (value.size() < 5) {
            ok = false;
            break;
          }
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2);
          value.remove_prefix(5);
        }
        int64_t hr = 0, mi = 0, se = 0;
        ok = GetNum(hh, true, hr) && GetNum(mm, true, mi) && GetNum(ss, true, se);
        // Offsets of 24 hours or 60 minutes are written by some; accept them.
        if (hr > 24) rangeErr = "time zone offset hour";
        if (mi > 60) rangeErr = "time zone offset minute";
        if (se > 60) rangeErr = "time zone offset second";
        zoneOffset = (hr * 60 + mi) * 60 + se;
        if (sign[0] == '-') {
          zoneOffset = -zoneOffset;
        } else if (sign[0] != '+') {
          ok = false;
        }
        break;
      }
      case kTZ: {
        if (value.size() >= 3 && value.substr(0, 3) == "UTC") {
          zone = Location::UTC();
          value.remove_prefix(3);
          break;
        }
        size_t n = ParseTimeZone(value);
        if (n == 0) {
          ok = false;
          break;
        }
        zoneName = value.substr(0, n);
        value.remove_prefix(n);
        break;
      }
      case kFracSecond0: {
        // Exactly as many digits as the layout shows.
        size_t ndigit = 1 + static_cast<size_t>(c.fracDigits);
        if (value.size() < ndigit) {
          ok = false;
          break;
        }
        ok = ParseNanoseconds(value, ndigit, nsec, rangeErr);
        value.remove_prefix(ndigit);
        break;
      }
      case kFracSecond9: {
        if (value.size() < 2 || !CommaOrPeriod(value[0]) || !IsDigitAt(value, 1)) {
          break;  // no fraction: allowed
        }
        // Any count of digits, as after a second without fraction element.
        size_t i = 0;
        while (IsDigitAt(value, i + 1)) ++i;
        ok = ParseNanoseconds(value, 1 + i, nsec, rangeErr);
        value.remove_prefix(1 + i);
        break;
      }
      case kNone:
        break;
    }
    if (!rangeErr.empty()) {
      return fail([&] {
        return ParseError(alayout, avalue, stdstr, value,
                          ": " + std::string(rangeErr) + " out of range");
      });
    }
    if (!ok) return fail([&] { return ParseError(alayout, avalue, stdstr, hold, ""); });
  }

  if (pmSet && hour < 12) {
    hour += 12;
  } else if (amSet && hour == 12) {
    hour = 0;
  }

  if (yday >= 0) {
    // The day of the year gives month and day; any month or day read must agree.
    int64_t m = 0, d = 0;
    if (civil::IsLeap(year)) {
      if (yday == 31 + 29) {
        m = 2;
        d = 29;
      } else if (yday > 31 + 29) {
        --yday;
      }
    }
    if (yday < 1 || yday > 365) {
      return fail(
          [&] { return ParseError(alayout, avalue, "", value, ": day-of-year out of range"); });
    }
    if (m == 0) {
      m = (yday - 1) / 31 + 1;
      if (civil::DaysBeforeMonth(static_cast<int>(m) + 1) < yday) ++m;
      d = yday - civil::DaysBeforeMonth(static_cast<int>(m));
    }
    if (month >= 0 && month != m) {
      return fail([&] {
        return ParseError(alayout, avalue, "", value, ": day-of-year does not match month");
      });
    }
    month = m;
    if (day >= 0 && day != d) {
      return fail([&] {
        return ParseError(alayout, avalue, "", value, ": day-of-year does not match day");
      });
    }
    day = d;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }

  if (day < 1 || day > civil::DaysIn(year, static_cast<int>(month))) {
    return fail([&] { return ParseError(alayout, avalue, "", value, ": day out of range"); });
  }

  if (zone) {
    *out = MakeTime(year, month, day, hour, minute, sec, nsec, *zone);
    return true;
  }

  if (zoneOffset != -1) {
    Time t = MakeTime(year, month, day, hour, minute, sec, nsec, Location::UTC());
    t = t.Add(std::chrono::seconds(-zoneOffset));
    // The local zone when it has that offset (and name) then; otherwise a
    // zone that records the offset.
    ZonePeriod p = local.Lookup(t.Unix());
    if (p.offset == zoneOffset && (zoneName.empty() || p.abbrev == zoneName)) {
      *out = t.In(local);
    } else {
      *out = t.In(FixedZone(zoneName, static_cast<int>(zoneOffset)));
    }
    return true;
  }

  if (!zoneName.empty()) {
    Time t = MakeTime(year, month, day, hour, minute, sec, nsec, Location::UTC());
    if (auto off = local.LookupAbbrev(zoneName, t.Unix())) {
      *out = t.Add(std::chrono::seconds(-*off)).In(local);
      return true;
    }
    // An abbreviation the local zone does not use: its offset is unknown (0),
    // except for "GMT+h". The wall clock is kept as read, in a zone of that
    // name and offset.
    int64_t offset = 0;
    if (zoneName.size() > 3 && zoneName.substr(0, 3) == "GMT") {
      Atoi(zoneName.substr(3), offset);
      offset *= 3600;
    }
    t = t.Add(std::chrono::seconds(-offset));
    *out = t.In(FixedZone(zoneName, static_cast<int>(offset)));
    return true;
  }

  *out = MakeTime(year, month, day, hour, minute, sec, nsec, defaultLoc);
  return true;
}

}  // namespace

void AppendInt(std::string& b, int64_t x, int width) {
  uint64_t u = static_cast<uint64_t>(x);
  if (x < 0) {
    b.push_back('-');
    u = 0 - u;
  }
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  for (int pad = width - n; pad > 0; --pad) b.push_back('0');
  while (n > 0) b.push_back(buf[--n]);
}

// ---- Formatting -----------------------------------------------------------

void Time::AppendFormat(std::string& b, std::string_view layout) const {
  const int64_t wall = WallSeconds();
  const int64_t days = civil::FloorDiv(wall, civil::kSecondsPerDay);
  const int64_t secOfDay = wall - days * civil::kSecondsPerDay;
  bool haveDate = false;
  civil::Ymd ymd{};
  auto ymdOf = [&]() -> const civil::Ymd& {
    if (!haveDate) {
      ymd = civil::CivilFromDays(days);
      haveDate = true;
    }
    return ymd;
  };
  bool haveZone = false;
  ZonePeriod zone;
  auto zp = [&]() -> const ZonePeriod& {
    if (!haveZone) {
      zone = loc_.Lookup(sec_);
      haveZone = true;
    }
    return zone;
  };
  const int hour = static_cast<int>(secOfDay / 3600);
  const int minute = static_cast<int>(secOfDay % 3600 / 60);
  const int second = static_cast<int>(secOfDay % 60);

  while (!layout.empty()) {
    Chunk c = NextChunk(layout);
    b.append(c.prefix);
    if (c.std == kNone) break;
    layout = c.suffix;
    switch (c.std) {
      case kYear: {
        int64_t y = ymdOf().year;
        if (y < 0) y = -y;
        AppendInt(b, y % 100, 2);
        break;
      }
      case kLongYear:
        AppendInt(b, ymdOf().year, 4);
        break;
      case kMonth:
        b.append(MonthName(ymdOf().month).substr(0, 3));
        break;
      case kLongMonth:
        b.append(MonthName(ymdOf().month));
        break;
      case kNumMonth:
        AppendInt(b, ymdOf().month, 0);
        break;
      case kZeroMonth:
        AppendInt(b, ymdOf().month, 2);
        break;
      case kWeekDay:
        b.append(WeekdayName(static_cast<date::Weekday>(civil::WeekdayOfDays(days))).substr(0, 3));
        break;
      case kLongWeekDay:
        b.append(WeekdayName(static_cast<date::Weekday>(civil::WeekdayOfDays(days))));
        break;
      case kDay:
        AppendInt(b, ymdOf().day, 0);
        break;
      case kUnderDay:
        if (ymdOf().day < 10) b.push_back(' ');
        AppendInt(b, ymdOf().day, 0);
        break;
      case kZeroDay:
        AppendInt(b, ymdOf().day, 2);
        break;
      case kUnderYearDay:
      case kZeroYearDay: {
        int64_t yd = days - civil::DaysFromCivil(ymdOf().year, 1, 1) + 1;
        if (c.std == kUnderYearDay) {
          if (yd < 100) b.push_back(' ');
          if (yd < 10) b.push_back(' ');
          AppendInt(b, yd, 0);
        } else {
          AppendInt(b, yd, 3);
        }
        break;
      }
      case kHour:
        AppendInt(b, hour, 2);
        break;
      case kHour12:
      case kZeroHour12: {
        int hr = hour % 12;  // noon is 12 PM, midnight 12 AM
        if (hr == 0) hr = 12;
        AppendInt(b, hr, c.std == kZeroHour12 ? 2 : 0);
        break;
      }
      case kMinute:
        AppendInt(b, minute, 0);
        break;
      case kZeroMinute:
        AppendInt(b, minute, 2);
        break;
      case kSecond:
        AppendInt(b, second, 0);
        break;
      case kZeroSecond:
        AppendInt(b, second, 2);
        break;
      case kPM:
        b.append(hour >= 12 ? "PM" : "AM");
        break;
      case kpm:
        b.append(hour >= 12 ? "pm" : "am");
        break;
      case kISO8601TZ:
      case kISO8601ColonTZ:
      case kISO8601SecondsTZ:
      case kISO8601ShortTZ:
      case kISO8601ColonSecondsTZ:
      case kNumTZ:
      case kNumColonTZ:
      case kNumSecondsTz:
      case kNumShortTZ:
      case kNumColonSecondsTZ: {
        const int offset = zp().offset;
        if (offset == 0 && IsZTz(c.std)) {
          b.push_back('Z');
          break;
        }
        int zoneMin = offset / 60;
        int absOffset = offset;
        if (zoneMin < 0) {
          b.push_back('-');
          zoneMin = -zoneMin;
          absOffset = -absOffset;
        } else {
          b.push_back('+');
        }
        AppendInt(b, zoneMin / 60, 2);
        if (c.std == kISO8601ColonTZ || c.std == kNumColonTZ || c.std == kISO8601ColonSecondsTZ ||
            c.std == kNumColonSecondsTZ) {
          b.push_back(':');
        }
        if (c.std != kNumShortTZ && c.std != kISO8601ShortTZ) AppendInt(b, zoneMin % 60, 2);
        if (c.std == kISO8601SecondsTZ || c.std == kNumSecondsTz || c.std == kNumColonSecondsTZ ||
            c.std == kISO8601ColonSecondsTZ) {
          if (c.std == kNumColonSecondsTZ || c.std == kISO8601ColonSecondsTZ) b.push_back(':');
          AppendInt(b, absOffset % 60, 2);
        }
        break;
      }
      case kTZ: {
        const ZonePeriod& p = zp();
        if (!p.abbrev.empty()) {
          b.append(p.abbrev);
          break;
        }
        // A zone without a name is shown by its offset.
        int zoneMin = p.offset / 60;
        if (zoneMin < 0) {
          b.push_back('-');
          zoneMin = -zoneMin;
        } else {
          b.push_back('+');
        }
        AppendInt(b, zoneMin / 60, 2);
        AppendInt(b, zoneMin % 60, 2);
        break;
      }
      case kFracSecond0:
      case kFracSecond9:
        AppendFraction(b, nsec_, c);
        break;
      case kNone:
        break;
    }
  }
}

std::string Time::Format(std::string_view layout) const {
  std::string b;
  b.reserve(layout.size() + 10);
  AppendFormat(b, layout);
  return b;
}

std::string Time::String() const { return Format("2006-01-02 15:04:05.999999999 -0700 MST"); }

errors::Result<std::string> Time::MarshalText() const {
  std::string b = Format(RFC3339Nano);
  // Not every instant has an RFC 3339 form: the year must have four digits
  // and the offset stay below a day.
  if (b.size() < 5 || b[4] != '-') {
    return {std::string(), errors::New("Time.MarshalText: year outside of range [0,9999]")};
  }
  if (b.back() != 'Z') {
    char c = b[b.size() - 6];
    int hh = (b[b.size() - 5] - '0') * 10 + (b[b.size() - 4] - '0');
    if ((c >= '0' && c <= '9') || hh >= 24) {
      return {std::string(),
              errors::New("Time.MarshalText: timezone hour outside of range [0,23]")};
    }
  }
  return {std::move(b), nullptr};
}

errors::Error Time::UnmarshalText(std::string_view text) {
  Time t;
  if (!ParseRFC3339Fast(text, Location::Local(), t)) {
    Time parsed;
    errors::Error err;
    if (!ParseImpl(RFC3339, text, Location::UTC(), Location::Local(), &parsed, &err)) return err;
    // The layout accepts a little more than RFC 3339 does.
    auto strictError = [&](std::string_view message) {
      return errors::New("parsing time " + QuoteTime(text) + std::string(message));
    };
    auto num2 = [](std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); };
    if (text.size() > 12 && text[12] == ':') {
      return strictError(": hour must have two digits");
    }
    if (text.size() > 19 && text[19] == ',') {
      return strictError(": sub-second separator must be a period");
    }
    if (text.back() != 'Z' && text.size() >= 6) {
      if (num2(text.substr(text.size() - 5)) >= 24) {
        return strictError(": timezone hour out of range");
      }
      if (num2(text.substr(text.size() - 2)) >= 60) {
        return strictError(": timezone minute out of range");
      }
    }
    t = parsed;
  }
  *this = t;
  return nullptr;
}

// ---- Parsing --------------------------------------------------------------

namespace {

// ParseTime and ParseTimeInLocation: defaultLoc for values without zone,
// local for offsets and abbreviations; err as ParseImpl takes it.
bool ParseWith(std::string_view layout, std::string_view value, Location defaultLoc, Location local,
               Time* out, errors::Error* err) {
  if ((layout == RFC3339 || layout == RFC3339Nano) && ParseRFC3339Fast(value, local, *out)) {
    return true;
  }
  return ParseImpl(layout, value, defaultLoc, local, out, err);
}

}  // namespace

errors::Result<Time> ParseTime(std::string_view layout, std::string_view value) {
  Time t;
  errors::Error err;
  if (!ParseWith(layout, value, Location::UTC(), Location::Local(), &t, &err)) return {Time(), err};
  return {t, nullptr};
}

errors::Result<Time> ParseTimeInLocation(std::string_view layout, std::string_view value,
                                         Location loc) {
  Time t;
  errors::Error err;
  if (!ParseWith(layout, value, loc, loc, &t, &err)) return {Time(), err};
  return {t, nullptr};
}

bool TryParseTime(std::string_view layout, std::string_view value, Time* out) {
  return ParseWith(layout, value, Location::UTC(), Location::Local(), out, nullptr);
}

bool TryParseTimeInLocation(std::string_view layout, std::string_view value, Location loc,
                            Time* out) {
  return ParseWith(layout, value, loc, loc, out, nullptr);
}

}  // namespace omnix::date
