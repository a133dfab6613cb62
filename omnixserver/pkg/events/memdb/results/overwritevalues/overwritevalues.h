// OverwriteValues: values entered by hand that replace the calculated value
// of one result for one participant. The result calculation reads them while
// it calculates; there is at most one per participant and result.
//
// The event file keys a value by the participant's record ID, memory by the
// participant number (PartID): the loader translates through the record-ID
// index of PartIDs, and a value whose participant has no number is not held
// (it stays in the file). New values ask the participant lookup of PartIDs
// for the record ID.
//
// Items keep the order of the file (row ID) and new ones are appended. Rows
// load on first use and stay 600 s after the last use; every change reaches
// the file before memory. The listeners do not load the table: when it is not
// loaded they do only their part in the file, and the next load reads the
// file as they left it.
//
// Lock order: InsertChange asks the participant lookup for a record ID while
// it holds this table's exclusive lock, so this lock comes before the
// participant table's; the loader takes the read lock of the record-ID index
// inside this table's exclusive lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::overwritevalues {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// One held value: the event file's record and the participant number that
// belongs to its participant record ID.
struct OverwriteValue {
  model::Overwrite Overwrite;  // the row; its PID is the participant's record ID
  gen::PartID PID = 0;         // the participant's number in memory
};

// The primary key: one value per participant number and result.
struct Key {
  gen::PartID PID = 0;   // participant number
  int64_t ResultID = 0;  // result ID

  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    // The number's 32 bits above, the result ID's low bits below; negative
    // numbers (temporary copies) go through their unsigned bit pattern.
    const uint64_t pid = static_cast<uint32_t>(k.PID);
    return std::hash<uint64_t>{}((pid << 32) ^ static_cast<uint64_t>(k.ResultID));
  }
};

// The values keyed by participant number and result ID, in file order.
class OverwriteValues : public gen::ListTable<std::shared_ptr<const OverwriteValue>, Key, KeyHash> {
 public:
  OverwriteValues(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::PartIDs> partIDs,
                  std::shared_ptr<gen::LogAugmentor> la);

  // One entry per given participant, in the given order: the value of the
  // result as a decimal, or the empty value where there is none.
  errors::Result<variant::VariantList> Get(const gen::PartIDList& pids, int64_t resultID);
  // Sets the value of one participant and result. A participant number that
  // the participant lookup does not know gives its error ("pid <n> not
  // found").
  errors::Error InsertChange(gen::PartID pid, int64_t resultID, decimal::Decimal value);
  // Deletes the values of the participants and results given (an empty list
  // stands for all) and gives the participant of each deleted value, once per
  // value. On failure the values deleted before stay deleted and are listed.
  errors::Result<gen::PartIDList> Delete(const gen::PartIDList& pids,
                                         const std::vector<int64_t>& resultIDs);
  // How many values the participants and results given have (an empty list
  // stands for all).
  errors::Result<int64_t> Count(const gen::PartIDList& pids, const std::vector<int64_t>& resultIDs);

  // ---- Listeners (called by the engine) ----

  // The participants were deleted together with their rows in the file (an
  // empty list: all participants); drops their values from memory when
  // loaded.
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids);
  // Result oldID became newID: moves its values in the file and, when
  // loaded, in memory.
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID);
  // The result was deleted: deletes its values in the file and, when
  // loaded, in memory.
  errors::Error OnResultDeleted(int64_t resultID);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::PartIDs> partIDs_;     // record ID <-> participant number
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

// The overwrite values of an open event over its store and number space:
// unloaded, without sort order.
std::shared_ptr<OverwriteValues> NewOverwriteValues(std::shared_ptr<database::Connection> db,
                                                    std::shared_ptr<gen::PartIDs> partIDs,
                                                    std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::overwritevalues
