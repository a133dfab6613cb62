// The numeric result-range functions (TSum ... DMaxMin).
#include "omnixserver/pkg/events/engine/fields/functions/result_range.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_range_frame.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/results/results.h"

namespace omnix::functions {

namespace {

using resultrange::Candidate;
using resultrange::Form;
using resultrange::PickKind;
using resultrange::Shape;

// What a numeric range function makes of the row's times.
enum class Op {
  kSum,      // the sum; 0 when the range holds a result but no time
  kAvg,      // the average, truncated
  kCount,    // the number of times
  kCountIf,  // the number of times within the bounds
  kPick,     // the time of the picked result
};

class FuncRange final : public NamedFunction {
 public:
  FuncRange(std::string_view name, const Services& s, Op op, PickKind pick, bool rounded)
      : NamedFunction(name),
        results_(s.Results),
        fields_(s.Fields),
        op_(op),
        pick_(pick),
        rounded_(rounded) {}

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    if (pick_ == PickKind::kMaxBelow) {
      addMaxBelowDependency(d, params);
      return;
    }
    resultrange::AddRangeDependency(results_, d, params, 2);
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    const Form form = resultrange::FormOf(shape(), params.GetParams().size());
    if (form == Form::kEmpty) return variant::NewVariantList(n);
    const std::vector<variant::RList> vals = params.EvalParams(pids, env);
    if (op_ == Op::kPick) {
      const resultrange::Picks picks =
          resultrange::PickRows(results_, pids, vals, form, pick_, false, env);
      variant::VariantList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (picks[i]) out[i] = variant::RDecimal(value(picks[i]->time));
      }
      return out;
    }
    return aggregate(pids, vals, form, env);
  }

 private:
  Shape shape() const {
    if (op_ == Op::kCountIf) return Shape::kBounds4;
    if (op_ != Op::kPick) return Shape::kRange;
    switch (pick_) {
      case PickKind::kFirst:
      case PickKind::kLast:
        return Shape::kFirstLast;
      case PickKind::kMinIf:
      case PickKind::kMaxIf:
        return Shape::kBounds4;
      case PickKind::kMaxBelow:
        return Shape::kBounds3;
      case PickKind::kMin:
      case PickKind::kMax:
        break;
    }
    return Shape::kRange;
  }

  decimal::Decimal value(const times::Time& t) const {
    return rounded_ ? t.RoundedTime : t.DecimalTime;
  }

  // Sum, average and counts over the row's times (the window's in the
  // best-n form, those within the bounds for TCountIf).
  variant::RList aggregate(const gen::PartIDList& pids, const std::vector<variant::RList>& vals,
                           Form form, gen::GetValueEnv* env) const {
    const size_t n = pids.size();
    const resultrange::Range r = resultrange::Resolve(results_, vals[0], vals[1], n);
    const resultrange::Times t = resultrange::ReadAll(results_, pids, r, false, env);
    resultrange::Best best;
    if (form == Form::kBest) best = resultrange::BestParams(vals, n);
    variant::DecimalList lower, upper;
    if (op_ == Op::kCountIf) {
      lower = vals[2].ToDecimal();
      upper = vals[3].ToDecimal();
    }
    variant::IntList counts(n);
    variant::VariantList out(n);
    for (size_t i = 0; i < n; ++i) {
      std::vector<Candidate> c = resultrange::Gather(r, t, i);
      if (form == Form::kBest)
        c = resultrange::Window(std::move(c), best.from[i], best.to[i], best.desc[i]);
      int64_t count = 0;
      decimal::Decimal sum;
      for (const Candidate& x : c) {
        if (op_ == Op::kCountIf &&
            (x.time->DecimalTime < lower[i] || upper[i] < x.time->DecimalTime)) {
          continue;
        }
        ++count;
        sum += value(*x.time);
      }
      switch (op_) {
        case Op::kCount:
        case Op::kCountIf:
          counts[i] = count;
          break;
        case Op::kSum:
          // Empty only where no result of the event lies in the row's range.
          if (anyInRange(r, i)) out[i] = variant::RDecimal(sum);
          break;
        case Op::kAvg:
          // Integer division of the ten-thousandths truncates toward zero.
          if (count > 0) out[i] = variant::RDecimal(decimal::Decimal(sum.raw / count));
          break;
        case Op::kPick:
          break;
      }
    }
    if (op_ == Op::kCount || op_ == Op::kCountIf) return counts;
    return out;
  }

