// The timingpointrules table of the event file: the rules that assign
// detections to a timing point by decoder, loop, channel and order ID within
// a time window. Its row record, the two conversions and the description of
// its columns; the operations are in timingpointrules_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of timingpointrules in storage form; the fields lie in column order.
struct timingPointRuleSQL {
  int64_t ID = 0;           // rule number
  std::string DecoderID;    // device identifier
  std::string DecoderName;  // device name
  int64_t LoopID = 0;       // loop, an 8-bit value widened without sign
  int64_t ChannelID = 0;    // channel, an 8-bit value widened without sign
  int64_t OrderID = 0;      // sequence number of the detection in the device
  int64_t MinTime = 0;      // earliest time, raw decimal seconds
  int64_t MaxTime = 0;      // latest time, raw decimal seconds
  int64_t OrderPos = 0;     // position in lists
  std::string TimingPoint;  // name of the timing point the rule assigns

  // A new rule; LoopID and ChannelID keep their low 8 bits.
  model::TimingPointRule model() const;
};

// The row of a rule.
timingPointRuleSQL newTimingPointRuleSQL(const model::TimingPointRule& r);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<timingPointRuleSQL>, 10> kTimingPointRuleColumns = {{
    {"ID", &timingPointRuleSQL::ID},
    {"DecoderID", &timingPointRuleSQL::DecoderID},
    {"DecoderName", &timingPointRuleSQL::DecoderName},
    {"LoopID", &timingPointRuleSQL::LoopID},
    {"ChannelID", &timingPointRuleSQL::ChannelID},
    {"OrderID", &timingPointRuleSQL::OrderID},
    {"MinTime", &timingPointRuleSQL::MinTime},
    {"MaxTime", &timingPointRuleSQL::MaxTime},
    {"OrderPos", &timingPointRuleSQL::OrderPos},
    {"TimingPoint", &timingPointRuleSQL::TimingPoint},
}};

// Every rule, by position in lists.
inline constexpr Table<timingPointRuleSQL> kTimingPointRulesTable{
    "timingpointrules", kTimingPointRuleColumns, {}, "", "OrderPos"};

}  // namespace omnix::sqlite
