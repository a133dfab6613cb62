// Result: the calculator of one result column of an open event.
//
// Every participant has at most one time per result. The calculator computes
// the times of all participants once, on the first read, keeps them in a time
// store, answers them for lists of participants and afterwards takes
// incremental updates from the dependency solver. Besides one calculator per
// stored result definition, every event has four special ones:
//
//   ID  0  "T0"               the participant's zero time (contest, bib range or wave)
//   ID -1  "FinishResult"     the time of the result the contest names as its finish
//   ID -2  "FinishTimeLimit"  the finish time limit (contest, bib range or wave)
//   ID -3  "StartResult"      the time of the result the contest names as its start
//
// Kinds of stored results: a raw data result (its timing point has type 9;
// the formula picks a raw data function, anything else means the raw data
// rules), a formula result, and a manual result (no formula: times written
// by commands). Overwrite values replace what T0, the finish time limit, a
// formula result and a raw data result calculate.
//
// Reading column-wise (what result field kinds and rankings use):
//
//   auto [calc, ok] = results->GetCalculator(3);
//   variant::RList t = calc->GetValueMultiDecimal(pids, env);   // one value per pid
//   TimeList recs = calc->GetItems(pids, /*formatTime=*/true, env);
//
// A read from inside the calculator's own calculation (a formula that reads
// its own result, a circular reference) is answered by fresh calculation for
// the requested participants until each of them re-entered
// kMaxCircularReads times, and then from the stored times.
//
// Concurrency: the definition under dataMux_ (shared for the whole
// calculation step, exclusive for UpdateModel); the calculate-once guard lets
// one thread calculate while readers wait; the participant index and the
// time store change together under the store's exclusive lock. Returned
// records are copies.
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
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/calc_mux.h"
#include "omnixserver/pkg/events/engine/fields/deadlock_map.h"
#include "omnixserver/pkg/events/engine/times/time_store.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::fields {
class Field;
class Fields;
class Settings;
}  // namespace omnix::fields

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::contests {
class Contests;
}  // namespace omnix::contests

namespace omnix::rawdata {
class RawData;
}  // namespace omnix::rawdata

namespace omnix::engine {
class TimingPoints;
class RawDataRules;
class OverwriteValues;
}  // namespace omnix::engine

