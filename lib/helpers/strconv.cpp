#include "lib/helpers/strconv.h"

#include <limits>
#include <memory>

#include "lib/helpers/format/format.h"

namespace omnix::helpers {

namespace {

// The sentinels are made here rather than through errors::Foreign so that
// they exist before any other file's static initialisers might test for them.
class SentinelError final : public errors::ErrorObject {
 public:
  explicit SentinelError(const char* text) : text_(text) {}
  std::string Error() const override { return text_; }

 private:
  const char* text_;  // static text, never freed
};

enum class Fail { kNone, kSyntax, kRange, kBase, kBitSize };

// Lower-cases an ASCII letter; leaves digits and '_' apart from letters.
constexpr unsigned char Lower(unsigned char c) { return c | ('x' - 'X'); }

// Underscores may only separate digits (and the base prefix from a digit).
bool UnderscoreOK(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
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

struct UintResult {
  uint64_t value;  // on kRange the largest value of the bit size
  Fail fail;
};

// The unsigned digits after the sign; the caller has replaced a bitSize of 0 by 64.
UintResult ParseUintDigits(std::string_view s, int base, int bitSize) {
  if (s.empty()) return {0, Fail::kSyntax};
  const std::string_view s0 = s;
  const bool base0 = base == 0;
  if (base0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && Lower(s[1]) == 'b') {
        base = 2, s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
        base = 8, s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
        base = 16, s.remove_prefix(2);
      } else {
        base = 8, s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return {0, Fail::kBase};
  }
  if (bitSize < 0 || bitSize > 64) return {0, Fail::kBitSize};

  const uint64_t maxVal =
      bitSize == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bitSize) - 1;
  const uint64_t b = static_cast<uint64_t>(base);
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / b + 1;  // n*b overflows from here
  uint64_t n = 0;
  bool underscores = false;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = Lower(c) - 'a' + 10;
    } else {
      return {0, Fail::kSyntax};
    }
    if (d >= b) return {0, Fail::kSyntax};
    if (n >= cutoff) return {maxVal, Fail::kRange};
    n *= b;
    const uint64_t n1 = n + d;
    if (n1 < n || n1 > maxVal) return {maxVal, Fail::kRange};
    n = n1;
  }
  if (underscores && !UnderscoreOK(s0)) return {0, Fail::kSyntax};
  return {n, Fail::kNone};
}

// Builds the error value; only reached on failure.
[[gnu::noinline, gnu::cold]] errors::Error NewNumError(std::string_view s, Fail fail, int base,
                                                       int bitSize) {
  errors::Error reason;
  switch (fail) {
    case Fail::kSyntax:
      reason = ErrSyntax;
      break;
    case Fail::kRange:
      reason = ErrRange;
      break;
    case Fail::kBase:
      reason = errors::Foreign("invalid base " + std::to_string(base));
      break;
    case Fail::kBitSize:
      reason = errors::Foreign("invalid bit size " + std::to_string(bitSize));
      break;
    case Fail::kNone:
      return nullptr;
  }
  return std::make_shared<NumError>("ParseInt", std::string(s), std::move(reason));
}

// Up to this many decimal digits always fit in 63 bits, so the common case
// needs no overflow test per digit.
constexpr size_t kSafeDecimalDigits = 18;

}  // namespace

const errors::Error ErrSyntax = std::make_shared<SentinelError>("invalid syntax");
const errors::Error ErrRange = std::make_shared<SentinelError>("value out of range");

std::string NumError::Error() const {
  return "strconv." + Func + ": parsing " + Quote(Num) + ": " + errors::Text(Err);
}

errors::Result<int64_t> ParseInt(std::string_view s, int base, int bitSize) {
  if (s.empty()) return {0, NewNumError(s, Fail::kSyntax, base, bitSize)};
  std::string_view digits = s;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    digits.remove_prefix(1);
  }

  if (base == 10 && (bitSize == 0 || bitSize == 64) && !digits.empty() &&
      digits.size() <= kSafeDecimalDigits) {
    uint64_t n = 0;
    bool ok = true;
    for (const char ch : digits) {
      const unsigned d = static_cast<unsigned char>(ch) - unsigned{'0'};
      if (d > 9) {
        ok = false;
        break;
      }
      n = n * 10 + d;
    }
    if (ok) return {static_cast<int64_t>(neg ? 0 - n : n), nullptr};
  }

  if (bitSize == 0) bitSize = 64;
  const UintResult u = ParseUintDigits(digits, base, bitSize);
  if (u.fail != Fail::kNone && u.fail != Fail::kRange) {
    return {0, NewNumError(s, u.fail, base, bitSize)};
  }
  // The sign decides which limit applies; a range error of the digits alone
  // (value beyond 64 bits) lands here too with the largest unsigned value.
  const uint64_t cutoff = uint64_t{1} << (bitSize - 1);
  if (!neg && u.value >= cutoff) {
    return {static_cast<int64_t>(cutoff - 1), NewNumError(s, Fail::kRange, base, bitSize)};
  }
  if (neg && u.value > cutoff) {
    return {static_cast<int64_t>(0 - cutoff), NewNumError(s, Fail::kRange, base, bitSize)};
  }
  return {static_cast<int64_t>(neg ? 0 - u.value : u.value), nullptr};
}

}  // namespace omnix::helpers