  static bool anyInRange(const resultrange::Range& r, size_t row) {
    for (int64_t id : r.ids) {
      if (r.Has(row, id)) return true;
    }
    return false;
  }

  // DMaxMin leaves its dependencies to the exact-time fields of the results
  // it can read ("DecimalTime" and the ID). Only results that exist are
  // asked for: a range up to the largest integer costs what the event's
  // results cost. Where no field kind knows the name, the result's
  // calculator itself is registered, which is what that field would add.
  void addMaxBelowDependency(dependency::Dependency& d,
                             std::span<const fields::FieldPtr> params) const {
    if (results_ == nullptr || params.size() < 3 || d.AlreadyHasAllResults) return;
    const resultrange::ConstRange c = resultrange::PossibleRange(params);
    if (!c.ok) {
      resultrange::AddAllResults(results_, d);
      return;
    }
    if (fields_ == nullptr) return;
    for (int64_t id : resultrange::ExistingIDs(results_, c.lo, c.hi)) {
      const fields::FieldPtr f = fields_->GetField("DecimalTime" + std::to_string(id), nullptr);
      const fields::FieldPtr self = f ? f->Self(nullptr) : nullptr;
      if (self && dynamic_cast<const unknownfields::Field*>(self.get()) == nullptr) {
        f->AddDependency(d);
        continue;
      }
      const engine::Results::EntityIDList e = results_->EntityIDs({id});
      d.AddEntities(e.ids);
      if (e.interRecord) d.InterRecordDependency = true;
    }
  }

  engine::Results* results_;  // the event's results; may be null
  fields::Fields* fields_;    // resolves the time fields of DMaxMin
  Op op_;                     // what is made of the times
  PickKind pick_;             // what kPick picks
  bool rounded_;              // answers rounded times
};

FunctionPtr make(std::string_view name, const Services& s, Op op, PickKind pick = PickKind::kMin,
                 bool rounded = false) {
  return std::make_shared<FuncRange>(name, s, op, pick, rounded);
}

}  // namespace

FunctionPtr NewFuncTSum(const Services& s) { return make("TSum", s, Op::kSum); }
FunctionPtr NewFuncTAvg(const Services& s) { return make("TAvg", s, Op::kAvg); }
FunctionPtr NewFuncTCount(const Services& s) { return make("TCount", s, Op::kCount); }
FunctionPtr NewFuncTCountIf(const Services& s) { return make("TCountIf", s, Op::kCountIf); }
FunctionPtr NewFuncTFirst(const Services& s) {
  return make("TFirst", s, Op::kPick, PickKind::kFirst);
}
FunctionPtr NewFuncTLast(const Services& s) { return make("TLast", s, Op::kPick, PickKind::kLast); }
FunctionPtr NewFuncTMax(const Services& s) { return make("TMax", s, Op::kPick, PickKind::kMax); }
FunctionPtr NewFuncTMaxIf(const Services& s) {
  return make("TMaxIf", s, Op::kPick, PickKind::kMaxIf);
}
FunctionPtr NewFuncTMin(const Services& s) { return make("TMin", s, Op::kPick, PickKind::kMin); }
FunctionPtr NewFuncTMinIf(const Services& s) {
  return make("TMinIf", s, Op::kPick, PickKind::kMinIf);
}
FunctionPtr NewFuncTRSum(const Services& s) {
  return make("TRSum", s, Op::kSum, PickKind::kMin, true);
}
FunctionPtr NewFuncTRAvg(const Services& s) {
  return make("TRAvg", s, Op::kAvg, PickKind::kMin, true);
}
FunctionPtr NewFuncTRFirst(const Services& s) {
  return make("TRFirst", s, Op::kPick, PickKind::kFirst, true);
}
FunctionPtr NewFuncTRLast(const Services& s) {
  return make("TRLast", s, Op::kPick, PickKind::kLast, true);
}
FunctionPtr NewFuncTRMax(const Services& s) {
  return make("TRMax", s, Op::kPick, PickKind::kMax, true);
}
FunctionPtr NewFuncTRMin(const Services& s) {
  return make("TRMin", s, Op::kPick, PickKind::kMin, true);
}
FunctionPtr NewFuncTMaxMin(const Services& s) {
  return make("DMaxMin", s, Op::kPick, PickKind::kMaxBelow);
}

}  // namespace omnix::functions
