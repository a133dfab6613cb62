// The age-graded functions: factor, open-class standard and performance
// level of the 2015, 2020 and 2025 age-grading tables. Without parameters
// they read the participant's contest length in metres, sex, age and time.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

FunctionPtr NewFuncAgeGradedFactor2015(const Services& services);
FunctionPtr NewFuncAgeGradedFactor2020(const Services& services);
FunctionPtr NewFuncAgeGradedFactor2025(const Services& services);
FunctionPtr NewFuncAgeGradedOC2015(const Services& services);
FunctionPtr NewFuncAgeGradedOC2020(const Services& services);
FunctionPtr NewFuncAgeGradedOC2025(const Services& services);
FunctionPtr NewFuncAgeGradedLevel2015(const Services& services);
FunctionPtr NewFuncAgeGradedLevel2020(const Services& services);
FunctionPtr NewFuncAgeGradedLevel2025(const Services& services);

}  // namespace omnix::functions
