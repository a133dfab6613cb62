// The team gap functions.
//
//   TeamGaptimeTop(n; ts [; first [; format]])   gap of the participant's team
//                                                 to the first team of its group
//   TeamGaptimePrev(n; ts [; first [; format]])  gap to the team one place ahead
//
// n is the team time (1 to 4) of team score ts. A team with displayed rank 1
// gets the text `first` ("-" when not given), every other ranked team its
// team time less the reference team's, formatted with `format`
// ("+HH:MM:ss,kk" when not given). Participants without a ranked team, a
// missing reference and n outside 1 to 4 give the empty text; fewer than two
// parameters give empty values. Every parameter may differ per participant.
// The team values are read through the team score fields ("TS3.Rank",
// "TS3.DecimalTime2", "TS3.DecimalTimeTop2", "TS3.DecimalTimePrev2").
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// Over services.Fields and services.TeamScores (either may be null: then
// every row is empty and no team score is named as a dependency).
FunctionPtr NewFuncTeamGaptimeTop(const Services& services);
FunctionPtr NewFuncTeamGaptimePrev(const Services& services);

}  // namespace omnix::functions
