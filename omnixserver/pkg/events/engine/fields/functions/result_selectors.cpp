// The result-range selectors (TFirstID ... TMinIfID): the result that a
// range function would pick, as its ID, its definition's name or the
// formatted time.
#include <memory>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_range.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_range_frame.h"
#include "omnixserver/pkg/events/engine/results/results.h"

namespace omnix::functions {

namespace {

using resultrange::Form;
using resultrange::PickKind;
using resultrange::Shape;

// What a row receives of the picked result.
enum class Out {
  kID,    // the result ID as an integer
  kName,  // the name of the result's stored definition
  kText,  // the row's time in it, formatted
};

class FuncSelector final : public NamedFunction {
 public:
  FuncSelector(std::string_view name, const Services& s, PickKind pick, Out out)
      : NamedFunction(name), results_(s.Results), pick_(pick), out_(out) {}

  // The bounded selectors register with two parameters too, although they
  // answer only with four.
  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override {
    resultrange::AddRangeDependency(results_, d, params, 2);
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    const Form form = resultrange::FormOf(shape(), params.GetParams().size());
    if (form == Form::kEmpty) return empty(n);
    const std::vector<variant::RList> vals = params.EvalParams(pids, env);
    const resultrange::Picks picks =
        resultrange::PickRows(results_, pids, vals, form, pick_, out_ == Out::kText, env);
    switch (out_) {
      case Out::kID: {
        variant::VariantList ids(n);
        for (size_t i = 0; i < n; ++i) {
          if (picks[i]) ids[i] = variant::RInt(picks[i]->id);
        }
        return ids;
      }
      case Out::kText: {
        variant::StringList texts(n);
        for (size_t i = 0; i < n; ++i) {
          if (picks[i]) texts[i] = picks[i]->time.TimeText;
        }
        return texts;
      }
      case Out::kName:
        break;
    }
    return names(picks);
  }

 private:
  Shape shape() const {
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

  // The list of a call with too few parameters: texts for the first and
  // last names and for the time texts, empty values for the rest.
  variant::RList empty(size_t n) const {
    const bool texts =
        out_ == Out::kText ||
        (out_ == Out::kName && (pick_ == PickKind::kFirst || pick_ == PickKind::kLast));
    if (texts) return variant::NewStringList(n);
    return variant::NewVariantList(n);
  }

  // All names in one lookup; a row without a pick asks for -1, which has
  // no name. A failed lookup leaves every name empty.
  variant::RList names(const resultrange::Picks& picks) const {
    const size_t n = picks.size();
    variant::IntList ids(n);
    for (size_t i = 0; i < n; ++i) ids[i] = picks[i] ? picks[i]->id : -1;
    return resultrange::ResultNames(results_, ids);
  }

  engine::Results* results_;  // the event's results; may be null
  PickKind pick_;             // which result a row gets
  Out out_;                   // what the row receives of it
};

FunctionPtr make(std::string_view name, const Services& s, PickKind pick, Out out) {
  return std::make_shared<FuncSelector>(name, s, pick, out);
}

}  // namespace

FunctionPtr NewFuncTFirstID(const Services& s) {
  return make("TFirstID", s, PickKind::kFirst, Out::kID);
}
FunctionPtr NewFuncTFirstName(const Services& s) {
  return make("TFirstName", s, PickKind::kFirst, Out::kName);
}
FunctionPtr NewFuncTFirstText(const Services& s) {
  return make("TFirstText", s, PickKind::kFirst, Out::kText);
}
FunctionPtr NewFuncTLastID(const Services& s) {
  return make("TLastID", s, PickKind::kLast, Out::kID);
}
FunctionPtr NewFuncTLastName(const Services& s) {
  return make("TLastName", s, PickKind::kLast, Out::kName);
}
FunctionPtr NewFuncTLastText(const Services& s) {
  return make("TLastText", s, PickKind::kLast, Out::kText);
}
FunctionPtr NewFuncTMaxID(const Services& s) { return make("TMaxID", s, PickKind::kMax, Out::kID); }
FunctionPtr NewFuncTMaxName(const Services& s) {
  return make("TMaxName", s, PickKind::kMax, Out::kName);
}
FunctionPtr NewFuncTMaxText(const Services& s) {
  return make("TMaxText", s, PickKind::kMax, Out::kText);
}
FunctionPtr NewFuncTMinID(const Services& s) { return make("TMinID", s, PickKind::kMin, Out::kID); }
FunctionPtr NewFuncTMinName(const Services& s) {
  return make("TMinName", s, PickKind::kMin, Out::kName);
}
FunctionPtr NewFuncTMinText(const Services& s) {
  return make("TMinText", s, PickKind::kMin, Out::kText);
}
FunctionPtr NewFuncTMaxIfID(const Services& s) {
  return make("TMaxIfID", s, PickKind::kMaxIf, Out::kID);
}
FunctionPtr NewFuncTMinIfID(const Services& s) {
  return make("TMinIfID", s, PickKind::kMinIf, Out::kID);
}

}  // namespace omnix::functions
