// The aggregates over several named results (TTFirst ... TText).
#include "omnixserver/pkg/events/engine/fields/functions/list_aggregates.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_range_frame.h"
#include "omnixserver/pkg/events/engine/results/results.h"

namespace omnix::functions {

namespace {

// Which time of the parameters a function looks at.
enum class Choice {
  kFirst,  // the first parameter with a time, in written order
  kLast,   // the same from the last parameter backwards
  kMax,    // the largest exact time; ties keep the earlier parameter
  kMin,    // the smallest exact time; ties keep the earlier parameter
  kTotal,  // every time found
  kText,   // the first parameter only (TText)
};

// What a participant receives.
enum class Out {
  kTime,   // the chosen time, exact or rounded
  kID,     // the result ID the chosen parameter names
  kIndex,  // the chosen parameter's position, from 1
  kName,   // the name of the chosen result
  kText,   // the chosen time, formatted
  kSum,    // the sum of the times found (0 without any)
  kAvg,    // their average, truncated
  kCount,  // their number
};

// A participant's chosen time and where it came from.
struct Chosen {
  int64_t id = 0;    // the result ID
  size_t param = 0;  // the parameter's index, from 0
  times::Time time;  // the participant's time there
};

class FuncResultList final : public NamedFunction {
 public:
  FuncResultList(std::string_view name, const Services& s, Choice choice, Out out, bool rounded)
      : NamedFunction(name), results_(s.Results), choice_(choice), out_(out), rounded_(rounded) {}

  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    if (results_ == nullptr || d.AlreadyHasAllResults) return;
    const size_t count =
        choice_ == Choice::kText ? std::min<size_t>(params.size(), 1) : params.size();
    for (size_t k = 0; k < count; ++k) {
      const variant::RList possible = params[k] ? params[k]->PossibleValues(0) : variant::RList();
      if (possible.IsAbsent()) {
        // This parameter can name any result.
        add(d, results_->EntityIDsAllResults());
        d.AlreadyHasAllResults = true;
        return;
      }
      const variant::IntList ids = possible.ToInt();
      add(d, results_->EntityIDs(std::vector<int64_t>(ids.begin(), ids.end())));
    }
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return withoutParams(n);
    const std::vector<variant::RList> vals = params.EvalParams(pids, env);
    std::vector<std::vector<int64_t>> ids;
    ids.reserve(vals.size());
    for (const variant::RList& v : vals) {
      const variant::IntList l = v.ToInt();
      ids.emplace_back(l.begin(), l.end());
    }
    if (choice_ == Choice::kTotal) return totals(pids, ids, env);
    std::vector<std::optional<Chosen>> chosen;
    if (choice_ == Choice::kMax || choice_ == Choice::kMin) {
      chosen = pick(pids, ids, env);
    } else {
      chosen = inOrder(pids, ids, env);
    }
    return answer(chosen);
  }

 private:
  static void add(dependency::Dependency& d, const engine::Results::EntityIDList& e) {
    d.AddEntities(e.ids);
    if (e.interRecord) d.InterRecordDependency = true;
  }

  bool formatted() const { return out_ == Out::kText; }

  variant::RList withoutParams(size_t n) const {
    const bool texts =
        out_ == Out::kText ||
        (out_ == Out::kName && (choice_ == Choice::kFirst || choice_ == Choice::kLast));
    if (texts) return variant::NewStringList(n);
    return variant::NewVariantList(n);
  }

  // The parameters one at a time, in order (backwards for kLast; only the
  // first for kText), until every participant has a time.
  std::vector<std::optional<Chosen>> inOrder(const gen::PartIDList& pids,
                                             const std::vector<std::vector<int64_t>>& ids,
                                             gen::GetValueEnv* env) const {
    const size_t n = pids.size();
    std::vector<std::optional<Chosen>> out(n);
    if (results_ == nullptr) return out;
    const size_t count = choice_ == Choice::kText ? 1 : ids.size();
    size_t open = n;
    for (size_t step = 0; step < count && open > 0; ++step) {
      const size_t k = choice_ == Choice::kLast ? ids.size() - 1 - step : step;
      const calculator::TimeList t = results_->GetTimes(pids, ids[k], formatted(), env);
      for (size_t i = 0; i < n && i < t.size(); ++i) {
        if (out[i] || !t[i]) continue;
        out[i] = Chosen{ids[k][i], k, *t[i]};
        --open;
      }
    }
    return out;
  }

