// fittingContests(): for each participant the contests whose start window
// matches the participant's raw detections at that contest's start timing
// point, as IDs joined with ";". The windows come from the 10 % and 90 %
// marks of each contest's start times and are built anew on every call.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

FunctionPtr NewFuncFittingContests(const Services& services);

}  // namespace omnix::functions
