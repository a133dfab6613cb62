// The result-range functions: per participant, the times of the results
// from one ID to another, reduced to one value or one picked result.
//
//   TSum(from; to), TAvg, TCount, TMin, TMax, TRSum, TRAvg, TRMin, TRMax
//       from; to                                  every time of the range
//       from; to; bestFrom; bestTo[; bestDesc]    the bestFrom-th to bestTo-th
//                                                 fastest (slowest) times
//   TFirst, TLast, TRFirst, TRLast                as above, and
//       from; to; _; _; _; n                      the n-th timed result
//   TCountIf, TMinIf, TMaxIf(from; to; minTime; maxTime)   times within bounds
//   DMaxMin(from; to; compare)                    the largest time below compare
//
// The TR twins answer rounded times; everything compares exact times. The
// selectors pick a result the same ways and answer its ID, its definition's
// name or the formatted time:
//
//   TFirstID, TFirstName, TFirstText, TLastID, TLastName, TLastText,
//   TMaxID, TMaxName, TMaxText, TMinID, TMinName, TMinText  (forms as above)
//   TMaxIfID, TMinIfID(from; to; minTime; maxTime)
//
// Every parameter is read per participant. The functions register the
// result calculators of the range (all of them when the bounds are
// formulas) so that dependents follow their times.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// Over services.Results (DMaxMin also services.Fields); without results
// every row is empty.
FunctionPtr NewFuncTSum(const Services& services);
FunctionPtr NewFuncTAvg(const Services& services);
FunctionPtr NewFuncTCount(const Services& services);
FunctionPtr NewFuncTCountIf(const Services& services);
FunctionPtr NewFuncTFirst(const Services& services);
FunctionPtr NewFuncTLast(const Services& services);
FunctionPtr NewFuncTMax(const Services& services);
FunctionPtr NewFuncTMaxIf(const Services& services);
FunctionPtr NewFuncTMin(const Services& services);
FunctionPtr NewFuncTMinIf(const Services& services);
FunctionPtr NewFuncTRSum(const Services& services);
FunctionPtr NewFuncTRAvg(const Services& services);
FunctionPtr NewFuncTRFirst(const Services& services);
FunctionPtr NewFuncTRLast(const Services& services);
FunctionPtr NewFuncTRMax(const Services& services);
FunctionPtr NewFuncTRMin(const Services& services);
FunctionPtr NewFuncTMaxMin(const Services& services);

FunctionPtr NewFuncTFirstID(const Services& services);
FunctionPtr NewFuncTFirstName(const Services& services);
FunctionPtr NewFuncTFirstText(const Services& services);
FunctionPtr NewFuncTLastID(const Services& services);
FunctionPtr NewFuncTLastName(const Services& services);
FunctionPtr NewFuncTLastText(const Services& services);
FunctionPtr NewFuncTMaxID(const Services& services);
FunctionPtr NewFuncTMaxName(const Services& services);
FunctionPtr NewFuncTMaxText(const Services& services);
FunctionPtr NewFuncTMinID(const Services& services);
FunctionPtr NewFuncTMinName(const Services& services);
FunctionPtr NewFuncTMinText(const Services& services);
FunctionPtr NewFuncTMaxIfID(const Services& services);
FunctionPtr NewFuncTMinIfID(const Services& services);

}  // namespace omnix::functions
