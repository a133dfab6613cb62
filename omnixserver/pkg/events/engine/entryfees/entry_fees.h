// EntryFees: the entry fees of an open event as an entity of the engine
// ("EntryFees").
//
// It keeps one calculator per saved rule, in the order in which fees add up:
// rules of a single contest first, then by the magnitude of the contest (so
// the rules of every contest before the processing fees), then OrderPos, then
// ID. The order matters because a percentage rule charges a fraction of what
// the participant owes at that point (tax included).
//
// For a participant the regular fees are added up, a voucher the participant
// entered reduces the part of them whose category it covers (never below 0),
// and when something is still owed the processing fees follow, each on that
// same amount. A rule whose condition or multiplication reads the entry fee
// again sees 0 there: the calculation marks itself in the context chain and
// a nested call finds its mark.
//
// The calculator list is loaded from the table on first use and then follows
// the saves, deletions and contest changes made through this entity. Saves
// and deletions run in write jobs; calculations take the list's read lock
// while they walk it, so a change waits for running calculations.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/commerce.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/entryfees/calculator/entry_fee.h"
#include "omnixserver/pkg/events/engine/fields/calc_mux.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/engine/vouchers/vouchers.h"
#include "omnixserver/pkg/events/memdb/entryfees/entryfees.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb
namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::engine {

class ModJobIDs;

// What CalculateFees gives: one entry per participant, in the order asked.
struct CalculatedFees {
  std::vector<decimal::Decimal> amount;            // owed in all, tax and processing fees included
  std::vector<decimal::Decimal> voucherAmount;     // reduction by the voucher, before its tax
  std::vector<decimal::Decimal> voucherAmountTax;  // tax on that reduction (positive rates only)
  std::vector<decimal::Decimal> voucherTax;        // the voucher's tax rate as stored
};

// One line of the entry fee matrix: how many times a rule was charged at one
// unit price. Line 0 is the total line (no name, price, tax or rule).
struct EntryFeeMatrixEntry {
  decimal::Decimal Qty;         // summed multiplication values
  std::string Name;             // the rule's name, "Voucher", or empty on the total line
  decimal::Decimal UnitPrice;   // the price of one
  decimal::Decimal TotalPrice;  // before tax
  decimal::Decimal Tax;         // the rule's rate: above 0 on top, below 0 included
  int64_t EFID = 0;             // the rule; 0 on the total line and voucher lines
};
using EntryFeeMatrix = std::vector<EntryFeeMatrixEntry>;

// The reduction a voucher gives.
struct VoucherValues {
  decimal::Decimal amount;     // the reduction before tax
  decimal::Decimal amountTax;  // its tax when the voucher's rate is above 0
  decimal::Decimal tax;        // the voucher's rate as stored
};

class EntryFees final : public TableEntity<entryfees::EntryFees>,
                        public dependencies::ListenerContestIDChanged,
                        public dependencies::ListenerContestDeleted,
                        public std::enable_shared_from_this<EntryFees> {
 public:
  // Use NewEntryFees.
  EntryFees(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs, memdb::MemDB& db,
            std::shared_ptr<gen::LogAugmentor> logAugmentor, dependencies::Dependencies& deps,
            std::shared_ptr<engine::Vouchers> vouchers,
            std::shared_ptr<engine::ModJobIDs> modJobIDs, std::shared_ptr<fields::DeadlockMap> dlm);

  // ---- Calculation ----

  // The amounts of the participants: all fees (onlyBasicFees false) or only
  // the rules without condition and multiplication. Never fails; a voucher
  // lookup that fails is logged and the fees are calculated without vouchers.
  CalculatedFees CalculateFees(const gen::PartIDList& pids, bool onlyBasicFees,
                               gen::GetValueEnv* env);
  // The itemised lines of one participant: fee lines, their "#TAX#" lines,
  // the "#VOUCHER#" line with its tax line and the processing fees.
  errors::Result<std::vector<model::EntryFeeItem>> EntryFeeDetailed(gen::PartID pid,
                                                                    gen::GetValueEnv* env);
  // What the participants owe together, one line per rule and unit price,
  // then the voucher lines and the processing fees; line 0 is the total.
  EntryFeeMatrix GetEntryFeeMatrix(const gen::PartIDList& pids, gen::GetValueEnv* env);
  // One cell of the matrix of the participants that pass filter (a field
  // name or formula): row from 0 and column 1 quantity, 2 name, 3 unit
  // price, 4 total price, 5 tax, 6 rule; row -1 the tax of the rate column
  // (every rate for 0). Any other cell is empty. Matrices are kept per filter
  // until the event's general change counter moves.
  variant::Variant EntryFeeMatrixValue(const std::string& filter, int64_t row,
                                       decimal::Decimal column, gen::GetValueEnv* env);

  // For each i whether the rule ids[i] applies to pids[i] (false for an
  // unknown rule). ids must be as long as pids.
  std::vector<bool> HasEntryFee(const gen::PartIDList& pids, const std::vector<int64_t>& ids,
                                gen::GetValueEnv* env);

  // ---- Upkeep (writes that notify) ----

  // Saves the rules in order and gives their IDs (a new one for ID 0).
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::EntryFee>& records);
  // Deletes the rule; a missing one is "entry fee <id> not found" (-404).
  errors::Error Delete(int64_t id);
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override;
  errors::Error OnContestDeleted(int64_t contestID) override;
  // Adds this entity with the fields its conditions, multiplications and
  // participant columns read, unless the record lists the entity already.
  void AddDependency(dependency::Dependency& d);

  // ---- Reads of the table, unchanged ----
  errors::Result<std::vector<entryfees::EntryFeePtr>> Get() { return table_->Get(); }
  errors::Result<entryfees::EntryFeePtr> GetByID(int64_t id) { return table_->GetByID(id); }

  // The mark a running fee calculation (basic fees or all fees) leaves in
  // the context chain; a calculation that finds it there yields nothing.
  int64_t CalcGuardID(bool onlyBasicFees) const {
    return onlyBasicFees ? calcMuxBasicFee_->ID() : calcMuxEntryFee_->ID();
  }
  // The calculators in their order (a snapshot).
  std::vector<calculator::EntryFeePtr> Calculators();

 private:
  friend std::shared_ptr<EntryFees> NewEntryFees(
      fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs, memdb::MemDB& db,
      std::shared_ptr<gen::LogAugmentor> logAugmentor, dependencies::Dependencies& deps,
      std::shared_ptr<engine::Vouchers> vouchers, std::shared_ptr<engine::ModJobIDs> modJobIDs,
      std::shared_ptr<fields::DeadlockMap> dlm);

  void registerDependencies();
  // Builds the calculator list from the table once for the entity's life.
  void load();
  // Puts the list into the order of adding up; the write lock is held.
  void sortLocked();
  // The reduction of voucher v on cForVoucher; the read lock is held.
  VoucherValues voucherCalcValues(const model::Voucher& v, decimal::Decimal cForVoucher,
                                  gen::PartID pid, int64_t contest, const date::Date& dateOfBirth,
                                  gen::GetValueEnv* env);
  // The registration time a type 2 (firstPeriod) or type 3 voucher pretends.
  datetime::DateTime fakeRegDate(gen::PartID pid, bool firstPeriod);

  fields::Fields* fields_;                            // the field registry; outlives the entity
  std::shared_ptr<gen::PartIDs> partIDs_;             // participant numbers
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;   // tags log lines with the event ID
  std::shared_ptr<engine::Vouchers> vouchers_;        // the voucher entity
  std::shared_ptr<engine::ModJobIDs> modJobIDs_;      // change counters
  fields::FieldPtr fieldContest_;                     // participant "Contest"
  fields::FieldPtr fieldCreated_;                     // participant "Created"
  fields::FieldPtr fieldDateOfBirth_;                 // participant "DateOfBirth"
  fields::FieldPtr fieldVoucher_;                     // participant "Voucher"
  helpers::RWLock calculatorsMux_;                    // guards calculators_
  std::vector<calculator::EntryFeePtr> calculators_;  // in the order of adding up
  std::once_flag isLoaded_;                           // the first load
  std::unique_ptr<fields::CalcMux> calcMuxEntryFee_;  // its ID marks a running fee calculation
  std::unique_ptr<fields::CalcMux> calcMuxBasicFee_;  // its ID marks a basic fee calculation

  // The matrices of one value of the general change counter, by filter text.
  struct matrixCache {
    std::mutex mux;  // guards the members below
    int64_t modJobID = 0;
    std::map<std::string, std::shared_ptr<const EntryFeeMatrix>, std::less<>> values;
  };
  matrixCache entryFeeMatrixCache_;
};

// The entity of the event's entry fee table, registered as "EntryFees" and
// added to the contest-ID-changed and contest-deleted lists. Nothing is
// loaded yet.
std::shared_ptr<EntryFees> NewEntryFees(fields::Fields* fields,
                                        std::shared_ptr<gen::PartIDs> partIDs, memdb::MemDB& db,
                                        std::shared_ptr<gen::LogAugmentor> logAugmentor,
                                        dependencies::Dependencies& deps,
                                        std::shared_ptr<engine::Vouchers> vouchers,
                                        std::shared_ptr<engine::ModJobIDs> modJobIDs,
                                        std::shared_ptr<fields::DeadlockMap> dlm);

// Whether a rule of category ruleCategory counts for a voucher of the
// category list voucherCategory ("," separated, items not trimmed).
bool CategoryMatch(const std::string& ruleCategory, const std::string& voucherCategory);

}  // namespace omnix::engine
