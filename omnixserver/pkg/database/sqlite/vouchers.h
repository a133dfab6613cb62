// The vouchers table of the event file: code, kind, amount and tax,
// validity window, use counter and the contests a voucher applies to. Its row
// record, the two conversions and the description of its columns; the
// operations are in vouchers_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date/time.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of vouchers in storage form; the fields lie in the order in which
// the load reads the columns.
struct voucherSQL {
  int64_t ID = 0;          // voucher number
  int64_t Type = 0;        // kind of voucher, an 8-bit value widened without sign
  std::string Code;        // the code a registrant enters
  std::string Remark;      // remark
  int64_t Amount = 0;      // amount or percentage, raw decimal
  int32_t UseCounter = 0;  // how often it was used; the low 32 bits of the count
  int32_t Reusable = 0;    // how often it may be used; the low 32 bits
  std::string Category;    // category
  date::Time ValidUntil;   // last moment of validity; the zero instant for none
  date::Time ValidFrom;    // first moment of validity; the zero instant for none
  // A single contest of an older layout: always written as 0, read and dropped.
  int32_t Contest = 0;
  std::string Contests;  // the contest IDs it applies to, "3,12,7"
  double OrderPos = 0;   // position in lists
  int64_t Tax = 0;       // tax rate, raw decimal

  // A new Voucher. The validity instants come back without the has-zone
  // flag. A contest list that does not read as integers gives the empty list
  // and is logged; it does not fail the load.
  model::Voucher model() const;
};

// The row of a voucher.
voucherSQL newVoucherSQL(const model::Voucher& v);

// The columns in load order.
inline constexpr std::array<Column<voucherSQL>, 14> kVoucherColumns = {{
    {"ID", &voucherSQL::ID},
    {"Type", &voucherSQL::Type},
    {"Code", &voucherSQL::Code},
    {"Remark", &voucherSQL::Remark},
    {"Amount", &voucherSQL::Amount},
    {"UseCounter", &voucherSQL::UseCounter},
    {"Reusable", &voucherSQL::Reusable},
    {"Category", &voucherSQL::Category},
    {"ValidUntil", &voucherSQL::ValidUntil},
    {"ValidFrom", &voucherSQL::ValidFrom},
    {"Contest", &voucherSQL::Contest},
    {"Contests", &voucherSQL::Contests},
    {"OrderPos", &voucherSQL::OrderPos},
    {"Tax", &voucherSQL::Tax},
}};

// The upsert's order, which writes ValidFrom before ValidUntil.
inline constexpr std::array<Column<voucherSQL>, 13> kVoucherUpsertColumns = {{
    {"Type", &voucherSQL::Type},
    {"Code", &voucherSQL::Code},
    {"Remark", &voucherSQL::Remark},
    {"Amount", &voucherSQL::Amount},
    {"UseCounter", &voucherSQL::UseCounter},
    {"Reusable", &voucherSQL::Reusable},
    {"Category", &voucherSQL::Category},
    {"ValidFrom", &voucherSQL::ValidFrom},
    {"ValidUntil", &voucherSQL::ValidUntil},
    {"Contest", &voucherSQL::Contest},
    {"Contests", &voucherSQL::Contests},
    {"OrderPos", &voucherSQL::OrderPos},
    {"Tax", &voucherSQL::Tax},
}};

// Every voucher, by ID.
inline constexpr Table<voucherSQL> kVouchersTable{"vouchers", kVoucherColumns,
                                                  kVoucherUpsertColumns, "", "ID"};

}  // namespace omnix::sqlite
