// The current split calculator (event setting "SplitsVersion" 2).
//
// It takes every detection of a participant from every timing point in time
// order and assigns each to at most one split by the splits' time windows
// and timing points. Where a detection skips a split, it also tries the
// assignment that leaves that detection (and the following ones of its
// timing point) out, and keeps whichever confirms more splits; the depth of
// these alternatives shrinks with the size of the course (3 up to 50 splits,
// 2 up to 250, else 1). Splits ahead of the participant are predicted from
// a performance factor (prediction.cpp), missed ones interpolated.
//
// The search goes one detection per level; it runs on an explicit stack, so
// a participant with thousands of detections (laps on a short circuit) costs
// heap, not thread stack.
#pragma once

#include <memory>
#include <vector>

#include "model/decimal/decimal.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/splits/dataset/setup.h"

namespace omnix::splits::calculatorv2 {

// The working state of one split during one calculation.
struct MatchResult {
  decimal::Decimal MinTime;             // earliest time of day a detection may have
  decimal::Decimal MaxTime;             // latest; times::kNoTime when open
  decimal::Decimal Time;                // the time taken (backup: with the offset)
  decimal::Decimal EarliestPossibleRT;  // shortest race time to reach the split; >= 0
  bool IsFromBackup = false;            // Time came from the backup timing point
  bool Confirmed = false;               // the split has a time
  dataset::TimeSource MainSource = dataset::kSourceNone;    // main timing point's part
  dataset::TimeSource BackupSource = dataset::kSourceNone;  // backup timing point's part
};
using MatchResults = std::vector<MatchResult>;

class Calculator final : public dataset::CalculatorBase {
 public:
  explicit Calculator(const dataset::Params& p) : CalculatorBase(p) {}

  // The depth of alternatives for a course of n splits.
  static int AlternativeDepth(size_t n);

  // The matching alone over a participant's detections, from split 0 with
  // last time of day 0 (tests and benchmarks).
  MatchResults Match(const std::vector<rawdata::MemRawDataWithStore>& dets,
                     decimal::Decimal t0) const;

 protected:
  bool calcSplitTimes(dataset::SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                      decimal::Decimal t0, decimal::Decimal ftl, int64_t mode,
                      gen::GetValueEnv* env, bool changed) const override;

 private:
  // The window of split i for last time of day L (its EarliestPossibleRT too).
  void setMinMax(MatchResults& res, size_t i, decimal::Decimal t0, decimal::Decimal L) const;
  // The number of splits newly confirmed along the chosen assignment.
  int match(MatchResults& results, const std::vector<rawdata::MemRawDataWithStore>& dets,
            decimal::Decimal t0, int depth) const;
  // Forward prediction after the last detected split (prediction.cpp).
  bool predict(dataset::SplitDataSet& ds, times::TimeStore& store, MatchResults& res,
               decimal::Decimal t0, decimal::Decimal chipStart, bool changed) const;
  // Stores a detected or predicted time of split i and counts its change.
  bool storeCounted(dataset::SplitDataSet& ds, times::TimeStore& store, size_t i,
                    decimal::Decimal dt, decimal::Decimal t0, decimal::Decimal chipStart) const;
};

// The current calculator of one contest.
std::shared_ptr<dataset::Calculator> NewSplitsCalculator(const dataset::Params& p);

}  // namespace omnix::splits::calculatorv2
