#include "lib/helpers/strconv_float.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace omnix::helpers {

namespace {

enum class Fail { kNone, kSyntax, kRange };

struct FloatResult {
  double value;  // 0 on a syntax error, +-Inf on a range error
  Fail fail;
};

constexpr unsigned char Lower(unsigned char c) { return c | ('x' - 'X'); }

// Length of the common prefix of s and the lower-case word, ignoring case.
size_t CommonPrefixIgnoreCase(std::string_view s, std::string_view word) {
  size_t n = 0;
  while (n < s.size() && n < word.size() &&
         Lower(static_cast<unsigned char>(s[n])) == static_cast<unsigned char>(word[n])) {
    ++n;
  }
  return n;
}

// "inf", "infinity" (optionally signed) and "nan": the consumed length, 0 when
// s does not start with one of them.
size_t Special(std::string_view s, double& value) {
  if (s.empty()) return 0;
  size_t sign = 0;
  double inf = std::numeric_limits<double>::infinity();
  if (s[0] == '+' || s[0] == '-') {
    if (s[0] == '-') inf = -inf;
    sign = 1;
  } else if (Lower(static_cast<unsigned char>(s[0])) == 'n') {
    if (CommonPrefixIgnoreCase(s, "nan") != 3) return 0;
    value = std::numeric_limits<double>::quiet_NaN();
    return 3;
  }
  size_t n = CommonPrefixIgnoreCase(s.substr(sign), "infinity");
  // More than "inf" but less than "infinity" consumes just "inf".
  if (n > 3 && n < 8) n = 3;
  if (n != 3 && n != 8) return 0;
  value = inf;
  return sign + n;
}

// Whether the underscores of the number s (sign, optional "0x", then the
// rest) stand only between digits or between the prefix and a digit.
bool UnderscoreOK(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && Lower(static_cast<unsigned char>(s[1])) == 'x') {
    i = 2;
    saw = '0';
    hex = true;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f');
}

// An exponent larger than this in magnitude is far outside every float, so
// reading stops growing it (and cannot overflow).
constexpr int64_t kExpCap = 100000;

FloatResult Read(std::string_view s) {
  if (s.empty()) return {0, Fail::kSyntax};
  if (double v; const size_t n = Special(s, v)) {
    return n == s.size() ? FloatResult{v, Fail::kNone} : FloatResult{0, Fail::kSyntax};
  }

  // The mantissa and exponent are checked here and copied without sign,
  // prefix and underscores for std::from_chars, which knows neither.
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    ++i;
  }
  bool hex = false;
  if (i + 2 < s.size() && s[i] == '0' && Lower(static_cast<unsigned char>(s[i + 1])) == 'x') {
    hex = true;
    i += 2;
  }
  std::string clean;
  clean.reserve(s.size());
  bool underscores = false, sawDot = false, sawDigits = false;
  // The position of the first significant digit relative to the point, in
  // digits: tells an overflow from an underflow when from_chars reports a
  // value out of range.
  int64_t order = 0;
  bool sawNonZero = false;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (sawDot) break;
      sawDot = true;
    } else if (hex ? IsHexDigit(c) : (c >= '0' && c <= '9')) {
      sawDigits = true;
      if (c != '0') sawNonZero = true;
      if (!sawDot && sawNonZero) ++order;
      if (sawDot && !sawNonZero) --order;
    } else {
      break;
    }
    clean.push_back(static_cast<char>(c));
  }
  if (!sawDigits) return {0, Fail::kSyntax};

  int64_t exp = 0;
  const char expChar = hex ? 'p' : 'e';
  if (i < s.size() && Lower(static_cast<unsigned char>(s[i])) == expChar) {
    clean.push_back(expChar);
    ++i;
    if (i >= s.size()) return {0, Fail::kSyntax};
    bool expNeg = false;
    if (s[i] == '+' || s[i] == '-') {
      expNeg = s[i] == '-';
      clean.push_back(s[i]);
      ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return {0, Fail::kSyntax};
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      if (exp < kExpCap) exp = exp * 10 + (s[i] - '0');
      clean.push_back(s[i]);
    }
    if (expNeg) exp = -exp;
  } else if (hex) {
    return {0, Fail::kSyntax};  // a hexadecimal mantissa needs its 'p' exponent
  }
  if (i != s.size()) return {0, Fail::kSyntax};
  if (underscores && !UnderscoreOK(s)) return {0, Fail::kSyntax};

  double v = 0;
  const auto fmt = hex ? std::chars_format::hex : std::chars_format::general;
  const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v, fmt);
  if (ec == std::errc::result_out_of_range) {
    // Too large is an error; too small rounds to zero, as IEEE 754 does.
    const int64_t magnitude = hex ? order * 4 + exp : order + exp;
    if (magnitude > 0) {
      const double inf = std::numeric_limits<double>::infinity();
      return {neg ? -inf : inf, Fail::kRange};
    }
    v = 0;
  } else if (ec != std::errc() || ptr != clean.data() + clean.size()) {
    return {0, Fail::kSyntax};
  }
  return {neg ? -v : v, Fail::kNone};
}

}  // namespace

errors::Result<double> ParseFloat(std::string_view s) {
  const FloatResult r = Read(s);
  if (r.fail == Fail::kNone) return {r.value, nullptr};
  return {r.value, std::make_shared<NumError>("ParseFloat", std::string(s),
                                              r.fail == Fail::kRange ? ErrRange : ErrSyntax)};
}

std::optional<double> TryParseFloat(std::string_view s) {
  const FloatResult r = Read(s);
  if (r.fail != Fail::kNone) return std::nullopt;
  return r.value;
}

}  // namespace omnix::helpers
