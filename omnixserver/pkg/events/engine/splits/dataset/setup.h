// The common part of both split calculators: the split and leg lists built
// from a contest's definitions, the reading operations of the contract, and
// the steps both versions share (preparing a data set, storing a time,
// interpolation, sector times, leg times).
//
// Construction turns each split definition of the contest into a SplitCalc:
// distances in metres (km and miles converted, counted from the previous or
// a named split when asked), time windows in seconds (speed and pace windows
// become windows after the previous split), the raw data stores of its
// timing points and its speed or pace unit. Legs refer to splits by index;
// a leg whose ends are neither a split of the list nor the start is dropped.
//
// A version implements calcSplitTimes; Calculate runs: prepare, split times,
// sector times, leg times.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/splits/dataset/dataset.h"

namespace omnix::rawdata {
class RawData;
}  // namespace omnix::rawdata
namespace omnix::rawdatastore {
class RawDataStore;
}  // namespace omnix::rawdatastore

namespace omnix::splits::dataset {

// Window and difference limits in raw decimal units.
inline constexpr int64_t kBackupTolerance = 200000;  // 20 s between main and backup
inline constexpr int64_t kRepeatWindow = 50000;      // 5 s between repeated detections
// Above this (raw) the performance arithmetic switches to floating point so
// that the decimal products cannot leave 64 bits.
inline constexpr int64_t kDecimalArithmeticLimit = 1000000000;
// Interpolation factors are integers scaled by this.
inline constexpr int64_t kFactorScale = 10000000;

// One split as the calculation uses it.
struct SplitCalc {
  int64_t ID = 0;                 // the definition's ID
  std::string Name;               // name
  std::string NameUC;             // name in upper case
  std::string Label;              // label as stored
  int64_t SplitType = 0;          // as stored (2 internal; never 9 here)
  decimal::Decimal BackupOffset;  // seconds added to backup detections
  int64_t TypeOfSport = 0;        // as stored
  decimal::Decimal Distance;      // metres from the start
  std::string DistanceUnit;       // the stored unit text, for display
  decimal::Decimal TimeMin;       // window bounds in seconds after conversion
  decimal::Decimal TimeMax;       // 0: no upper bound
  int64_t TimeMode = 0;          // -2 previous split, -1 time of day, 1 reference split, else start
  int64_t TimeModeRefIndex = 0;  // the reference split's index when TimeMode is 1
  std::shared_ptr<rawdatastore::RawDataStore> RDSMain;    // main timing point; may be null
  std::shared_ptr<rawdatastore::RawDataStore> RDSBackup;  // backup timing point; may be null
  std::string Color;                                      // as stored
  int64_t SpeedOrPaceUnit = 0;                            // unit code
  int64_t OrderPos = 0;                                   // as stored
};

// One leg.
struct LegCalc {
  int64_t ID = 0;                // the definition's ID
  std::string Name;              // name
  std::string NameUC;            // name in upper case
  std::string Label;             // label as stored
  int64_t SplitFromIndex = -1;   // begin split; -1 the start of the race
  int64_t SplitToIndex = -1;     // end split; -1 the start of the race
  int64_t SplitFromIndex2 = -1;  // alternative begin; -1 the start, -999 none
  int64_t SplitToIndex2 = -999;  // alternative end; -999 none
  decimal::Decimal Distance;     // end split's distance less begin split's
  std::string Color;             // as stored
  int64_t SpeedOrPaceUnit = 0;   // unit code
  int64_t OrderPos = 0;          // as stored
};

// No alternative end of a leg.
inline constexpr int64_t kNoAlternative = -999;

// The parameters of NewSplitsCalculator, in its order.
struct Params {
  std::vector<std::shared_ptr<const model::Split>> splits;  // every split definition of the event
  rawdata::RawData* rawData = nullptr;  // the event's detections; null: no timing points
  fields::Fields* fields = nullptr;     // resolves the timing-mode filter
  int64_t timeRounding = 0;             // rounding code of the contest
  std::string timeFormat;               // format of gun, chip, sector and leg times
  std::string dayTimeFormat;            // format of times of day
  int64_t timingMode = 0;               // kTimingGun, kTimingChip or kTimingFilter
  std::string timingModeFilter;         // formula choosing gun time (mode 2)
  int64_t contestID = 0;                // the contest
  int64_t unitsOfMeasurement = 0;       // 0 metric, else imperial
  gen::GetValueEnv* env = nullptr;      // context of the store lookups
};

class CalculatorBase : public Calculator {
 public:
  explicit CalculatorBase(const Params& p);

