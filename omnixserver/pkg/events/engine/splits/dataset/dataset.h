// The split times of one participant and the contract of a split calculator.
//
// A contest's course is a list of splits (points passed, in course order)
// and legs (sectors spanning two splits). For every participant a calculator
// turns the raw detections into four times per split (time of day, gun time,
// chip time, sector time) and one time per leg, kept in a SplitDataSet whose
// members are slot numbers into the splits entity's TimeStore (0: no time).
//
// Two calculator versions stand behind the one contract Calculator: the
// current one (calculatorv2) and the first version (calculatorv1). Both build
// their split and leg lists the same way (setup.h).
//
// Addressing: splits and legs are numbered separately from 0 in calculator
// order; operations that serve both take (isLeg, index), the pair GetColIndex
// answers. An index outside its list gives the zero value (0, "", false).
//
// Concurrency: a calculator never changes after construction, so many tasks
// calculate participants of one contest with it at once. A data set is not
// locked: its owner lets one task at a time calculate or read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/engine/times/time_store.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::splits::dataset {

// What a timing point contributed to a split time.
using TimeSource = uint8_t;
inline constexpr TimeSource kSourceNone = 0;       // nothing
inline constexpr TimeSource kSourceDetection = 1;  // a detection of the timing system
inline constexpr TimeSource kSourceManual = 2;     // a detection entered by hand

// Split types (SplitType of a split definition).
inline constexpr int64_t kSplitTypeInternal = 2;  // an internal split (no sector of its own)
inline constexpr int64_t kSplitTypeLeg = 9;       // a leg, not a split

// Kinds of sport with a meaning of their own (TypeOfSport).
inline constexpr int64_t kSportStartLatest = 255;  // start; the latest detection counts
inline constexpr int64_t kSportPreStart = 254;     // start check; no sector time
inline constexpr int64_t kSportStart = 253;        // start; the first detection counts
inline constexpr int64_t kSportRepeated = 251;     // repeated detections replace within 5 s
inline constexpr int64_t kSportNoUnit = 250;       // no speed or pace unless named
inline constexpr int64_t kSportSwim = 4;           // pace per 100 m
inline constexpr int64_t kSportBike = 5;           // speed
inline constexpr int64_t kSportBike2 = 11;         // speed

// Speed and pace units.
inline constexpr int64_t kUnitNone = 0;
inline constexpr int64_t kUnitMinKm = 1;
inline constexpr int64_t kUnitMinMile = 2;
inline constexpr int64_t kUnitMin100m = 3;
inline constexpr int64_t kUnitKmh = 4;
inline constexpr int64_t kUnitMph = 5;
inline constexpr int64_t kUnitMs = 6;

// Timing modes of a contest.
inline constexpr int64_t kTimingGun = 0;     // gun time
inline constexpr int64_t kTimingChip = 1;    // chip time
inline constexpr int64_t kTimingFilter = 2;  // chosen per participant by a filter (true: gun)

// Whether a kind of sport is a start (its time becomes the chip start).
inline bool IsStart(int64_t typeOfSport) {
  return typeOfSport == kSportStartLatest || typeOfSport == kSportStart;
}

// The unit of a SpeedOrPace text (in any letter case); any other text
// chooses by the kind of sport. imperial: the event uses miles.
int64_t SpeedOrPaceUnit(std::string_view speedOrPace, int64_t typeOfSport, bool imperial);

// One split of one participant. The four times are slots of the TimeStore.
struct SplitTime {
  int32_t TOD = 0;                        // time of day (day time format)
  int32_t Gun = 0;                        // time of day less the start time
  int32_t Chip = 0;                       // time of day less the chip start
  int32_t Sector = 0;                     // chip time less the previous sector end's
  bool IsPredicted = false;               // predicted or interpolated, not detected
  bool IsPredictedSector = false;         // the sector rests on a predicted time
  bool IsFromBackup = false;              // taken from the backup timing point
  TimeSource MainSource = kSourceNone;    // what the main timing point contributed
  TimeSource BackupSource = kSourceNone;  // what the backup timing point contributed
};

// One leg of one participant.
struct LegTime {
  int32_t Sector = 0;        // end time less begin time; 0 when either is missing
  bool IsPredicted = false;  // either end rests on a predicted time
};

// The split and leg times of one participant; written only by Calculate.
struct SplitDataSet {
  int64_t ContestID = 0;                  // contest of the calculator that filled it last
  bool AutoIsChipTime = false;            // legs and automatic values use chip time
  int64_t LastSplitIndex = -1;            // last split with a detected time; -1 none
  int64_t LastSplitIndexNoInternal = -1;  // the same among non-internal splits
  std::vector<SplitTime> Splits;          // one per split, in calculator order
  std::vector<LegTime> Legs;              // one per leg, in calculator order
};

// Frees every slot the set holds (times of splits and legs) and zeroes them.
void FreeSlots(SplitDataSet& ds, times::TimeStore& store);

// The contract of the split calculator of one contest.
class Calculator {
 public:
  virtual ~Calculator() = default;

  // Recalculates every split and leg time of pid into ds and store; true
  // when anything changed that its readers must know.
  virtual bool Calculate(SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                         decimal::Decimal startTime, decimal::Decimal finishTimeLimit,
                         int64_t limitMode, gen::GetValueEnv* env) const = 0;
  // The first split whose upper-case name equals nameUC, else the first such
  // leg; (false, -1) when none.
  struct ColIndex {
    bool isLeg = false;  // the index is a leg's
    int64_t index = -1;  // -1: not found
  };
  virtual ColIndex GetColIndex(std::string_view nameUC) const = 0;
  virtual std::string GetColorByIndex(bool isLeg, int64_t index) const = 0;
  // Metres: a split's distance from the start, a leg's end less begin.
  virtual decimal::Decimal GetDistanceByIndex(bool isLeg, int64_t index) const = 0;
  // The stored unit text of a split; "" for a leg.
  virtual std::string GetDistanceUnitByIndex(bool isLeg, int64_t index) const = 0;
  // The first split that is not a start check; 0 when none.
  virtual int64_t GetFirstSplitIndexNonStartCheck() const = 0;
  virtual int64_t GetIDByIndex(bool isLeg, int64_t index) const = 0;
  // The label, or the name when the label is empty.
  virtual std::string GetLabelByIndex(bool isLeg, int64_t index) const = 0;
  virtual std::string GetNameByIndex(bool isLeg, int64_t index) const = 0;
  virtual int64_t GetOrderPosByIndex(bool isLeg, int64_t index) const = 0;
  virtual int64_t GetSpeedOrPaceUnit(bool isLeg, int64_t index) const = 0;
  virtual decimal::Decimal GetSplitBackupOffsetByIndex(int64_t index) const = 0;
  virtual bool GetSplitHasBackupByIndex(int64_t index) const = 0;
  // The distance less that of the nearest earlier non-internal split.
  virtual decimal::Decimal GetSplitSectorDistanceByIndex(int64_t index) const = 0;
  virtual int64_t GetSplitTypeByIndex(int64_t index) const = 0;
  virtual int64_t GetTypeOfSportByIndex(int64_t index) const = 0;
  virtual int64_t SplitsLen() const = 0;
  virtual std::string TimeFormat() const = 0;
  virtual int64_t TimeRounding() const = 0;
  virtual int64_t TimingMode() const = 0;
  virtual std::string TimingModeFilter() const = 0;
};

}  // namespace omnix::splits::dataset
