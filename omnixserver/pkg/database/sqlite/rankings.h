// The rankings table of the event file: its row record, the two conversions
// and the description of its columns. The record keeps its groups, sorts
// and sort directions as lists; the row spreads the first four entries of
// each over four columns. The operations are in rankings_queries.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// How many groups, sorts and sort directions a row has columns for; later
// list entries are not stored, and a loaded ranking has exactly this many.
inline constexpr size_t kRankingLevels = 4;

// One row of rankings in storage form, the fields in load order.
struct rankingSQL {
  int64_t ID = 0;            // ranking number
  std::string Name;          // name
  std::string Group1;        // Group entry 1, empty when missing
  std::string Group2;        // Group entry 2
  std::string Group3;        // Group entry 3
  std::string Group4;        // Group entry 4
  std::string Sort1;         // Sort entry 1, empty when missing
  std::string Sort2;         // Sort entry 2
  std::string Sort3;         // Sort entry 3
  std::string Sort4;         // Sort entry 4
  bool SortDesc1 = false;    // SortDesc entry 1, false when missing
  bool SortDesc2 = false;    // SortDesc entry 2
  bool SortDesc3 = false;    // SortDesc entry 3
  bool SortDesc4 = false;    // SortDesc entry 4
  bool UseTies = false;      // equal values share a rank
  std::string Filter;        // formula that selects participants
  bool ContestSort = false;  // contests are sorted first
  std::string GroupName;     // name of the grouping

  // A new Ranking whose Group, Sort and SortDesc have exactly kRankingLevels
  // entries each, empty ones included.
  model::Ranking model() const;
};

// The row of a ranking: the first kRankingLevels entries of each list,
// missing ones empty (false for the directions).
rankingSQL newRankSQL(const model::Ranking& r);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<rankingSQL>, 18> kRankingColumns = {{
    {"ID", &rankingSQL::ID},
    {"Name", &rankingSQL::Name},
    {"Group1", &rankingSQL::Group1},
    {"Group2", &rankingSQL::Group2},
    {"Group3", &rankingSQL::Group3},
    {"Group4", &rankingSQL::Group4},
    {"Sort1", &rankingSQL::Sort1},
    {"Sort2", &rankingSQL::Sort2},
    {"Sort3", &rankingSQL::Sort3},
    {"Sort4", &rankingSQL::Sort4},
    {"SortDesc1", &rankingSQL::SortDesc1},
    {"SortDesc2", &rankingSQL::SortDesc2},
    {"SortDesc3", &rankingSQL::SortDesc3},
    {"SortDesc4", &rankingSQL::SortDesc4},
    {"UseTies", &rankingSQL::UseTies},
    {"Filter", &rankingSQL::Filter},
    {"ContestSort", &rankingSQL::ContestSort},
    {"GroupName", &rankingSQL::GroupName},
}};

inline constexpr Table<rankingSQL> kRankingsTable{"rankings", kRankingColumns, {}, "", "ID"};

}  // namespace omnix::sqlite
