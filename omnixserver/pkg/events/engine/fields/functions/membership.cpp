// IN and NIN: a value against a list of values and ranges written as a text
// ("1-3;5", "ABC;DEF"); the rules are those of the range expressions of the
// general helpers.
#include "lib/helpers/general/in_range.h"
#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"

namespace omnix::functions {

namespace {

constexpr OperatorBase::Props kIN{"IN", 6, false, false, false, true};
constexpr OperatorBase::Props kNIN{"NIN", 6, false, false, false, true};

}  // namespace

FuncIN::FuncIN() : OperatorBase(kIN) {}
FuncNIN::FuncNIN() : FuncIN(kNIN, true) {}

variant::RList FuncIN::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                     gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  if (params.GetParams().size() < 2) return variant::BoolList(n);
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  variant::BoolList out = helpers::InRangeVariantMulti(v[0], v[1].ToString());
  if (negate_) {
    for (bool& b : out) b = !b;
  }
  return out;
}

fields::Simplified FuncIN::Simplify(std::span<const fields::FieldPtr> params,
                                    fields::GetFieldEnv*) const {
  // IN ignores operands after the second, so only the first two must be
  // literals; NIN folds exactly two.
  if (negate_ ? params.size() != 2 : params.size() < 2) return {};
  const std::span<const fields::FieldPtr> used = params.first(2);
  if (!AllLiterals(used)) return {};
  return fold(used);
}

}  // namespace omnix::functions
