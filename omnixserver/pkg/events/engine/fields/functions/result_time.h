// The functions that read one result time of each participant.
//
//   T(id)           the decimal time of result id; empty without a time
//   T(id).<sub>     a sub-field of the time (see SubFieldCode below)
//   TR(id)          the rounded time
//   TName(id)       the name of result id
//   TInfo(id)       the info text of the time
//
// id may differ from row to row; the special results T0 (0), finish (-1),
// finish time limit (-2) and start (-3) are read as any other. A constant id
// of 0 or more folds into the named result field ("T5", "Time5.Text",
// "TR5") when a field kind answers that name; otherwise the call stays.
// The functions record the result calculators they may read, so that a
// calculated entity whose formula calls them follows the times.
#pragma once

#include <string_view>

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// The sub-fields of a result value (codes 1 and 2 are not used).
enum SubFieldCode : int {
  kSubFieldNone = 0,
  kSubFieldExists = 3,       // a time record exists
  kSubFieldTimeSet = 4,      // a time record exists and is above 0
  kSubFieldText = 5,         // the formatted time
  kSubFieldRounded = 6,      // the rounded time
  kSubFieldDecimal = 7,      // the decimal time
  kSubFieldInfo = 8,         // the info text
  kSubFieldName = 9,         // the result's name
  kSubFieldOverwritten = 10  // a time exists and a manual value is stored
};

// The code of a sub-field text in any letter case ("EXISTS", "TIMESET" and
// "POSITIVE", "TEXT", "ROUNDED", "DECIMAL", "INFO", "NAME", "OVERWRITTEN");
// kSubFieldNone for any other text.
int ParseSubField(std::string_view text);

// Over services.Fields (folding), services.Results and, for T,
// services.OverwriteValues; without results every row is empty.
FunctionPtr NewFuncT(const Services& services);
FunctionPtr NewFuncTR(const Services& services);
FunctionPtr NewFuncTName(const Services& services);
FunctionPtr NewFuncTInfo(const Services& services);

}  // namespace omnix::functions
