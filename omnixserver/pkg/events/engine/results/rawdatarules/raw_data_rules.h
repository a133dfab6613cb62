// RawDataRules: the engine's entity of the raw data rules.
//
// A rule tells a result how to take its time from the detections of its
// timing point: which detection (first, last, n-th, n-th lap, first or last
// marker, closest to a reference, strongest) inside a window whose bounds
// come from other results of the participant, from the finish time limit or
// from fixed times, each shifted by an offset. A rule belongs to one result
// and applies to one contest or (contest 0) to all; of the rules that match a
// participant the one with the lowest ID wins.
//
//   auto rules = engine::NewRawDataRules(&fields, &deps, memDB);
//   variant::RList v = rules->GetValueMulti(pids, resultID, *store, in, env);
//
// Bound selectors: n >= 0 the participant's time of result n (field "T<n>"),
// -2 a fixed time (the offset alone), -3 the finish time limit (field
// "FinishTimeLimit"), any other negative value no bound. The window holds the
// times x with lower <= x < upper; a bound from a result or a fixed time
// excludes a detection at exactly that time on both sides, the finish time
// limit as upper bound includes one at exactly limit + offset.
//
// Rules load from the table on first use and unload after kCacheTime without
// use; changes write through the table (file first) and keep a loaded list
// current. Engine rules are never changed in place: a change replaces them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/raw_data_store.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/results/rawdatarules/rawdatarules.h"

namespace omnix::fields {
class Field;
class Fields;
}  // namespace omnix::fields

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

// Idle time after which ReduceMem drops the loaded rules.
inline constexpr std::chrono::seconds kRawDataRulesCacheTime{600};

// A stored rule with its bound fields resolved.
struct RawDataRule {
  std::shared_ptr<const model::RawDataRule> rule;  // the stored record
  std::shared_ptr<const fields::Field> fieldMin;   // field of Min; none for no bound or -2
  std::shared_ptr<const fields::Field> fieldMax;   // field of Max
  std::shared_ptr<const fields::Field> fieldRef;   // field of Ref
};
using RawDataRulePtr = std::shared_ptr<const RawDataRule>;

// The per-participant inputs of GetValueMulti; each span runs parallel to
// the participant list.
struct RuleInputs {
  std::span<const decimal::Decimal> t0;           // the participants' T0 times
  std::span<const decimal::Decimal> ftls;         // their finish time limits (0: none)
  int64_t ftlMode = 0;                            // the finish-time-limit mode
  std::span<const decimal::Decimal> minLapTimes;  // their contests' minimum lap times
  bool subtractT0 = false;                        // the timing point's subtract-T0 flag
  bool ignorePreStart = false;                    // the timing point's ignore-pre-start flag
};

class RawDataRules final : public dependencies::DependencyEntity,
                           public dependencies::ListenerContestIDChanged,
                           public dependencies::ListenerContestDeleted,
                           public dependencies::ListenerResultIDChanged,
                           public dependencies::ListenerResultDeleted {
 public:
  using Table = rawdatarules::RawDataRules;

  RawDataRules(fields::Fields* fields, dependencies::Dependencies* deps,
               std::shared_ptr<Table> table);

  // One value per participant: a Decimal time or the empty value.
  variant::VariantList GetValueMulti(const gen::PartIDList& pids, int64_t resultID,
                                     const rawdatastore::RawDataStore& store, const RuleInputs& in,
                                     gen::GetValueEnv* env);
  // Adds what the rules of the result read to d.
  void AddDependency(dependency::Dependency& d, int64_t resultID, int64_t markerEntityID);
  // Creates (ID 0) or changes rules; their IDs in record order.
  errors::Result<std::vector<int64_t>> InsertChange(std::vector<model::RawDataRule> rules);
  errors::Error Delete(int64_t id);
  // Drops the loaded rules when unused for kRawDataRulesCacheTime (and the table's rows).
  void ReduceMem();

  // ---- The table's own operations ----
  errors::Result<std::vector<Table::Item>> Get() { return table_->Get(); }
  errors::Result<Table::Item> GetByID(int64_t id) { return table_->GetByID(id); }
  bool IsLoaded() const { return table_->IsLoaded(); }

  // ---- Listeners: the table's own (the loaded rules show the change after a reload) ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnContestIDChanged(oldID, newID);
  }
  errors::Error OnContestDeleted(int64_t id) override { return table_->OnContestDeleted(id); }
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnResultIDChanged(oldID, newID);
  }
  errors::Error OnResultDeleted(int64_t id) override { return table_->OnResultDeleted(id); }

  // ---- The dependency entity: reads nothing ----
  int64_t EntityID() const { return entityID_; }
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}

 private:
  friend std::shared_ptr<RawDataRules> NewRawDataRules(fields::Fields*, dependencies::Dependencies*,
                                                       memdb::MemDB&);
  struct Window {
    bool empty = false;    // the participant's value is empty
    decimal::Decimal lo;   // lower bound, inclusive
    decimal::Decimal hi;   // upper bound, exclusive
    decimal::Decimal ref;  // reference time (mode 6)
  };

  RawDataRulePtr extend(std::shared_ptr<const model::RawDataRule> r) const;
  std::shared_ptr<const fields::Field> getFieldByNumber(int64_t n) const;
  // The rules of the result in ID order.
  errors::Result<std::vector<RawDataRulePtr>> getByResult(int64_t resultID);
  // The window of one participant from its bound values.
  static Window window(const model::RawDataRule& r, const variant::Variant& minV,
                       const variant::Variant& maxV, const variant::Variant& refV,
                       decimal::Decimal t0, bool s, bool p);
  static variant::Variant calcInt(const model::RawDataRule& r,
                                  const rawdatastore::RawDataStore& store, gen::PartID pid,
                                  const Window& w, decimal::Decimal t0, decimal::Decimal ftl,
                                  int64_t ftlMode, decimal::Decimal minLap, bool s);
  void calcMulti(const RawDataRule& rule, const gen::PartIDList& pids,
                 const rawdatastore::RawDataStore& store, const RuleInputs& in,
                 gen::GetValueEnv* env, variant::VariantList& out);
  variant::Variant calcOne(const RawDataRule& rule, size_t i, gen::PartID pid,
                           const rawdatastore::RawDataStore& store, const RuleInputs& in,
                           gen::GetValueEnv* env);

  fields::Fields* fields_;                         // resolves the bound fields
  dependencies::Dependencies* dependencies_;       // may be null
  std::shared_ptr<Table> table_;                   // the stored rules
  int64_t entityID_ = 0;                           // "RawDataRules"
  mutable helpers::RWLock itemsMux_;               // guards the three below
  bool loaded_ = false;                            // items_ holds the table's rules
  std::vector<RawDataRulePtr> items_;              // the rules by ascending ID
  std::chrono::steady_clock::time_point lastUse_;  // last read of items_
};

// The entity over the event's rule table, registered as "RawDataRules" and
// listening for contest ID changes, contest deletions, result ID changes and
// result deletions (in this order) when a registry is given.
std::shared_ptr<RawDataRules> NewRawDataRules(fields::Fields* fields,
                                              dependencies::Dependencies* deps,
                                              memdb::MemDB& tables);

}  // namespace omnix::engine
