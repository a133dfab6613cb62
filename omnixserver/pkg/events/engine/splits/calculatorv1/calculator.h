// The first version of the split calculator, built when the event setting
// "SplitsVersion" is anything but 2.
//
// It goes through the splits one by one and searches each split's time
// window in the stores of its own timing points, taking the earliest or
// the latest detection there; main and backup detections are compared
// afterwards. A split without a detection is predicted on the spot from the
// performance gathered so far, and interpolation runs only when a detected
// split follows an undetected one. Set-up, reading operations, sector and
// leg times are those of the current calculator (dataset/setup.h).
#pragma once

#include <memory>

#include "omnixserver/pkg/events/engine/splits/dataset/setup.h"

namespace omnix::splits::calculatorv1 {

class Calculator final : public dataset::CalculatorBase {
 public:
  explicit Calculator(const dataset::Params& p) : CalculatorBase(p) {}

 protected:
  bool calcSplitTimes(dataset::SplitDataSet& ds, times::TimeStore& store, gen::PartID pid,
                      decimal::Decimal t0, decimal::Decimal ftl, int64_t mode,
                      gen::GetValueEnv* env, bool changed) const override;
};

// The first-version calculator of one contest.
std::shared_ptr<dataset::Calculator> NewSplitsCalculator(const dataset::Params& p);

}  // namespace omnix::splits::calculatorv1
