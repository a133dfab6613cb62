// Integer parsing with the error values the rest of the system tests for.
//
// ParseInt accepts exactly what the system's texts and peers use for integers:
// an optional sign and digits, nothing else (no spaces, no separators). On
// failure it returns a NumError naming the function and the input, whose
// Unwrap is one of the sentinels below, so callers test the reason with
//
//   if (errors::Is(err, helpers::ErrSyntax)) ...
//
// The success path does not allocate; errors are built only on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::helpers {

// The text is not an integer of the asked base ("invalid syntax").
extern const errors::Error ErrSyntax;
// The integer does not fit the asked bit size ("value out of range").
extern const errors::Error ErrRange;

// A failed conversion: which function, of which text, for which reason.
// Its text reads `strconv.ParseInt: parsing "1,5": invalid syntax`.
class NumError final : public errors::ErrorObject {
 public:
  NumError(std::string func, std::string num, errors::Error err)
      : Func(std::move(func)), Num(std::move(num)), Err(std::move(err)) {}

  std::string Error() const override;
  errors::Error Unwrap() const override { return Err; }

  std::string Func;   // the failing function, "ParseInt"
  std::string Num;    // the input text, as given
  errors::Error Err;  // the reason: ErrSyntax, ErrRange, or a bad base or bit size
};

// Parses a signed integer: an optional "+" or "-", then digits of the base.
// base is 2 to 36, or 0 to take it from a prefix ("0x" 16, "0o" or "0" 8,
// "0b" 2, otherwise 10; only then may "_" separate digits). bitSize is the
// width the value must fit, 1 to 64 (0 means 64).
// On a range error the value is the nearest limit of the bit size; on any
// other error it is 0.
errors::Result<int64_t> ParseInt(std::string_view s, int base, int bitSize);

}  // namespace omnix::helpers
