// Quantiles of the Erlang distribution with shape 5 and rate 20, the prior
// of a participant's pace at a start split: one who crossed the start early
// in the start window is expected near the fastest time, one who crossed late
// nearer the slowest.
//
// The table of 1001 entries (p = 0, 0.001, ..., 1) is built once, on first
// use, by bisection of the distribution function, and only read afterwards.
// Its entries are pinned by the predictions stored in event files, so the
// bisection, its stopping rule and the rounding are part of the behaviour.
#pragma once

#include <array>
#include <cstddef>

#include "model/decimal/decimal.h"

namespace omnix::splits::calculatorv2::erlang {

// Entries of the table: p from 0 to 1 in steps of 0.001.
inline constexpr size_t kTableSize = 1001;

// The table (thread-safe, built on first call).
const std::array<decimal::Decimal, kTableSize>& Table();

// The quantile at probability p, interpolated linearly between the entries;
// p <= 0 gives 0 and p >= 1 gives 1.
decimal::Decimal Quantile(decimal::Decimal p);

}  // namespace omnix::splits::calculatorv2::erlang
