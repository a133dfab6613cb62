// Results: the results entity of one open event.
//
// It holds the result definitions (the in-memory table, whose reads it offers
// unchanged), one calculator per definition plus the four special calculators
// (T0, finish time limit, start, finish), and the manual times that users and
// timing write for participants. Definitions inserted, changed or deleted
// create, re-key or destroy calculators; manual times go to the event file
// first, then to the calculator, with a history row.
//
//   auto res = engine::NewResults(deps);              // after raw data, rules, overwrites
//   auto [calc, ok] = res->GetCalculator(3);          // column reads: see calculator/result.h
//   if (auto err = res->InsertChangeTime(pid, 3, t, "", false, "user", "app")) ...
//
// The stored manual times load once, before the first calculator is handed
// out. A load that fails is logged and returned to the caller in line, and
// tried again on the next access: calculators must not stand without their
// manual times as if the event had none.
//
// Concurrency: the calculator map is copy-on-write (readers take a snapshot
// without a lock; InsertChange and Delete publish a new map only when all
// their steps succeed). Each calculator guards itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/results/calculator/result.h"
#include "omnixserver/pkg/events/memdb/results/results.h"

namespace omnix::history {
class History;
}  // namespace omnix::history

namespace omnix::engine {

// What NewResults needs of the event.
struct ResultsDeps {
  fields::Fields* Fields = nullptr;                          // the field registry
  std::shared_ptr<gen::PartIDs> PartIDs;                     // the participant numbers
  memdb::MemDB* MemDB = nullptr;                             // the event's tables
  std::shared_ptr<gen::LogAugmentor> LogAugmentor;           // tags log records
  fields::Settings* Settings = nullptr;                      // the event's settings
  dependencies::Dependencies* Dependencies = nullptr;        // registry and listeners
  calculator::SplitTimes* Splits = nullptr;                  // may be null
  std::shared_ptr<engine::TimingPoints> TimingPoints;        // timing points
  std::shared_ptr<rawdata::RawData> RawData;                 // raw data stores
  std::shared_ptr<engine::RawDataRules> RawDataRules;        // raw data rules
  std::shared_ptr<engine::OverwriteValues> OverwriteValues;  // overwrite values
  std::shared_ptr<fields::DeadlockMap> DLM;                  // the event's wait map
};

class Results final : public dependencies::DependencyEntity,
                      public dependencies::ListenerParticipantDeleted,
                      public dependencies::ListenerTimingPointRenamed,
                      public dependencies::ListenerTimingPointTypeChanged,
                      public dependencies::ListenerSettingChanged,
                      public std::enable_shared_from_this<Results> {
 public:
  using Table = omnix::results::Results;
  using CalcMap = std::map<int64_t, calculator::ResultPtr>;

  explicit Results(const ResultsDeps& d);

  // ---- Calculators ----
  calculator::FoundResult GetCalculator(int64_t resultID);
  calculator::FoundResult GetFirstResultCalculator();
  // The calculators of all stored definitions, ascending ID.
  errors::Result<std::vector<calculator::ResultPtr>> GetCalculators();

  // ---- Definitions ----
  errors::Error InsertChange(std::vector<omnix::results::ResultWithOldID>& defs);
  errors::Error Delete(const std::vector<int64_t>& resultIDs);
  // The table's reads.
  errors::Result<std::vector<Table::Item>> Get() { return table_->Get(); }
  errors::Result<Table::Item> GetByID(int64_t id) { return table_->GetByID(id); }
  errors::Result<Table::Item> GetByName(std::string_view n) { return table_->GetByName(n); }
  errors::Result<std::vector<int64_t>> GetIDs(bool withoutFormulas) {
    return table_->GetIDs(withoutFormulas);
  }
  // One name per ID: empty where the ID is negative or names no definition.
  errors::Result<variant::RList> GetNames(const variant::IntList& ids) {
    return table_->GetNames(ids);
  }

  // ---- Times for lists ----
  std::optional<times::Time> GetTime(gen::PartID pid, int64_t resultID, bool formatTime,
                                     gen::GetValueEnv* env);
  // Entry i: participant i in result i.
  calculator::TimeList GetTimes(const gen::PartIDList& pids, const std::vector<int64_t>& ids,
                                bool formatTime, gen::GetValueEnv* env);
  // Per result ID: the times of all participants.
  std::vector<calculator::TimeList> GetTimesExt(const gen::PartIDList& pids,
                                                const std::vector<int64_t>& ids, bool formatTime,
                                                gen::GetValueEnv* env);
  // Per ID list: entry j is participant j in the result at position j of that list.
  std::vector<calculator::TimeList> GetTimesExt2(const gen::PartIDList& pids,
                                                 const std::vector<std::vector<int64_t>>& idLists,
                                                 bool formatTime, gen::GetValueEnv* env);
  // Per participant: the decimal times of every stored definition (ascending
  // ID; only those at the timing point when one is named) that holds one.
  std::vector<std::vector<decimal::Decimal>> GetTimesExt3(const gen::PartIDList& pids,
                                                          const std::string& timingPoint,
                                                          gen::GetValueEnv* env);
  errors::Result<int64_t> Count(const gen::PartIDList& pids, int64_t resultID);

  // ---- Manual times ----
  errors::Error InsertChangeTime(gen::PartID pid, int64_t resultID, decimal::Decimal time,
                                 const std::string& info, bool noHistory, std::string_view user,
                                 std::string_view application);
  errors::Result<bool> SetTimeFieldValue(gen::PartID pid, int64_t resultID, decimal::Decimal time,
                                         bool noHistory, std::string_view user,
                                         std::string_view application);
  errors::Result<bool> SetTimeFieldInfo(gen::PartID pid, int64_t resultID, const std::string& info,
                                        bool noHistory, std::string_view user,
                                        std::string_view application);
  errors::Error DeleteTime(gen::PartID pid, int64_t resultID, const std::string& infoFilter,
                           std::string_view user, std::string_view application);
  errors::Error DeleteParticipantsTimes(gen::PartID pid, const std::string& infoFilter);
  // Deletes the manual times of a result (0: all), of a contest's participants
  // (0: all) whose info text matches (empty: any).
  errors::Error DeleteTimes(int64_t resultID, int64_t contestID, const std::string& infoFilter);
  errors::Error Swap(gen::PartID a, gen::PartID b, std::string_view user,
                     std::string_view application);
  errors::Error CopyTimes(gen::PartID from, gen::PartID to, bool overwrite, std::string_view user,
                          std::string_view application);
  errors::Result<bool> MoveTimes1Up(gen::PartID pid, int64_t firstResultID,
                                    const std::string& timingPoint);

  // ---- Detection support ----
  bool CheckIfTimeAfterFinishTimeLimitExists(gen::PartID pid, decimal::Decimal limit,
                                             const std::string& timingPoint);
  int64_t CheckForDoubleDetection(gen::PartID pid, decimal::Decimal time, decimal::Decimal window,
                                  const std::string& timingPoint);
  int64_t ReturnEmptyResultID(gen::PartID pid, int64_t firstResultID,
                              const std::string& timingPoint, int64_t mode, decimal::Decimal time);

  // ---- Entity IDs of calculators (for formulas over results) ----
  struct EntityIDList {
    std::vector<int64_t> ids;  // entity IDs
    bool interRecord = false;  // some calculator reads other participants' data
  };
  EntityIDList EntityIDs(const std::vector<int64_t>& resultIDs);
  EntityIDList EntityIDsAllResults();
  std::vector<int64_t> EntityIDsPerTimingPoint(const std::string& timingPoint);
  EntityIDList EntityIDsFromTo(int64_t from, int64_t to);

  errors::Error Rescore();

  // ---- Dependency entity and listeners ----
  int64_t EntityID() const { return entityID_; }
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override;
  errors::Error OnTimingPointRenamed(const std::string& oldName,
                                     const std::string& newName) override;
  errors::Error OnTimingPointTypeChanged(const std::string& name, int64_t oldType,
                                         int64_t newType) override;
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

  const std::shared_ptr<calculator::References>& References() const { return references_; }

 private:
  friend std::shared_ptr<Results> NewResults(const ResultsDeps& d);

  void loadSettings();
  void registerDependencies();
  // The calculator map, loaded on first use.
  errors::Result<std::shared_ptr<const CalcMap>> calcs();
  // Loads the stored manual times unless loaded; a failure is tried again next time.
  errors::Error loadTimesOnce();
  errors::Error loadTimes();
  errors::Result<std::vector<calculator::ResultPtr>> getCalculators(
      const std::vector<int64_t>& ids);
  calculator::ResultPtr special(int64_t id) const;
  // The stored definitions with an empty formula (manual results), ascending ID.
  std::vector<calculator::ResultPtr> manualCalcs(const CalcMap& m, const std::string* timingPoint);
  errors::Result<int64_t> createDummy(int64_t id, const std::string& timingPoint);

  std::shared_ptr<Table> table_;                        // the definitions
  std::shared_ptr<calculator::References> references_;  // shared with the calculators
  memdb::MemDB* memdb_;                                 // the event file (times)
  std::shared_ptr<gen::PartIDs> partIDs_;               // participant numbers
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;     // tags log records
  dependencies::Dependencies* dependencies_;            // may be null
  fields::Fields* fields_;                              // the field registry
  std::shared_ptr<history::History> history_;           // change history
  calculator::ResultPtr t0_, finishResult_, finishTimeLimit_, startResult_;  // special ones
  std::atomic<std::shared_ptr<const CalcMap>> items_;  // stored definitions' calculators
  std::mutex itemsMux_;                                // serialises loading and publishing
  std::mutex timesMux_;                                // serialises the times load
  std::atomic<bool> timesLoaded_{false};               // the stored times are in place
  int64_t entityID_ = 0;                               // "Results"
};

std::shared_ptr<Results> NewResults(const ResultsDeps& d);

}  // namespace omnix::engine
