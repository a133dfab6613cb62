// The event's lookup table and multi-language texts.
//
//   Table(k1[; k2[; k3[; k4]]])  the value of the first row (by ID) whose four
//                                keys equal the texts of the parameters ("" and
//                                a missing key count as "0"; letter case
//                                matters): a number when the row's value reads
//                                as one, else its text; the integer 0 when no
//                                row matches or the table cannot be read
//   text(t[; language])          the part of a text such as
//                                "{de:Hallo|en:Hello}" for the language ("de"
//                                when none is given, "de-AT" tries "at" first);
//                                other texts unchanged
//
// Table reads the event's lookup table, which it names in its dependencies,
// so that every value computed with it is recalculated when the table is
// replaced. text reads nothing beyond its parameters.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// The Table object of an event, over services.Table (the event's lookup
// table). Without one it answers as an empty table does.
FunctionPtr NewFuncTable(const Services& services);
FunctionPtr NewFuncText(const Services& services);

}  // namespace omnix::functions
