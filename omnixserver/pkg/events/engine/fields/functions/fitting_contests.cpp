#include "omnixserver/pkg/events/engine/fields/functions/fitting_contests.h"

#include <string>
#include <vector>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/participant_aggregates.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/splits/splits.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::functions {

namespace {

using decimal::Decimal;

// A contest's start window at its start timing point.
struct interval {
  int64_t contestID = 0;  // the contest
  std::string tpName;     // the start timing point
  Decimal q10;            // opening of the window
  Decimal q90;            // closing of the window (not included)
};

// The window is widened by a quarter of the 10 to 90 % spread, at least 30
// seconds, and stays open at least 120 seconds after the 90 % mark.
constexpr Decimal kMinMargin{300000};
constexpr Decimal kMinTail{1200000};

class FuncFittingContests final : public NamedFunction {
 public:
  explicit FuncFittingContests(const Services& s)
      : NamedFunction("fittingContests"),
        contests_(s.Contests),
        results_(s.Results),
        timingPoints_(s.TimingPoints),
        splits_(s.Splits),
        rawData_(s.RawData),
        dQuantile_(std::dynamic_pointer_cast<const FuncDQuantile>(s.DQuantile)),
        fields_(s.Fields) {}

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams&,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (fields_ == nullptr) return out;
    auto field = [&](const char* name) {
      const fields::FieldPtr f = fields_->GetField(name, nullptr);
      return (f ? f->GetValueMulti(pids, env) : variant::NewVariantList(n)).ToInt();
    };
    const variant::IntList contest = field("Contest");
    const variant::IntList startResult = field("Contest.StartResult");
    std::vector<interval> windows;
    bool windowsBuilt = false;
    for (size_t i = 0; i < n; ++i) {
      if (startResult[i] == 0) {
        out[i] = std::to_string(contest[i]);
        continue;
      }
      if (!windowsBuilt) {
        windows = getIntervals(env);
        windowsBuilt = true;
      }
      std::string fits;
      for (const interval& w : windows) {
        if (rawData_ == nullptr) break;
        auto store = rawData_->GetRawDataStore(w.tpName, env);
        if (!store) continue;
        bool fit = store->Min(pids[i], w.q10, w.q90, Decimal(), 0).found;
        if (!fit && w.contestID == contest[i]) {
          fit = !store->Min(pids[i], Decimal(), times::kNoTime, Decimal(), 0).found;
        }
        if (!fit) continue;
        if (!fits.empty()) fits += ';';
        fits += std::to_string(w.contestID);
      }
      out[i] = std::move(fits);
    }
    return out;
  }

 private:
  std::vector<interval> getIntervals(gen::GetValueEnv* env) const {
    std::vector<interval> out;
    if (contests_ == nullptr) return out;
    auto [all, err] = contests_->Get();
    if (err) {
      log::Warn().Err(err, "error getting contests in getIntervals");
      return out;
    }
    for (const contests::ContestPtr& c : all) {
      if (!c || c->StartResult() == 0) continue;
      std::string fieldName;
      std::string tp;
      if (c->StartResult() > 0) {
        fieldName = "T" + std::to_string(c->StartResult());
        if (results_ != nullptr) {
          auto [r, rerr] = results_->GetByID(c->StartResult());
          if (!rerr && r) {
            tp = r->Location;
            if (timingPoints_ != nullptr && timingPoints_->SubtractT0(tp)) fieldName += "+T0";
          }
        }
      } else {
        if (splits_ == nullptr) break;
        auto [s, serr] = splits_->GetFirstContestSplit(c->ID());
        if (serr) {
          log::Warn().Err(serr, "error getting first contest split in getIntervals");
          break;
        }
        if (s) {
          tp = s->TimingPoint;
          fieldName = "[" + s->Name + ".TOD.Decimal]";
        }
      }
      const std::string filter =
          fieldName + ">0 AND [Status]=0 AND [Contest]=" + std::to_string(c->ID());
      auto quantile = [&](int64_t q) {
        if (!dQuantile_ || fieldName.empty()) return Decimal();
        const variant::Variant v = dQuantile_->dQuantile(fieldName, filter, q, 0, env);
        return v.IsEmpty() ? Decimal() : variant::ToDecimal(v);
      };
      const Decimal q10 = quantile(10);
      const Decimal q90 = quantile(90);
      Decimal m((q90 - q10).raw / 4);
      if (m < kMinMargin) m = kMinMargin;
      const Decimal from = q10 - m;
      const Decimal tail = q90 - from > kMinTail ? q90 - from : kMinTail;
      out.push_back(interval{c->ID(), tp, from, q90 + tail});
    }
    return out;
  }

  engine::Contests* contests_;
  engine::Results* results_;
  engine::TimingPoints* timingPoints_;
  engine::Splits* splits_;
  rawdata::RawData* rawData_;
  std::shared_ptr<const FuncDQuantile> dQuantile_;
  fields::Fields* fields_;
};

}  // namespace

FunctionPtr NewFuncFittingContests(const Services& s) {
  return std::make_shared<FuncFittingContests>(s);
}

}  // namespace omnix::functions