namespace omnix::calculator {

// The special result IDs.
inline constexpr int64_t kT0 = 0;
inline constexpr int64_t kFinishResult = -1;
inline constexpr int64_t kFinishTimeLimit = -2;
inline constexpr int64_t kStartResult = -3;

// Raw data function codes (rawDataFct); the fixed ones are listed in result.cpp.
inline constexpr int64_t kNoRawDataFunction = -1;
inline constexpr int64_t kRawDataLapNo = 100;   // "(RAWDATAL<n>)"
inline constexpr int64_t kRawDataReadNo = 101;  // "(RAWDATA<n>)"
inline constexpr int64_t kRawDataRules = 255;   // "(RAWDATA)" and every other text
// The timing point type of raw data timing points.
inline constexpr int64_t kRawDataTimingPointType = 9;

// Re-entries of one participant into its own calculation that are answered
// by fresh calculation before the stored time is answered instead.
inline constexpr int64_t kMaxCircularReads = 20;
// Participant index slots added beyond a participant that does not fit.
inline constexpr size_t kIndexHeadroom = 50;
// The same while the stored times are loaded (many participants in a row).
inline constexpr size_t kIndexHeadroomLoading = 512;

// Source of T0 and the finish time limit.
enum GroupTimeMode : int64_t {
  kGroupContest = 0,   // the contest's value
  kGroupBibRange = 1,  // the bib range's value
  kGroupWave = 2,      // the wave table, keyed by a field
};

// One entry per requested participant; none where there is no time.
using TimeList = std::vector<std::optional<times::Time>>;

class Result;
using ResultPtr = std::shared_ptr<Result>;

// The answer of a calculator lookup.
struct FoundResult {
  ResultPtr calc;      // the calculator; null when not found
  bool found = false;  // whether there is one
};

// The split times the start and finish results may follow (contests naming
// -1); implemented by the splits calculator.
class SplitTimes {
 public:
  virtual ~SplitTimes() = default;
  virtual TimeList GetFirstSplitTimes(const gen::PartIDList& pids, gen::GetValueEnv* env) = 0;
  virtual TimeList GetLastSplitTimes(const gen::PartIDList& pids, gen::GetValueEnv* env) = 0;
  virtual int64_t EntityID() = 0;
};

// What every calculator of an event shares; filled once by Results.
struct References {
  memdb::MemDB* MemDB = nullptr;                             // the event's tables
  std::shared_ptr<contests::Contests> Contests;              // the contests table
  fields::Fields* Fields = nullptr;                          // the field registry
  std::shared_ptr<gen::PartIDs> PartIDs;                     // the participant numbers
  std::shared_ptr<engine::TimingPoints> TimingPoints;        // timing points with their options
  SplitTimes* Splits = nullptr;                              // may be null (no split times)
  dependencies::Dependencies* Dependencies = nullptr;        // the registry; may be null
  std::shared_ptr<rawdata::RawData> RawData;                 // the raw data stores
  fields::Settings* Settings = nullptr;                      // the event's settings
  std::shared_ptr<gen::LogAugmentor> LogAugmentor;           // tags log records
  std::shared_ptr<engine::RawDataRules> RawDataRules;        // the raw data rules
  std::shared_ptr<engine::OverwriteValues> OverwriteValues;  // the overwrite values
  std::shared_ptr<fields::DeadlockMap> DLM;                  // the event's wait map
  std::function<FoundResult(int64_t)> GetResult;             // calculator by result ID
  std::function<FoundResult()> GetFirstResultCalculator;     // the first result's calculator
  std::atomic<int64_t> StartTimeMode{kGroupContest};         // source of T0
  std::atomic<int64_t> FinishTimeLimitMode{kGroupContest};   // source of the finish time limit
  std::atomic<int64_t> IgnoreAfterFinishTimeLimit{0};        // cut mode of detections
};

// The wave table text: "time;key" lines (a "," may stand for the decimal
// point) to upper-cased key -> time; lines with other than two parts or an
// unreadable time are skipped, a later key wins.
std::map<std::string, decimal::Decimal> CreateWaveTimeTable(std::string_view text);
// The written form: "time;KEY" lines joined by CR LF.
std::string EncodeWaveTimeTable(const std::map<std::string, decimal::Decimal>& table);

// The raw data function a formula selects at a raw data timing point, and
// its number argument.
struct RawDataFunction {
  int64_t code = kRawDataRules;  // the function code
  int64_t number = 0;            // lap or read number of codes 100 and 101
};
RawDataFunction SelectRawDataFunction(std::string_view formula);

class Result final : public dependencies::DependencyEntity,
                     public dependencies::ListenerSettingChanged,
                     public std::enable_shared_from_this<Result> {
 public:
  // Use NewResultFromModel, which registers the calculator.
  Result(model::Result def, std::shared_ptr<References> refs);
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  // ---- The definition ----
  int64_t ID() const;
  std::string Name() const;
  std::string Formula() const;
  std::string TimeFormat() const;
  std::string TimingPoint() const;
  model::Result Model() const;
  int64_t EntityID() const { return entityID_; }
  // The selected raw data function; kNoRawDataFunction for none.
  RawDataFunction RawDataFct() const;

  // ---- Reading ----
  TimeList GetItems(const gen::PartIDList& pids, bool formatTime, gen::GetValueEnv* env);
  std::optional<times::Time> GetItem(gen::PartID pid, bool formatTime, gen::GetValueEnv* env);
  int64_t GetCount(const gen::PartIDList& pids, gen::GetValueEnv* env);
  // All participants, in number order, whose time exists and is above 0.
  gen::PartIDList GetTimeSetArray(gen::GetValueEnv* env);
  // Waits while a calculation runs; whether the result is calculated.
  bool IsCalculated() const;

  // Column reads: one entry per participant.
  variant::BoolList GetValueMultiExists(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::BoolList GetValueMultiTimeSet(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::StringList GetValueMultiTimeText(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::VariantList GetValueMultiRounded(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::VariantList GetValueMultiDecimal(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::StringList GetValueMultiInfo(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::BoolList GetValueMultiOverwritten(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::StringList GetValueMultiName(const gen::PartIDList& pids);

  // ---- Writing (the results entity) ----
  // A stored manual time put in place while the event's times load.
  void SetInitial(gen::PartID pid, times::Time t);
  // Puts a time in place (rounded and formatted at once when calculated);
  // whether the participant had no time before.
  bool UpdateItem(gen::PartID pid, times::Time t);
  void RemoveItem(gen::PartID pid);
  void RemoveAll();

  // ---- Life cycle ----
  void Rescore();
  void Destroy();
  void UpdateModel(model::Result def);

  // ---- Dependency entity ----
  std::shared_ptr<const dependency::Dependency> GetDependency() override;
  void InfluentialsChangedConfigNotification() override;
  void Update(gen::PartIDList pids) override;
  // Whether the result reads other participants' data (determined on demand).
  bool HasInterRecordDependency();
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

  // The calculation step: the times the current inputs give, not stored.
  TimeList calculateItems(const gen::PartIDList& pids, gen::GetValueEnv* env);

 private:
  friend ResultPtr NewResultFromModel(model::Result def, std::shared_ptr<References> refs);

  // The answer of setResultValues.
  struct Stored {
    bool changed = false;     // some participant's time changed
    bool newRawTime = false;  // a raw data result got a changed time for a participant
  };

  void registerDependencies();
  void setRawDataFunction();  // dataMux_ held exclusively (or during construction)
  Stored setResultValues(const gen::PartIDList& pids, const TimeList& times);
  TimeList readStored(const gen::PartIDList& pids, bool formatTime, gen::GetValueEnv* env);
  std::shared_ptr<const fields::Field> formulaField();
  TimeList calcNonFormulaItems(const gen::PartIDList& pids);
  variant::VariantList getT0Values(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::VariantList getFTLValues(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::VariantList groupTimes(const gen::PartIDList& pids, gen::GetValueEnv* env, int64_t mode,
                                  const char* bibRangeField, const char* contestField);
  std::shared_ptr<const fields::Field> getWaveField();
  variant::VariantList getWaveTimes(const gen::PartIDList& pids, gen::GetValueEnv* env);
  variant::VariantList getRawDataValues(const gen::PartIDList& pids, gen::GetValueEnv* env);
  TimeList calcStartFinish(const gen::PartIDList& pids, gen::GetValueEnv* env, bool start);
  // The formats and roundings of the participants (the definition's when set).
  void formatsAndRoundings(const gen::PartIDList& pids, gen::GetValueEnv* env,
                           variant::StringList& formats, variant::IntList& roundings);
  std::shared_ptr<gen::GetValueEnv> envRef(gen::GetValueEnv* env);

  std::shared_ptr<References> references_;   // shared by the event's calculators
  model::Result data_;                       // the definition
  mutable helpers::RWLock dataMux_;          // guards data_, the raw data function, the formula
  int64_t rawDataFct_ = kNoRawDataFunction;  // selected raw data function
  int64_t rawDataFctLap_ = 0;                // its number argument
  std::map<std::string, decimal::Decimal> waveTimeTable_;  // upper-case key -> time
  std::shared_ptr<const fields::Field> waveField_;         // field naming the wave
  bool waveLoaded_ = false;                                // the two above are filled
  mutable helpers::RWLock waveMux_;                        // guards the three above
  std::atomic<int32_t> interRecordDependency_{0};          // 0 unknown, 1 own data, -1 others' data
  std::atomic<bool> topPrevNextLastDependency_{false};     // reads first/previous/next/last
  std::shared_ptr<const fields::Field> objFormulaField_;   // parsed formula (under dataMux_)
  std::mutex formulaMux_;                                  // fills objFormulaField_ once
  int64_t entityID_ = 0;                                   // "Result<ID>"
  std::atomic<bool> utcContestFormatFound_{false};         // a "UTC..." format was used
  fields::CalcMux calcMux_;                                // the calculate-once guard
  std::vector<int32_t> items_;  // participant number -> slot in store_; guarded by store_'s lock
  times::TimeStore store_;      // the times; slot 0 unused
  std::map<gen::PartID, int64_t> circRefDepth_;  // re-entries per participant
  std::mutex circRefDepthMux_;                   // guards circRefDepth_
};

// A new calculator of the definition, registered with the registry as
// "Result<ID>" (T0 and the finish time limit also as setting listeners).
ResultPtr NewResultFromModel(model::Result def, std::shared_ptr<References> refs);

}  // namespace omnix::calculator
