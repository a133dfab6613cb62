// Splits: the calculated split entity of one open event.
//
// It owns the split times of every participant: one SplitDataSet per
// participant whose slots point into one TimeStore of the entity, and one
// split calculator per contest (the current one when the event setting
// "SplitsVersion" is 2, else the first version). Everything is calculated on
// first read under the entity's calculate-once guard, in up to 8 parallel
// tasks of at least 400 participants each; afterwards the dependency solver
// hands it changed participants one by one. The embedded split definition
// table's operations are offered unchanged; definition writes go through
// InsertChange and Delete, which keep the dependency graph current.
//
//   auto s = engine::NewSplits(&fields, partIDs, db, la, &deps, &settings, rawData, dlm);
//   variant::RList names = s->GetValueMultiName(pids, "10K", 0, env);
//   auto stats = s->ReadRates(pids);   // json::Marshal(stats) answers the job
//
// Reads report no errors: a participant without a value gets the empty value
// of the list's kind.
//
// Concurrency: reads run under the guard's shared lock, the full calculation
// and incremental updates under its exclusive lock; a data set is therefore
// never read while it is written. During the full calculation each task
// writes only the data sets of its own participants, and the time store
// takes its own lock for every change. Calculators are immutable once built
// and built once per contest under calculatorsMux_.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/calc_mux.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/results/calculator/result.h"
#include "omnixserver/pkg/events/engine/splits/dataset/dataset.h"
#include "omnixserver/pkg/events/engine/splits/statistics.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/engine/times/time_store.h"
#include "omnixserver/pkg/events/memdb/contests/contests.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/splits/splits.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb
namespace omnix::rawdata {
class RawData;
}  // namespace omnix::rawdata

namespace omnix::engine {

// Participants per calculation task at least, and tasks at most.
inline constexpr size_t kSplitsMinPerTask = 400;
inline constexpr size_t kSplitsMaxTasks = 8;

// The split time a time value reads (SplitTimeType).
inline constexpr int64_t kSplitTimeGun = 1;
inline constexpr int64_t kSplitTimeChip = 2;
inline constexpr int64_t kSplitTimeTOD = 3;
inline constexpr int64_t kSplitTimeAuto = 4;  // chip or gun by the participant's timing mode
inline constexpr int64_t kSplitTimeSector = 5;

// The split name that addresses each participant's last reached split.
inline constexpr std::string_view kLastSplit = "{LastSplit}";

using SplitCalculatorPtr = std::shared_ptr<const splits::dataset::Calculator>;

class Splits final : public dependencies::DependencyEntity,
                     public TableOps<splits::Splits>,
                     public dependencies::ListenerContestIDChanged,
                     public dependencies::ListenerContestChanged,
                     public dependencies::ListenerContestDeleted,
                     public dependencies::ListenerSettingChanged,
                     public dependencies::ListenerParticipantAdded,
                     public dependencies::ListenerParticipantDeleted,
                     public dependencies::ListenerTimingPointRenamed,
                     public calculator::SplitTimes,
                     public std::enable_shared_from_this<Splits> {
 public:
  // Use NewSplits.
  Splits(std::shared_ptr<splits::Splits> table, std::shared_ptr<contests::Contests> contests,
         fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
         std::shared_ptr<gen::LogAugmentor> logAugmentor, dependencies::Dependencies* deps,
         fields::Settings* settings, std::shared_ptr<rawdata::RawData> rawData,
         std::shared_ptr<fields::DeadlockMap> dlm);
  Splits(const Splits&) = delete;
  Splits& operator=(const Splits&) = delete;

  int64_t EntityID() override { return entityID_; }

  // The sizes of the consecutive participant ranges of a full calculation of
  // n participants, one task each.
  static std::vector<size_t> CalculationRanges(size_t n);

  // ---- The dependency entity ----
  std::shared_ptr<const dependency::Dependency> GetDependency() override;
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList pids) override;

  // ---- Definitions ----

