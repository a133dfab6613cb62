// Aggregates over several named results: every parameter names one result
// by its ID (per participant), and the function looks at the participant's
// times in all of them.
//
//   TTFirst(r1; r2; ...)  the first parameter, in written order, with a time
//   TTLast                the same from the last parameter backwards
//   TTMax, TTMin          the largest / smallest exact time (ties: the earlier
//                         parameter)
//   ...ID, ...Index, ...Name, ...Text   of that pick: the result ID, the
//                         parameter's position (from 1), the result's name,
//                         the formatted time
//   TTRFirst, TTRLast, TTRMax, TTRMin   the pick's rounded time
//   TTSum, TTRSum, TTAvg, TTRAvg, TTCount   over every time found
//   TText(r)              the formatted time of one result
//
// An empty or non-numeric parameter names result 0 (T0). The functions
// register the calculators of the results their parameters can name.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// Over services.Results; without results every participant has no time.
FunctionPtr NewFuncTTAvg(const Services& services);
FunctionPtr NewFuncTTCount(const Services& services);
FunctionPtr NewFuncTTFirst(const Services& services);
FunctionPtr NewFuncTTFirstID(const Services& services);
FunctionPtr NewFuncTTFirstIndex(const Services& services);
FunctionPtr NewFuncTTFirstName(const Services& services);
FunctionPtr NewFuncTTFirstText(const Services& services);
FunctionPtr NewFuncTTLast(const Services& services);
FunctionPtr NewFuncTTLastID(const Services& services);
FunctionPtr NewFuncTTLastIndex(const Services& services);
FunctionPtr NewFuncTTLastName(const Services& services);
FunctionPtr NewFuncTTLastText(const Services& services);
FunctionPtr NewFuncTTMax(const Services& services);
FunctionPtr NewFuncTTMaxID(const Services& services);
FunctionPtr NewFuncTTMaxIndex(const Services& services);
FunctionPtr NewFuncTTMaxName(const Services& services);
FunctionPtr NewFuncTTMaxText(const Services& services);
FunctionPtr NewFuncTTMin(const Services& services);
FunctionPtr NewFuncTTMinID(const Services& services);
FunctionPtr NewFuncTTMinIndex(const Services& services);
FunctionPtr NewFuncTTMinName(const Services& services);
FunctionPtr NewFuncTTMinText(const Services& services);
FunctionPtr NewFuncTTRAvg(const Services& services);
FunctionPtr NewFuncTTRFirst(const Services& services);
FunctionPtr NewFuncTTRLast(const Services& services);
FunctionPtr NewFuncTTRMax(const Services& services);
FunctionPtr NewFuncTTRMin(const Services& services);
FunctionPtr NewFuncTTRSum(const Services& services);
FunctionPtr NewFuncTTSum(const Services& services);
FunctionPtr NewFuncTText(const Services& services);

}  // namespace omnix::functions
