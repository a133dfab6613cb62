// The entryfees table of the event file: the rules from which participants'
// entry fees are calculated. Its row record, the two conversions and the
// description of its columns; the operations are in entryfees_queries.cpp.
//
// Contest 0 stands for a fee of every contest. The table has no foreign key
// to contests: the in-memory tables move and delete the fees of a contest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date/time.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of entryfees in storage form; the fields lie in column order and
// bear the columns' names.
struct entryFeeSQL {
  int64_t ID = 0;                // rule number
  std::string Name;              // name
  int64_t Contest = 0;           // contest number; 0 for every contest
  date::Time DoBFrom;            // DateStart: 00:00 UTC of the day, or the zero instant
  date::Time DoBTo;              // DateEnd: 00:00 UTC of the day, or the zero instant
  date::Time RegFrom;            // RegStart: 00:00 UTC of the day, or the zero instant
  date::Time RegTo;              // RegEnd: 00:00 UTC of the day, or the zero instant
  std::string Field;             // participant field of the condition
  std::string Operator;          // comparison of the condition
  std::string Value;             // value of the condition
  int64_t Fee = 0;               // amount, raw decimal
  bool ShowAsBasicFee = false;   // shown as the basic fee
  bool IsMultiplicator = false;  // the fee is multiplied by Multiplication
  std::string Multiplication;    // formula of the multiplier
  std::string Category;          // category
  int64_t Tax = 0;               // tax rate, raw decimal
  int64_t OrderPos = 0;          // position in lists

  // A new EntryFee from the row; all four dates are defined.
  model::EntryFee model() const;
};

// The row of an entry fee.
entryFeeSQL newEntryFeeSQL(const model::EntryFee& f);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<entryFeeSQL>, 17> kEntryFeeColumns = {{
    {"ID", &entryFeeSQL::ID},
    {"Name", &entryFeeSQL::Name},
    {"Contest", &entryFeeSQL::Contest},
    {"DoBFrom", &entryFeeSQL::DoBFrom},
    {"DoBTo", &entryFeeSQL::DoBTo},
    {"RegFrom", &entryFeeSQL::RegFrom},
    {"RegTo", &entryFeeSQL::RegTo},
    {"Field", &entryFeeSQL::Field},
    {"Operator", &entryFeeSQL::Operator},
    {"Value", &entryFeeSQL::Value},
    {"Fee", &entryFeeSQL::Fee},
    {"ShowAsBasicFee", &entryFeeSQL::ShowAsBasicFee},
    {"IsMultiplicator", &entryFeeSQL::IsMultiplicator},
    {"Multiplication", &entryFeeSQL::Multiplication},
    {"Category", &entryFeeSQL::Category},
    {"Tax", &entryFeeSQL::Tax},
    {"OrderPos", &entryFeeSQL::OrderPos},
}};

// The fees of particular contests first, by contest number (negative ones
// before positive ones), then the fees of every contest (Contest 0, the
// placeholder); within one contest by position, then by ID.
inline constexpr Table<entryFeeSQL> kEntryFeesTable{
    "entryfees", kEntryFeeColumns, {}, "", "Contest = ? ASC, Contest, OrderPos, ID"};

}  // namespace omnix::sqlite
