// The rawdatarules table of the event file: which detection of a
// participant makes up one result of one contest. Its row record, the two
// conversions and the description of its columns; the operations are in
// rawdatarules_queries.cpp. The offsets are stored as the raw integers of
// their Decimals (ten-thousandths of a second).
#pragma once

#include <array>
#include <cstdint>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of rawdatarules in storage form; the fields lie in column order.
// The columns but ID allow NULL, which a rule written here never holds; a
// file in which another program left one fails the load.
struct rawDataRuleSQL {
  int64_t ID = 0;         // rule ID
  int64_t ResultID = 0;   // the result the rule computes
  int64_t ContestID = 0;  // the contest it applies to
  int64_t Mode = 0;       // which detection it takes
  int64_t N = 0;          // n of the n-th read or lap
  int64_t Min = 0;        // source of the lower bound of the time window
  int64_t MinOffset = 0;  // added to the lower bound, raw decimal seconds
  int64_t Max = 0;        // source of the upper bound
  int64_t MaxOffset = 0;  // added to the upper bound, raw decimal seconds
  int64_t Ref = 0;        // source of the reference time
  int64_t RefOffset = 0;  // added to the reference time, raw decimal seconds

  model::RawDataRule model() const;
};

// The row of a rule.
rawDataRuleSQL newRawDataRuleSQL(const model::RawDataRule& r);

inline constexpr std::array<Column<rawDataRuleSQL>, 11> kRawDataRuleColumns = {{
    {"ID", &rawDataRuleSQL::ID},
    {"ResultID", &rawDataRuleSQL::ResultID},
    {"ContestID", &rawDataRuleSQL::ContestID},
    {"Mode", &rawDataRuleSQL::Mode},
    {"N", &rawDataRuleSQL::N},
    {"Min", &rawDataRuleSQL::Min},
    {"MinOffset", &rawDataRuleSQL::MinOffset},
    {"Max", &rawDataRuleSQL::Max},
    {"MaxOffset", &rawDataRuleSQL::MaxOffset},
    {"Ref", &rawDataRuleSQL::Ref},
    {"RefOffset", &rawDataRuleSQL::RefOffset},
}};

// Every rule, in ascending ID order; the upsert writes the ten columns after ID.
inline constexpr Table<rawDataRuleSQL> kRawDataRulesTable{
    "rawdatarules", kRawDataRuleColumns, {}, "", "ID"};

}  // namespace omnix::sqlite
