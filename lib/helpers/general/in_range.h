// Range expressions of the formula language: "1-5;7", "a, B, c", "1–9".
//
// An expression is a list of items separated by semicolons or commas (so a
// decimal comma cannot be written). An item is a single value or two values
// joined by a hyphen-minus (an en or em dash counts as one), both ends
// included. The hyphen-minus always splits, so negative numbers cannot be
// written and an open range ("5-") never matches; parts beyond the second are
// ignored and each part is trimmed of white space.
//
// Numbers (integers, floats, decimals) are tested against single values and
// ranges read in their own kind; every other value is compared as its
// upper-cased text with whole items, never with ranges.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/variant/list.h"
#include "model/variant/variant.h"

namespace omnix::helpers {

// Whether the integer n matches some item of r.
bool InRangeNumber(int64_t n, std::string_view r);

// Whether the value n matches some item of r; the empty value never does.
bool InRangeVariant(const variant::Variant& n, std::string_view r);

// One flag per row of n: whether its value matches row i of p1. An
// expression is prepared again only when it differs from the row before, so
// a column tested against one expression parses it once. p1 must have at
// least as many rows as n (std::out_of_range otherwise, a caller error).
variant::BoolList InRangeVariantMulti(const variant::RList& n, const variant::StringList& p1);

}  // namespace omnix::helpers