  // All parameters at once; the strictly largest (smallest) exact time wins.
  std::vector<std::optional<Chosen>> pick(const gen::PartIDList& pids,
                                          const std::vector<std::vector<int64_t>>& ids,
                                          gen::GetValueEnv* env) const {
    const size_t n = pids.size();
    std::vector<std::optional<Chosen>> out(n);
    if (results_ == nullptr) return out;
    const std::vector<calculator::TimeList> t = results_->GetTimesExt2(pids, ids, formatted(), env);
    const bool max = choice_ == Choice::kMax;
    for (size_t k = 0; k < t.size(); ++k) {
      for (size_t i = 0; i < n && i < t[k].size(); ++i) {
        const std::optional<times::Time>& time = t[k][i];
        if (!time) continue;
        if (out[i]) {
          const decimal::Decimal best = out[i]->time.DecimalTime;
          if (max ? !(time->DecimalTime > best) : !(time->DecimalTime < best)) continue;
        }
        out[i] = Chosen{ids[k][i], k, *time};
      }
    }
    return out;
  }

  decimal::Decimal value(const times::Time& t) const {
    return rounded_ ? t.RoundedTime : t.DecimalTime;
  }

  variant::RList totals(const gen::PartIDList& pids, const std::vector<std::vector<int64_t>>& ids,
                        gen::GetValueEnv* env) const {
    const size_t n = pids.size();
    std::vector<decimal::Decimal> sum(n);
    std::vector<int64_t> count(n, 0);
    if (results_ != nullptr) {
      // A result named twice counts twice.
      for (const calculator::TimeList& t : results_->GetTimesExt2(pids, ids, false, env)) {
        for (size_t i = 0; i < n && i < t.size(); ++i) {
          if (!t[i]) continue;
          sum[i] += value(*t[i]);
          ++count[i];
        }
      }
    }
    switch (out_) {
      case Out::kSum:
        return variant::DecimalList(std::move(sum));
      case Out::kCount:
        return variant::IntList(std::move(count));
      default:
        break;
    }
    variant::VariantList avg(n);
    for (size_t i = 0; i < n; ++i) {
      // Integer division of the ten-thousandths truncates toward zero.
      if (count[i] > 0) avg[i] = variant::RDecimal(decimal::Decimal(sum[i].raw / count[i]));
    }
    return avg;
  }

  variant::RList answer(const std::vector<std::optional<Chosen>>& chosen) const {
    const size_t n = chosen.size();
    switch (out_) {
      case Out::kText: {
        variant::StringList texts(n);
        for (size_t i = 0; i < n; ++i) {
          if (chosen[i]) texts[i] = chosen[i]->time.TimeText;
        }
        return texts;
      }
      case Out::kName: {
        // One lookup for every participant; -1 (nothing chosen) has no name,
        // and a failed lookup leaves the names empty.
        variant::IntList ids(n);
        for (size_t i = 0; i < n; ++i) ids[i] = chosen[i] ? chosen[i]->id : -1;
        return resultrange::ResultNames(results_, ids);
      }
      default:
        break;
    }
    variant::VariantList out(n);
    for (size_t i = 0; i < n; ++i) {
      if (!chosen[i]) continue;
      switch (out_) {
        case Out::kID:
          out[i] = variant::RInt(chosen[i]->id);
          break;
        case Out::kIndex:
          out[i] = variant::RInt(static_cast<int64_t>(chosen[i]->param) + 1);
          break;
        default:
          out[i] = variant::RDecimal(value(chosen[i]->time));
          break;
      }
    }
    return out;
  }

  engine::Results* results_;  // the event's results; may be null
  Choice choice_;             // which time is looked at
  Out out_;                   // what a participant receives
  bool rounded_;              // rounded instead of exact times
};

FunctionPtr make(std::string_view name, const Services& s, Choice c, Out o, bool rounded = false) {
  return std::make_shared<FuncResultList>(name, s, c, o, rounded);
}

}  // namespace

