// OverwriteValues: the engine's entity of the values that users set by hand
// to replace what a result calculates for one participant.
//
// It offers the in-memory overwrite table unchanged and puts it into the
// dependency graph: every calculating result reads it, and each change marks
// exactly the participants whose values changed, so only their results are
// calculated again. The table's listeners (deleted participants, renumbered
// and deleted results) keep the rows in line and signal nothing.
//
//   auto ov = engine::NewOverwriteValues(&fields, memDB, &deps);
//   if (auto err = ov->InsertChange(pid, 3, decimal::Decimal::FromInt(3600))) ...
//
// Errors of the table and the event file come back unchanged; a change is
// signalled only after it was written. No lock of its own: the table guards
// its rows and the signals are sent after its lock is released.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/results/overwritevalues/overwritevalues.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class OverwriteValues final : public dependencies::DependencyEntity,
                              public dependencies::ListenerParticipantDeleted,
                              public dependencies::ListenerResultIDChanged,
                              public dependencies::ListenerResultDeleted {
 public:
  using Table = overwritevalues::OverwriteValues;

  // Use NewOverwriteValues, which registers the entity and its listeners.
  OverwriteValues(fields::Fields* fields, std::shared_ptr<Table> table,
                  dependencies::Dependencies* deps)
      : fields_(fields), table_(std::move(table)), dependencies_(deps) {}

  // Sets the participant's value of the result; marks the participant.
  errors::Error InsertChange(gen::PartID pid, int64_t resultID, decimal::Decimal value);
  // Deletes the values of the participants and results given (an empty list
  // stands for all); marks each participant once per deleted value.
  errors::Error Delete(const gen::PartIDList& pids, const std::vector<int64_t>& resultIDs);

  // ---- The table's own operations, unchanged ----
  errors::Result<variant::VariantList> Get(const gen::PartIDList& pids, int64_t resultID) {
    return table_->Get(pids, resultID);
  }
  errors::Result<int64_t> Count(const gen::PartIDList& pids,
                                const std::vector<int64_t>& resultIDs) {
    return table_->Count(pids, resultIDs);
  }
  bool IsLoaded() const { return table_->IsLoaded(); }
  void ReduceMem() { table_->ReduceMem(); }
  const std::shared_ptr<Table>& Tbl() const { return table_; }

  // ---- Listeners: the table's own ----
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override {
    return table_->OnParticipantDeleted(pids);
  }
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnResultIDChanged(oldID, newID);
  }
  errors::Error OnResultDeleted(int64_t resultID) override {
    return table_->OnResultDeleted(resultID);
  }

  // ---- The dependency entity: reads nothing ----
  int64_t EntityID() const { return entityID_; }
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}

 private:
  friend std::shared_ptr<OverwriteValues> NewOverwriteValues(fields::Fields*, memdb::MemDB&,
                                                             dependencies::Dependencies*);

  fields::Fields* fields_;                    // the field registry (kept for the engine)
  std::shared_ptr<Table> table_;              // the values in memory and in the file
  dependencies::Dependencies* dependencies_;  // may be null (then nothing is signalled)
  int64_t entityID_ = 0;                      // "OverwriteValues"
};

// The entity over the event's overwrite table, registered as
// "OverwriteValues" and listening for deleted participants, renumbered and
// deleted results (in this order) when a registry is given.
std::shared_ptr<OverwriteValues> NewOverwriteValues(fields::Fields* fields, memdb::MemDB& tables,
                                                    dependencies::Dependencies* deps);

}  // namespace omnix::engine
