// Vouchers: the vouchers of an open event, with a second index on the voucher
// code. Participants type codes in any case, so codes are compared in upper
// case; several vouchers may share a code (for instance one per contest), and
// the first in table order (OrderPos, then ID) that fits the contest wins.
//
// The table reads only Code, Contests and OrderPos and writes ID, OrderPos and
// UseCounter; validity, reuse and amounts are the fee calculation's business.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::vouchers {

// A voucher as the table holds it; never changed once stored.
using VoucherPtr = std::shared_ptr<const model::Voucher>;
using Container = locked::List<VoucherPtr, int64_t>;
using CodeKey = locked::IndexKey<VoucherPtr, std::string>;

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};
// The contest argument of GetVoucher that accepts a voucher of any contest.
inline constexpr int64_t kAnyContest = -1;

// The vouchers keyed by ID, by OrderPos then ID.
class Vouchers : public gen::ListTable<VoucherPtr, int64_t> {
 public:
  Vouchers(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // Every voucher in table order.
  errors::Result<std::vector<VoucherPtr>> Get();
  // The first voucher of the code that fits the contest (kAnyContest: the
  // first of the code); none is no error. An empty code finds nothing without
  // loading the table.
  errors::Result<VoucherPtr> GetVoucher(std::string_view code, int64_t contest);
  // For each position i the first voucher of codes[i] that fits contests[i]
  // (-1 has no special meaning here); an empty entry where none does. A
  // contest list shorter than the code list is refused (-400).
  errors::Result<std::vector<VoucherPtr>> GetByCodeAndContest(const std::vector<std::string>& codes,
                                                              const std::vector<int64_t>& contests);
  // Saves the voucher and returns its ID; an OrderPos of 0 or less puts it
  // after every other voucher.
  errors::Result<int64_t> InsertChange(const model::Voucher& voucher);
  // "voucher <id> not found" (-400) when the voucher is not held.
  errors::Error Delete(int64_t id);
  // Counts one use of the first voucher of the code that fits the contest;
  // nothing happens when there is none. Whether the voucher may still be used
  // is the caller's decision.
  errors::Error Use(std::string_view code, int64_t contest);

 private:
  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // tags log lines and errors with the event ID
  std::shared_ptr<CodeKey> byCode_;           // upper-case code to the vouchers with it
};

std::shared_ptr<Vouchers> NewVouchers(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::vouchers
