// The tableValues table of the event file: the event's lookup table, rows of
// four index texts and one value text that formulas look up. Its row record,
// the two conversions and the description of its columns; the operations
// are in tablevalues_queries.cpp.
//
// The integer columns Index1 to Index4 and Value of an older layout are
// neither read nor written here; a new row keeps their defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of tableValues in storage form; the fields lie in column order.
struct tableValueSQL {
  int64_t ID = 0;       // cell number, given by the file
  std::string SIndex1;  // first key of the cell
  std::string SIndex2;  // second key
  std::string SIndex3;  // third key
  std::string SIndex4;  // fourth key
  std::string SValue;   // the value

  model::TableValue model() const;
};

// The row of a cell.
tableValueSQL newTableValueSQL(const model::TableValue& v);

// The cell with its field names, for messages:
// "{ID:0 Index1:a Index2:b Index3: Index4: Value:12}".
std::string tableValueText(const model::TableValue& v);

// The columns in load order; the insert writes all but ID in this order.
inline constexpr std::array<Column<tableValueSQL>, 6> kTableValueColumns = {{
    {"ID", &tableValueSQL::ID},
    {"SIndex1", &tableValueSQL::SIndex1},
    {"SIndex2", &tableValueSQL::SIndex2},
    {"SIndex3", &tableValueSQL::SIndex3},
    {"SIndex4", &tableValueSQL::SIndex4},
    {"SValue", &tableValueSQL::SValue},
}};

// Every cell, in the file's own order (no ORDER BY).
inline constexpr Table<tableValueSQL> kTableValuesTable{
    "tableValues", kTableValueColumns, {}, "", ""};

}  // namespace omnix::sqlite
