// RoundTime: a time rounded by a contest's (or result's) rounding code.
//
// Codes (time units in ten-thousandths of a second):
//    0                  unchanged
//    1,  2,  3,  4      up to 1 s, 1/10 s, 1/100 s, 1/1000 s (towards plus infinity)
//   11, 12, 13, 14      to the nearest of those units, halves away from zero
//   21, 22, 23, 24      down to those units (towards minus infinity)
//    5, 15, 25          1/10000 s: unchanged
//  100                  up to the full minute
//  101                  the part below the full minute dropped (towards zero)
//  102                  to the nearest full minute, 30 s and more going up;
//                       a negative time as the mirror of its positive
// A negative code -n is code 20 + n (-1 to -5 are 21 to 25, -80 to -82 are
// 100 to 102). Every other code leaves the time unchanged, and so does every
// code for "no time". The codes are stored in event files, so they never
// change meaning.
#pragma once

#include <cstdint>

#include "model/decimal/decimal.h"

namespace omnix::times {

decimal::Decimal RoundTime(decimal::Decimal t, int64_t roundingCode);

}  // namespace omnix::times