FunctionPtr NewFuncTTFirst(const Services& s) {
  return make("TTFirst", s, Choice::kFirst, Out::kTime);
}
FunctionPtr NewFuncTTFirstID(const Services& s) {
  return make("TTFirstID", s, Choice::kFirst, Out::kID);
}
FunctionPtr NewFuncTTFirstIndex(const Services& s) {
  return make("TTFirstIndex", s, Choice::kFirst, Out::kIndex);
}
FunctionPtr NewFuncTTFirstName(const Services& s) {
  return make("TTFirstName", s, Choice::kFirst, Out::kName);
}
FunctionPtr NewFuncTTFirstText(const Services& s) {
  return make("TTFirstText", s, Choice::kFirst, Out::kText);
}
FunctionPtr NewFuncTTLast(const Services& s) {
  return make("TTLast", s, Choice::kLast, Out::kTime);
}
FunctionPtr NewFuncTTLastID(const Services& s) {
  return make("TTLastID", s, Choice::kLast, Out::kID);
}
FunctionPtr NewFuncTTLastIndex(const Services& s) {
  return make("TTLastIndex", s, Choice::kLast, Out::kIndex);
}
FunctionPtr NewFuncTTLastName(const Services& s) {
  return make("TTLastName", s, Choice::kLast, Out::kName);
}
FunctionPtr NewFuncTTLastText(const Services& s) {
  return make("TTLastText", s, Choice::kLast, Out::kText);
}
FunctionPtr NewFuncTTMax(const Services& s) { return make("TTMax", s, Choice::kMax, Out::kTime); }
FunctionPtr NewFuncTTMaxID(const Services& s) { return make("TTMaxID", s, Choice::kMax, Out::kID); }
FunctionPtr NewFuncTTMaxIndex(const Services& s) {
  return make("TTMaxIndex", s, Choice::kMax, Out::kIndex);
}
FunctionPtr NewFuncTTMaxName(const Services& s) {
  return make("TTMaxName", s, Choice::kMax, Out::kName);
}
FunctionPtr NewFuncTTMaxText(const Services& s) {
  return make("TTMaxText", s, Choice::kMax, Out::kText);
}
FunctionPtr NewFuncTTMin(const Services& s) { return make("TTMin", s, Choice::kMin, Out::kTime); }
FunctionPtr NewFuncTTMinID(const Services& s) { return make("TTMinID", s, Choice::kMin, Out::kID); }
FunctionPtr NewFuncTTMinIndex(const Services& s) {
  return make("TTMinIndex", s, Choice::kMin, Out::kIndex);
}
FunctionPtr NewFuncTTMinName(const Services& s) {
  return make("TTMinName", s, Choice::kMin, Out::kName);
}
FunctionPtr NewFuncTTMinText(const Services& s) {
  return make("TTMinText", s, Choice::kMin, Out::kText);
}
FunctionPtr NewFuncTTRAvg(const Services& s) {
  return make("TTRAvg", s, Choice::kTotal, Out::kAvg, true);
}
FunctionPtr NewFuncTTRFirst(const Services& s) {
  return make("TTRFirst", s, Choice::kFirst, Out::kTime, true);
}
FunctionPtr NewFuncTTRLast(const Services& s) {
  return make("TTRLast", s, Choice::kLast, Out::kTime, true);
}
FunctionPtr NewFuncTTRMax(const Services& s) {
  return make("TTRMax", s, Choice::kMax, Out::kTime, true);
}
FunctionPtr NewFuncTTRMin(const Services& s) {
  return make("TTRMin", s, Choice::kMin, Out::kTime, true);
}
FunctionPtr NewFuncTTRSum(const Services& s) {
  return make("TTRSum", s, Choice::kTotal, Out::kSum, true);
}
FunctionPtr NewFuncTTSum(const Services& s) { return make("TTSum", s, Choice::kTotal, Out::kSum); }
FunctionPtr NewFuncTTAvg(const Services& s) { return make("TTAvg", s, Choice::kTotal, Out::kAvg); }
FunctionPtr NewFuncTTCount(const Services& s) {
  return make("TTCount", s, Choice::kTotal, Out::kCount);
}
FunctionPtr NewFuncTText(const Services& s) { return make("TText", s, Choice::kText, Out::kText); }

}  // namespace omnix::functions
