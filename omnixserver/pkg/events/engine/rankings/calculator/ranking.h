// Ranking: the calculator of one ranking of an open event, stored or ad hoc.
//
// It puts every participant that passes the definition's filter into the
// group of its group values and orders each group by the sort values (pages
// and index of pages.h). The first read calculates everything under the
// calculate-once guard: one query gives the participants in sort order, the
// group and sort columns are evaluated column-wise, and the pages are filled
// by appending. Afterwards the dependency solver hands it changed
// participants (Update), which move within their groups one page at a time,
// as long as the ranking may be maintained incrementally (no input reads
// other participants' records) and was read within kIdleResetAfter;
// otherwise a change only marks it not calculated and the next read
// calculates it afresh.
//
//   auto r = calculator::NewRankingFromModel(def, false, ...);
//   int64_t rank = r->GetRank(pid, env);      // calculates on first use
//
// Reads report no errors: a participant that is not ranked gets -1, "", 0
// or the empty value.
//
// Concurrency: the full calculation and every incremental change hold the
// guard exclusively, every query reads under its shared side. A read from
// inside the ranking's own calculation (or one that would close a wait
// cycle) runs without the lock and sees the state before the calculation,
// because a calculation builds its groups aside and installs them at the end.
// The definition is replaced whole under dataMux_.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/calc_mux.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/rankings/calculator/pages.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::engine {
class Contests;
}  // namespace omnix::engine

namespace omnix::rankings::calculator {

// A ranking not read for longer than this is reset instead of maintained.
inline constexpr std::chrono::seconds kIdleResetAfter{300};
// Spare index items beyond the highest participant number at a full
// calculation, so that participants added soon after need no growth.
inline constexpr int kIndexSpareAtCalc = 50;

using Clock = std::chrono::system_clock;
using DefinitionPtr = std::shared_ptr<const model::Ranking>;

class Ranking final : public dependencies::DependencyEntity,
                      public dependencies::ListenerParticipantAdded,
                      public dependencies::ListenerParticipantDeleted,
                      public dependencies::ListenerContestChanged,
                      public dependencies::ListenerContestDeleted,
                      public dependencies::ListenerContestIDChanged,
                      public std::enable_shared_from_this<Ranking> {
 public:
  // Use NewRankingFromModel.
  Ranking(DefinitionPtr data, bool isAutoRank, fields::Fields* fields,
          std::shared_ptr<gen::PartIDs> partIDs, dependencies::Dependencies* deps,
          std::shared_ptr<gen::LogAugmentor> logAugmentor,
          std::shared_ptr<engine::Contests> contests, std::shared_ptr<fields::DeadlockMap> dlm);
  Ranking(const Ranking&) = delete;
  Ranking& operator=(const Ranking&) = delete;

  // ---- Life cycle ----

  // Replaces the definition; the next read calculates afresh.
  void UpdateModel(DefinitionPtr model, bool isAutoRank);
  // Drops the ranked state and leaves the dependency registry.
  void Destroy();
  // The next read calculates afresh; dependents hear of it.
  void Rescore();
  // Whether the definition has exactly these group and sort texts,
  // directions, filter text and ties flag.
  bool Equals(const std::vector<std::string>& groups, const std::vector<std::string>& sort,
              const std::vector<bool>& sortDesc, const std::string& filter, bool useTies) const;
  void MarkAsUsed();
  Clock::time_point LastUse() const;

  int64_t ID() const { return definition()->ID; }
  std::string Name() const { return definition()->Name; }
  bool IsAutoRank() const { return isAutoRank_.load(); }
  int64_t EntityID() const { return entityID_; }
  DefinitionPtr Definition() const { return definition(); }
  // Whether the ranking may follow single changes (asks its inputs first
  // when that is not known yet).
  bool IsRealTime();
  // Waits while a calculation runs; whether the ranking is calculated.
  bool IsCalculated() const;
  // Marks the ranking used, calculates it when needed and runs read under
  // the guard's shared side (or without it, see the file comment).
  void Calculate(std::shared_ptr<gen::GetValueEnv>& env, const std::function<void()>& read);

  // ---- The dependency entity ----
  std::shared_ptr<const dependency::Dependency> GetDependency() override;
  void InfluentialsChangedConfigNotification() override;
  void Update(gen::PartIDList pids) override;

  // ---- Listeners ----
  errors::Error OnParticipantAdded(gen::PartID pid) override;
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override;
  errors::Error OnContestChanged(int64_t contestID) override;
  errors::Error OnContestDeleted(int64_t contestID) override;
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override;

  // ---- Queries (env may be null) ----
  int64_t GetRank(gen::PartID pid, gen::GetValueEnv* env);
  std::string GetRankP(gen::PartID pid, gen::GetValueEnv* env);
  std::string GetRankTH(gen::PartID pid, gen::GetValueEnv* env);
  variant::IntList GetRanks(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::StringList GetRanksP(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::StringList GetRanksTH(const gen::PartIDList& pids, gen::GetValueEnv* env);
  int64_t GetMaxRank(gen::PartID pid, gen::GetValueEnv* env);
  variant::IntList GetMaxRanks(const gen::PartIDList& pids, gen::GetValueEnv* env);
  gen::PartIDList GetPrevPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env);
  gen::PartIDList GetNextPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env);
  gen::PartIDList GetTopPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env);
  gen::PartIDList GetLastPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::RList GetTopPosFieldValueMulti(const gen::PartIDList& pids, const fields::Field& field,
                                          gen::GetValueEnv* env);
  variant::RList GetPrevPosFieldValueMulti(const gen::PartIDList& pids, const fields::Field& field,
                                           gen::GetValueEnv* env);
  variant::RList GetNextPosFieldValueMulti(const gen::PartIDList& pids, const fields::Field& field,
                                           gen::GetValueEnv* env);
  variant::RList GetLastPosFieldValueMulti(const gen::PartIDList& pids, const fields::Field& field,
                                           gen::GetValueEnv* env);
  variant::Variant GetTopPosFieldValue(gen::PartID pid, const fields::Field& field,
                                       gen::GetValueEnv* env);
  variant::Variant GetPrevPosFieldValue(gen::PartID pid, const fields::Field& field,
                                        gen::GetValueEnv* env);
  variant::Variant GetNextPosFieldValue(gen::PartID pid, const fields::Field& field,
                                        gen::GetValueEnv* env);
  variant::Variant GetLastPosFieldValue(gen::PartID pid, const fields::Field& field,
                                        gen::GetValueEnv* env);
  // The participants ranked rankFrom to rankTo in every group, group after group.
  gen::PartIDList GetPIDArray(int64_t rankFrom, int64_t rankTo, gen::GetValueEnv* env);

