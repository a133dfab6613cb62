// Reading 64-bit floats with the syntax and error values of ParseInt
// (strconv.h).
//
// Accepted: an optional sign; decimal digits with an optional point and an
// optional exponent ("1", "-1.5", ".5", "5.", "1e-3"); hexadecimal digits after
// "0x" with an optional point and a mandatory power-of-two exponent
// ("0x1.8p1"); underscores between digits ("1_000.5"); and the words "inf",
// "infinity" (with an optional sign) and "nan", in any letter case. Nothing
// else: no spaces, no decimal comma.
#pragma once

#include <optional>
#include <string_view>

#include "lib/helpers/strconv.h"
#include "lib/log/errors/errors.h"

namespace omnix::helpers {

// The float nearest to s, rounded half to even. A value beyond the float
// range fails with ErrRange and gives +Inf or -Inf; one too small to
// represent gives 0 with its sign and no error. A syntax error gives 0 and
// ErrSyntax. Errors are NumError with Func "ParseFloat".
errors::Result<double> ParseFloat(std::string_view s);

// ParseFloat without building an error: empty on a syntax or range error.
std::optional<double> TryParseFloat(std::string_view s);

}  // namespace omnix::helpers
