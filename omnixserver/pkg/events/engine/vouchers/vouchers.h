// Vouchers: the event's vouchers as an entity of the engine ("Vouchers").
//
// Reads pass through to the voucher table. Saves and deletions run through
// the wrapper, which writes the table record by record and, once the whole
// list went through, marks every reader of vouchers pending for all
// participants. A failing record ends the run: what was written before it
// stays written, and nothing is announced, so readers catch up with the next
// successful change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/vouchers/vouchers.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class Vouchers final : public TableEntity<vouchers::Vouchers>,
                       public std::enable_shared_from_this<Vouchers> {
 public:
  // Use NewVouchers.
  Vouchers(std::shared_ptr<vouchers::Vouchers> table, dependencies::Dependencies& deps);

  // ---- Writes that notify ----

  // Saves the vouchers in order and gives their IDs (a new one for ID 0).
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::Voucher>& records);
  // Deletes the vouchers in order; a missing one is the table's -400.
  errors::Error Delete(const std::vector<int64_t>& ids);

  // ---- Reads and plain operations of the table, unchanged ----
  errors::Result<std::vector<vouchers::VoucherPtr>> Get() { return table_->Get(); }
  errors::Result<vouchers::VoucherPtr> GetVoucher(std::string_view code, int64_t contest) {
    return table_->GetVoucher(code, contest);
  }
  errors::Result<std::vector<vouchers::VoucherPtr>> GetByCodeAndContest(
      const std::vector<std::string>& codes, const std::vector<int64_t>& contests) {
    return table_->GetByCodeAndContest(codes, contests);
  }
  errors::Error Use(std::string_view code, int64_t contest) { return table_->Use(code, contest); }

 private:
  friend std::shared_ptr<Vouchers> NewVouchers(memdb::MemDB& db, dependencies::Dependencies& deps);
};

// The wrapper of the event's voucher table, registered as "Vouchers".
std::shared_ptr<Vouchers> NewVouchers(memdb::MemDB& db, dependencies::Dependencies& deps);

}  // namespace omnix::engine
