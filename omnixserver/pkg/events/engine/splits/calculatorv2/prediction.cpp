// Forward prediction of the current split calculator.
//
// The participant's performance factor compares each detected sector with
// the fastest possible one (the difference of EarliestPossibleRT), weighted
// by the distance from the start times the sector's distance, both in
// hundreds of metres, so that long sectors far into the race weigh most. At
// a start split the Erlang prior adds a factor from where in the start window
// the participant crossed. The splits ahead are then placed at the fastest
// possible sector times scaled by the factor.
//
// The arithmetic is decimal as long as the values stay small and floating
// point above kDecimalArithmeticLimit, where the decimal product could leave
// 64 bits; stored predictions depend on the switch, so it is kept exactly.

#include <cmath>

#include "omnixserver/pkg/events/engine/splits/calculatorv2/calculator.h"
#include "omnixserver/pkg/events/engine/splits/calculatorv2/erlang/erlang.h"

namespace omnix::splits::calculatorv2 {

using decimal::Decimal;

namespace {

// A double rounded half to even to ten-thousandths.
Decimal fromFloat(double v) { return Decimal(static_cast<int64_t>(std::nearbyint(v * 10000))); }

}  // namespace

bool Calculator::predict(dataset::SplitDataSet& ds, times::TimeStore& store, MatchResults& res,
                         Decimal t0, Decimal chipStart, bool changed) const {
  const int64_t last = ds.LastSplitIndex;
  Decimal percentage;
  Decimal pCount;
  Decimal G;
  Decimal D0;
  int64_t prev = -1;
  for (int64_t i = 0; i <= last; ++i) {
    const auto si = static_cast<size_t>(i);
    if (!res[si].Confirmed) continue;
    const dataset::SplitCalc& sp = splits_[si];
    std::optional<times::Time> gunTime = store.GetItem(ds.Splits[si].Gun, false);
    const Decimal g = gunTime ? gunTime->DecimalTime : Decimal();
    Decimal e = res[si].EarliestPossibleRT;
    if (e.raw == 0) {
      prev = i;
      if (dataset::IsStart(sp.TypeOfSport) && si + 1 < splits_.size()) {
        const dataset::SplitCalc& next = splits_[si + 1];
        const Decimal w = sp.TimeMax - sp.TimeMin;
        if (w.raw > 0) {
          const Decimal v = next.TimeMin - sp.TimeMin;
          if (v.raw > 0) {
            const Decimal q = erlang::Quantile(g.DivDecimal(w));
            const Decimal ratio = (next.TimeMax - sp.TimeMin).DivDecimal(v);
            percentage += q.Mult(ratio - Decimal::FromInt(1)) + Decimal::FromInt(1);
            pCount += Decimal::FromInt(1);
          }
        }
      }
      G = g;
      continue;
    }
    if (prev >= 0) e -= res[static_cast<size_t>(prev)].EarliestPossibleRT;
    prev = i;
    if (e.raw >= 1) {
      const Decimal x = Decimal(sp.Distance.raw / 100).Mult(Decimal((sp.Distance - D0).raw / 100));
      Decimal term;
      if (x.raw <= dataset::kDecimalArithmeticLimit) {
        term = x.Mult(g - G).DivDecimal(e);
      } else {
        term = fromFloat(x.ToFloat64() * (g - G).ToFloat64() / e.ToFloat64());
      }
      percentage += term;
      pCount += x;
      D0 = sp.Distance;
    }
    G = g;
  }
  if (pCount.raw == 0) return changed;

  Decimal T = G + t0;
  for (size_t j = static_cast<size_t>(last) + 1; j < splits_.size(); ++j) {
    setMinMax(res, j, t0, T);
    Decimal d = res[j].EarliestPossibleRT - res[j - 1].EarliestPossibleRT;
    if (percentage.raw <= dataset::kDecimalArithmeticLimit) {
      T += d.Mult(percentage).DivDecimal(pCount);
    } else {
      const double factor = percentage.ToFloat64() / pCount.ToFloat64();
      if (factor != 1.0) d = d.MultFloat(factor);
      T += d;
    }
    if (storeCounted(ds, store, j, T, t0, chipStart)) changed = true;
    ds.Splits[j].IsPredicted = true;
    ds.Splits[j].IsFromBackup = false;
    res[j].Time = T;
    res[j].Confirmed = true;
  }
  return changed;
}

}  // namespace omnix::splits::calculatorv2
