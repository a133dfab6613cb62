// The bibranges table of the event file: its row record, the two conversions
// and the description of its columns. The operations are in
// bibranges_queries.cpp.
//
// ContestID is a foreign key to contests with ON DELETE CASCADE and ON
// UPDATE CASCADE: a range can only be stored for a contest the file has, it
// follows its contest's change of ID, and it goes with its contest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of bibranges in storage form; the fields lie in column order and
// bear the columns' names. ContestID holds the record's Contest.
struct bibRangeSQL {
  int64_t ID = 0;               // range number
  int64_t BibStart = 0;         // first bib of the range
  int64_t BibEnd = 0;           // last bib of the range
  int64_t ContestID = 0;        // the contest, which must exist in the file
  int64_t TimeDifference = 0;   // time offset of the range, raw decimal seconds
  int64_t FinishTimeLimit = 0;  // finish time limit, raw decimal seconds
  std::string Comment;          // comment
  std::string Filter;           // formula that selects participants
  bool Disabled = false;        // range switched off

  // A new BibRange from the row.
  model::BibRange model() const;
};

// The row of a bib range.
bibRangeSQL newBibRangeSQL(const model::BibRange& b);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<bibRangeSQL>, 9> kBibRangeColumns = {{
    {"ID", &bibRangeSQL::ID},
    {"BibStart", &bibRangeSQL::BibStart},
    {"BibEnd", &bibRangeSQL::BibEnd},
    {"ContestID", &bibRangeSQL::ContestID},
    {"TimeDifference", &bibRangeSQL::TimeDifference},
    {"FinishTimeLimit", &bibRangeSQL::FinishTimeLimit},
    {"Comment", &bibRangeSQL::Comment},
    {"Filter", &bibRangeSQL::Filter},
    {"Disabled", &bibRangeSQL::Disabled},
}};

// Every bib range, by contest and within one contest by ID.
inline constexpr Table<bibRangeSQL> kBibRangesTable{
    "bibranges", kBibRangeColumns, {}, "", "ContestID, ID"};

}  // namespace omnix::sqlite