  // Saves the definitions in order; negative IDs are new splits, and later
  // items' references to such a temporary ID get the new ID. Stops at the
  // first failure (the items before stay saved).
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::Split>& items);
  // Deletes the definitions with these IDs (negative ones are skipped).
  errors::Error Delete(const std::vector<int64_t>& ids);
  // The next read calculates everything afresh.
  void Rescore();

  // ---- Listeners ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override;
  errors::Error OnContestChanged(int64_t contestID) override;
  errors::Error OnContestDeleted(int64_t contestID) override;
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;
  errors::Error OnParticipantAdded(gen::PartID pid) override;
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override;
  errors::Error OnTimingPointRenamed(const std::string& oldName,
                                     const std::string& newName) override;

  // ---- Split values, one per participant (values.cpp) ----
  variant::RList GetValueMultiName(const gen::PartIDList& pids, std::string_view name,
                                   int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiLabel(const gen::PartIDList& pids, std::string_view name,
                                    int64_t prevNext, gen::GetValueEnv* env);
  variant::IntList GetValueMultiSpeedPaceUnit(const gen::PartIDList& pids, std::string_view name,
                                              int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiID(const gen::PartIDList& pids, std::string_view name,
                                 int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiOrderPos(const gen::PartIDList& pids, std::string_view name,
                                       int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiColor(const gen::PartIDList& pids, std::string_view name,
                                    int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiBackupOffset(const gen::PartIDList& pids, std::string_view name,
                                           int64_t prevNext, gen::GetValueEnv* env);
  variant::DecimalList GetValueMultiDistance(const gen::PartIDList& pids, std::string_view name,
                                             int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiDistanceUnit(const gen::PartIDList& pids, std::string_view name,
                                           int64_t prevNext, gen::GetValueEnv* env);
  variant::DecimalList GetValueMultiDistanceSector(const gen::PartIDList& pids,
                                                   std::string_view name, int64_t prevNext,
                                                   gen::GetValueEnv* env);
  variant::RList GetValueMultiSplitCount(const gen::PartIDList& pids, std::string_view name,
                                         int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeSet(const gen::PartIDList& pids, std::string_view name,
                                      int64_t prevNext, bool predicted, gen::GetValueEnv* env);
  variant::RList GetValueMultiFromBackup(const gen::PartIDList& pids, std::string_view name,
                                         int64_t prevNext, gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeText(const gen::PartIDList& pids, std::string_view name,
                                       int64_t prevNext, int64_t splitTimeType, bool predicted,
                                       gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeDecimal(const gen::PartIDList& pids, std::string_view name,
                                          int64_t prevNext, int64_t splitTimeType, bool predicted,
                                          gen::GetValueEnv* env);
  variant::RList GetValueMultiTimeRounded(const gen::PartIDList& pids, std::string_view name,
                                          int64_t prevNext, int64_t splitTimeType, bool predicted,
                                          gen::GetValueEnv* env);

  // Start and finish: the time at the first split that is not a start check,
  // and at the contest's last split; none where predicted or missing.
  calculator::TimeList GetFirstSplitTimes(const gen::PartIDList& pids,
                                          gen::GetValueEnv* env) override;
  calculator::TimeList GetLastSplitTimes(const gen::PartIDList& pids,
                                         gen::GetValueEnv* env) override;
  std::optional<times::Time> GetFirstSplitTime(gen::PartID pid, gen::GetValueEnv* env);
  std::optional<times::Time> GetLastSplitTime(gen::PartID pid, gen::GetValueEnv* env);
  // The name of the split whose detected time of day this detection gave; "" when none.
  std::string GetSplitNameByRawDataTime(gen::PartID pid, decimal::Decimal time);

  // ---- Statistics (statistics.cpp) ----
  std::vector<splits::ReadRateContest> ReadRates(const gen::PartIDList& pids);
  std::vector<splits::MinMaxContest> MinMaxTimes(const gen::PartIDList& pids);

  // ---- The definition table, unchanged ----
  using Item = splits::Splits::Item;
  errors::Result<std::vector<Item>> Get() { return table_->Get(); }
  errors::Result<Item> GetByID(int64_t id) { return table_->GetByID(id); }
  errors::Result<std::vector<Item>> GetByContest(int64_t contestID) {
    return table_->GetByContest(contestID);
  }
  errors::Result<Item> GetFirstContestSplit(int64_t contestID) {
    return table_->GetFirstContestSplit(contestID);
  }
  errors::Result<splits::Splits::Names> GetNames() { return table_->GetNames(); }
  errors::Result<std::vector<std::string>> GetUsedTimingPoints() {
    return table_->GetUsedTimingPoints();
  }

  // Whether everything is calculated (tests).
  bool IsCalculated() const { return calcMux_->GetCalculated(); }

 private:
  friend std::shared_ptr<Splits> NewSplits(fields::Fields*, std::shared_ptr<gen::PartIDs>,
                                           memdb::MemDB&, std::shared_ptr<gen::LogAugmentor>,
                                           dependencies::Dependencies*, fields::Settings*,
                                           std::shared_ptr<rawdata::RawData>,
                                           std::shared_ptr<fields::DeadlockMap>);
  using DataSetPtr = std::unique_ptr<splits::dataset::SplitDataSet>;
  // The column of one participant: its calculator and (isLeg, index).
  struct Address {
    std::vector<SplitCalculatorPtr> calcs;  // one per participant
    std::vector<int64_t> index;             // -1 or outside: not found
    std::vector<bool> isLeg;                // the index is a leg's
  };

  void registerEntity();
  // Runs read with everything calculated, under the guard's shared lock.
  void calculate(gen::GetValueEnv* env, const std::function<void()>& read);
  // The statistics' walk: the participants' data sets grouped by contest,
  // each contest's record made on first sight with one split entry per split
  // (makeSplit(calculator, index)); add(data set, split entries) takes each
  // participant in. Participants without contest, or of a contest that no
  // longer exists, are left out.
  template <class Contest, class MakeSplit, class Add>
  std::map<int64_t, Contest> perContest(const gen::PartIDList& pids, MakeSplit makeSplit, Add add);
  // One calculator per contest ID (negative IDs are contest 0).
  std::vector<SplitCalculatorPtr> getCalculators(const std::vector<int64_t>& contestIDs,
                                                 gen::GetValueEnv* env);
  SplitCalculatorPtr buildCalculator(int64_t contestID,
                                     const std::vector<splits::Splits::Item>& defs,
                                     gen::GetValueEnv* env);
  void calcAll(gen::GetValueEnv* env);
  bool calcOne(gen::PartID pid, int64_t contestID, decimal::Decimal t0, decimal::Decimal ftl,
               int64_t mode, gen::GetValueEnv* env);
  void setFields();
  // The participant's data set, or null (a number below 0, beyond the list
  // or never calculated). Under the guard.
  const splits::dataset::SplitDataSet* dataSet(gen::PartID pid) const;
  // The addresses of the participants (inside calculate).
  Address identifySplit(const gen::PartIDList& pids, std::string_view name, int64_t prevNext,
                        gen::GetValueEnv* env);
  // The slot of each participant's addressed time; 0 for none (inside calculate).
  std::vector<int32_t> getStoreIDs(const gen::PartIDList& pids, const Address& a,
                                   int64_t splitTimeType, bool predicted) const;
  // A definition value per participant from its calculator.
  template <class List, class Fn>
  List definitionValues(const gen::PartIDList& pids, std::string_view name, int64_t prevNext,
                        gen::GetValueEnv* env, Fn&& fn);
  template <class Fn>
  variant::VariantList timeValues(const gen::PartIDList& pids, std::string_view name,
                                  int64_t prevNext, int64_t splitTimeType, bool predicted,
                                  bool format, gen::GetValueEnv* env, Fn&& fn);
  calculator::TimeList splitTimesAt(const gen::PartIDList& pids, bool first, gen::GetValueEnv* env);
  void fullUpdate() { Update(gen::PartIDList{0}); }
  void clearCalculators();

  std::shared_ptr<gen::LogAugmentor> logAugmentor_;    // adds the event to log records
  fields::Fields* fields_;                             // field registry
  std::shared_ptr<gen::PartIDs> partIDs_;              // participant numbers
  dependencies::Dependencies* deps_;                   // dependency registry; may be null
  std::shared_ptr<contests::Contests> contests_;       // contest records
  std::shared_ptr<rawdata::RawData> rawData_;          // detections per timing point
  fields::Settings* settings_;                         // event settings
  std::atomic<int64_t> calculatorVersion_{0};          // last "SplitsVersion" read
  std::map<int64_t, SplitCalculatorPtr> calculators_;  // by contest ID (0 for negatives)
  mutable helpers::RWLock calculatorsMux_;             // guards calculators_
  std::unique_ptr<fields::CalcMux> calcMux_;           // calculate-once guard
  std::vector<DataSetPtr> data_;                       // by participant number; null: none
  times::TimeStore store_;                             // every split and leg time
  // Last values read of "TimingIgnoreAfterFinishLimit2" and "UnitsOfMeasurement";
  // written by the full calculation, read by calculators built at any time.
  std::atomic<int64_t> ignoreAfterFinishTimeLimit_{0};
  std::atomic<int64_t> unitsOfMeasurement_{0};
  fields::FieldPtr fldContest_;  // "Contest"
  fields::FieldPtr fldT0_;       // "T0"
  fields::FieldPtr fldFTL_;      // "FINISHTIMELIMIT"
  std::mutex fieldsMux_;         // guards the three fields' resolution
  int64_t entityID_ = -1;        // number in the dependency registry
};

// The entity of the event's split definitions (the split and contest tables
// of db), registered as "Splits" and on its listener lists.
std::shared_ptr<Splits> NewSplits(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
                                  memdb::MemDB& db, std::shared_ptr<gen::LogAugmentor> la,
                                  dependencies::Dependencies* deps, fields::Settings* settings,
                                  std::shared_ptr<rawdata::RawData> rawData,
                                  std::shared_ptr<fields::DeadlockMap> dlm);

}  // namespace omnix::engine