  // Registers with the dependency registry and the listener lists (the
  // factory calls it once the ranking is owned by a shared pointer).
  void registerDependencies();
  void unregisterDependencies();

 private:
  friend struct RankingProbe;  // tests look at and age the state

  // The definition's fields, resolved once per definition.
  struct resolvedFields {
    fields::FieldPtr filter;                    // null without a filter
    std::vector<fields::FieldPtr> sortFields;   // sort forms of the non-empty sort texts
    SortDirections sortDesc;                    // one per sort field
    std::vector<fields::FieldPtr> groupFields;  // the non-empty group texts
    int groupFieldContest = -1;                 // group field that is the contest
    int groupFieldTimeSet = -1;                 // group field that is a time-set flag
  };
  using resolvedPtr = std::shared_ptr<const resolvedFields>;

  // The calculated state, replaced whole by a full calculation.
  struct state {
    rankIndex index;                                    // where each participant stands
    std::vector<std::unique_ptr<rankingGroup>> groups;  // in creation order
    std::map<int64_t, std::vector<fields::FieldPtr>> contestSortFields;  // by contest ID
    std::map<int64_t, SortDirections> contestSortDesc;                   // by contest ID
  };

  // Which neighbour a position query gives.
  enum class posKind { kPrev, kNext, kTop, kLast };

  DefinitionPtr definition() const;
  resolvedPtr setFields();
  // The group of values (trying group firstTry first); -1 when not ranked.
  int32_t getGroupIndex(state& st, const resolvedFields& rf, const DefinitionPtr& def,
                        const SortValues& values, int32_t firstTry);
  void calculate(gen::GetValueEnv* env);
  void fillContest(state& st, const resolvedFields& rf, const DefinitionPtr& def,
                   fields::FieldPtr filter, std::vector<fields::FieldPtr> sort,
                   const std::vector<bool>& desc, gen::GetValueEnv* env);
  // The incremental change of one participant; true when anything changed.
  bool updateOne(gen::PartID pid, const resolvedFields& rf, const DefinitionPtr& def,
                 SortValues& groupBuf, gen::GetValueEnv* env);
  void updateIndex(int32_t group, int32_t page, int from, int to);
  void reindexFrom(int32_t group, int32_t page);
  // Removes pid from its place (group g, page p, position pos).
  void removeEntry(int32_t g, int32_t p, uint8_t pos, bool dropEmptyGroup);
  bool maintainable();
  void reset();
  gen::PartIDList positions(const gen::PartIDList& pids, posKind kind, gen::GetValueEnv* env);
  variant::RList getValueMultiPIDGaps(const gen::PartIDList& pids, const fields::Field& field,
                                      gen::GetValueEnv* env);
  variant::Variant positionValue(gen::PartID pid, posKind kind, const fields::Field& field,
                                 gen::GetValueEnv* env);
  // Runs read under Calculate with a context of its own when env is null.
  void read(gen::GetValueEnv* env, const std::function<void()>& fn);

  DefinitionPtr data_;                               // the definition
  mutable helpers::RWLock dataMux_;                  // guards data_
  Clock::time_point lastUse_;                        // last query
  mutable helpers::RWLock lastUseMux_;               // guards lastUse_
  std::atomic<bool> isAutoRank_;                     // an ad-hoc ranking of the registry
  fields::Fields* fields_;                           // the event's field registry
  std::shared_ptr<gen::PartIDs> partIDs_;            // the event's participant numbers
  dependencies::Dependencies* deps_;                 // the event's registry; outlives this
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;  // adds the event to log records
  std::shared_ptr<engine::Contests> contests_;       // contests and their sort fields
  int64_t entityID_ = -1;                            // number in the dependency registry
  std::unique_ptr<fields::CalcMux> calcMux_;         // calculate-once guard
  std::atomic<int32_t> realTimeCalc_{0};             // 0 unknown, 1 incremental, -1 not
  resolvedPtr resolved_;                             // null until setFields
  std::mutex fieldsSetMux_;                          // guards resolved_
  std::unique_ptr<state> state_;                     // guarded by calcMux_
};

// A new ranking, registered with the dependency registry; not calculated.
std::shared_ptr<Ranking> NewRankingFromModel(DefinitionPtr data, bool isAutoRank,
                                             fields::Fields* fields,
                                             std::shared_ptr<gen::PartIDs> partIDs,
                                             dependencies::Dependencies* deps,
                                             std::shared_ptr<gen::LogAugmentor> logAugmentor,
                                             std::shared_ptr<engine::Contests> contests,
                                             std::shared_ptr<fields::DeadlockMap> dlm);

}  // namespace omnix::rankings::calculator