  bool Calculate(SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                 decimal::Decimal startTime, decimal::Decimal finishTimeLimit, int64_t limitMode,
                 gen::GetValueEnv* env) const final;

  ColIndex GetColIndex(std::string_view nameUC) const override;
  std::string GetColorByIndex(bool isLeg, int64_t index) const override;
  decimal::Decimal GetDistanceByIndex(bool isLeg, int64_t index) const override;
  std::string GetDistanceUnitByIndex(bool isLeg, int64_t index) const override;
  int64_t GetFirstSplitIndexNonStartCheck() const override;
  int64_t GetIDByIndex(bool isLeg, int64_t index) const override;
  std::string GetLabelByIndex(bool isLeg, int64_t index) const override;
  std::string GetNameByIndex(bool isLeg, int64_t index) const override;
  int64_t GetOrderPosByIndex(bool isLeg, int64_t index) const override;
  int64_t GetSpeedOrPaceUnit(bool isLeg, int64_t index) const override;
  decimal::Decimal GetSplitBackupOffsetByIndex(int64_t index) const override;
  bool GetSplitHasBackupByIndex(int64_t index) const override;
  decimal::Decimal GetSplitSectorDistanceByIndex(int64_t index) const override;
  int64_t GetSplitTypeByIndex(int64_t index) const override;
  int64_t GetTypeOfSportByIndex(int64_t index) const override;
  int64_t SplitsLen() const override { return static_cast<int64_t>(splits_.size()); }
  std::string TimeFormat() const override { return timeFormat_; }
  int64_t TimeRounding() const override { return timeRounding_; }
  int64_t TimingMode() const override { return timingMode_; }
  std::string TimingModeFilter() const override { return timingModeFilter_; }

  // The lists (tests and the versions).
  const std::vector<SplitCalc>& SplitList() const { return splits_; }
  const std::vector<LegCalc>& LegList() const { return legs_; }

 protected:
  // The split-time step of a version; changed is the flag of the steps
  // before, the answer the flag after this step.
  virtual bool calcSplitTimes(SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                              decimal::Decimal t0, decimal::Decimal ftl, int64_t mode,
                              gen::GetValueEnv* env, bool changed) const = 0;

  // What storeTime found in the time-of-day slot before writing.
  struct Previous {
    bool hadTime = false;      // the slot held a time
    decimal::Decimal decimal;  // its decimal time
  };
  // Stores dt as time of day and dt - t0, dt - chipStart as gun and chip
  // time of split i (slots created when missing).
  Previous storeTime(SplitDataSet& ds, times::TimeStore& store, size_t i, decimal::Decimal dt,
                     decimal::Decimal t0, decimal::Decimal chipStart) const;
  // Frees the four slots of split i; whether the time of day had a slot.
  static bool freeSplit(SplitDataSet& ds, times::TimeStore& store, size_t i);
  // The decimal time of day in split i's slot; none without one.
  static std::optional<decimal::Decimal> tod(const SplitDataSet& ds, times::TimeStore& store,
                                             size_t i);

  // Fills splits without a time between and before timed splits (see the
  // .cpp); eprt holds the shortest race time to each split.
  void interpolate(SplitDataSet& ds, times::TimeStore& store, decimal::Decimal t0,
                   decimal::Decimal chipStart, const std::vector<decimal::Decimal>& eprt,
                   bool firstVersion) const;

  std::vector<SplitCalc> splits_;           // the contest's splits in list order
  std::vector<LegCalc> legs_;               // the contest's legs in list order
  int64_t timeRounding_ = 0;                // rounding code
  std::string timeFormat_;                  // gun, chip, sector and leg times
  std::string dayTimeFormat_;               // times of day
  int64_t timingMode_ = 0;                  // gun, chip or filter
  std::string timingModeFilter_;            // filter text
  fields::FieldPtr timingModeFilterField_;  // resolved filter (mode 2 only)
  int64_t contestID_ = 0;                   // the contest
  rawdata::RawData* rawData_ = nullptr;     // the event's detections

 private:
  bool prepare(SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
               gen::GetValueEnv* env) const;
  void calculateSplitSectors(SplitDataSet& ds, times::TimeStore& store) const;
  bool calculateLegs(SplitDataSet& ds, times::TimeStore& store, bool changed) const;
  void buildSplits(const Params& p);
  void buildLegs(const Params& p);
  const SplitCalc* split(int64_t index) const;
  const LegCalc* leg(int64_t index) const;
};

}  // namespace omnix::splits::dataset
