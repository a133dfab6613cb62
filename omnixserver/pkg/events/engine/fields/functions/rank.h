// The rank functions.
//
//   Rank(id)    the participant's rank in ranking id as an integer; -1 where
//               the ranking leaves the participant out; empty where id names
//               no ranking (also -1: the context's ad-hoc ranking is not
//               meant here)
//   RankP(id)   the rank followed by "." where it is above 0, else ""
//   RankMax(id) the number of places in the participant's group of ranking
//               id; -1 where the ranking leaves the participant out, empty
//               where id names no ranking
//
// id may differ from row to row. A constant id folds into the named ranking
// field ("Rank3", "Rank3.P", "Rank3.Max") when the registry knows such a field. A rank
// depends on other participants' records, so the functions mark their
// dependency as such and name the ranking calculators they may read.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// Over services.Rankings and services.Fields; without a rankings registry
// every row is empty.
FunctionPtr NewFuncRank(const Services& services);
FunctionPtr NewFuncRankP(const Services& services);
FunctionPtr NewFuncRankMax(const Services& services);

}  // namespace omnix::functions
