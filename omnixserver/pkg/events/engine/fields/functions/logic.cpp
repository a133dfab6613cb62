// The truth operators AND, OR and XOR.
//
// AND and OR evaluate their first operand for everybody and their second
// only for the participants it can still change, one after the other on the
// calling thread: a costly right-hand side such as a result or ranking is
// thus not computed for participants that the left-hand side already
// decided.
#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

namespace {

constexpr OperatorBase::Props kAND{"AND", 7, true, true, false, true};
constexpr OperatorBase::Props kXOR{"XOR", 8, true, true, false, true};
constexpr OperatorBase::Props kOR{"OR", 9, true, true, false, true};

// AND (decided = false) and OR (decided = true): the second operand is
// evaluated for the participants whose first value is not yet `decided`.
variant::RList shortCircuit(const gen::PartIDList& pids, const FuncParams& params,
                            gen::GetValueEnv* env, bool decided) {
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() != 2) return variant::BoolList(pids.size());
  variant::BoolList out = p[0]->GetValueMulti(pids, env).ToBool();
  gen::PartIDList rest;
  rest.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != decided) rest.push_back(pids[i]);
  }
  if (rest.empty()) return out;
  const variant::BoolList second = p[1]->GetValueMulti(rest, env).ToBool();
  size_t k = 0;
  for (size_t i = 0; i < out.size() && k < second.size(); ++i) {
    if (out[i] != decided) out[i] = second[k++];
  }
  return out;
}

// The truth of a literal: empty counts as false.
bool literalTruth(const valuefields::Field& l) { return !l.Value.IsEmpty() && l.Value.toBool(); }

// AND (absorbing = false) and OR (absorbing = true) folded: a literal that
// decides alone gives that literal; one literal that does not leaves the
// other operand; otherwise nothing is folded (so 1 AND 1 stays an expression).
fields::Simplified simplifyShortCircuit(std::span<const fields::FieldPtr> params, bool absorbing) {
  if (params.size() != 2) return {};
  const valuefields::Field* a = valuefields::AsLiteral(params[0]);
  const valuefields::Field* b = valuefields::AsLiteral(params[1]);
  if ((a && literalTruth(*a) == absorbing) || (b && literalTruth(*b) == absorbing)) {
    return {valuefields::NewField(variant::RBool(absorbing)), true};
  }
  if (a && !b) return {params[1], true};
  if (b && !a) return {params[0], true};
  return {};
}

}  // namespace

FuncAND::FuncAND() : OperatorBase(kAND) {}
FuncOR::FuncOR() : OperatorBase(kOR) {}
FuncXOR::FuncXOR() : OperatorBase(kXOR) {}

variant::RList FuncAND::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                      gen::GetValueEnv* env) const {
  return shortCircuit(pids, params, env, false);
}

variant::RList FuncOR::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                     gen::GetValueEnv* env) const {
  return shortCircuit(pids, params, env, true);
}

fields::Simplified FuncAND::Simplify(std::span<const fields::FieldPtr> params,
                                     fields::GetFieldEnv*) const {
  return simplifyShortCircuit(params, false);
}

fields::Simplified FuncOR::Simplify(std::span<const fields::FieldPtr> params,
                                    fields::GetFieldEnv*) const {
  return simplifyShortCircuit(params, true);
}

variant::RList FuncXOR::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                      gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::BoolList out(n);
  if (params.GetParams().size() != 2) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::BoolList a = v[0].ToBool();
  const variant::BoolList b = v[1].ToBool();
  for (size_t i = 0; i < n && i < a.size() && i < b.size(); ++i) out[i] = a[i] != b[i];
  return out;
}

fields::Simplified FuncXOR::Simplify(std::span<const fields::FieldPtr> params,
                                     fields::GetFieldEnv*) const {
  if (params.size() != 2 || !AllLiterals(params)) return {};
  return fold(params);
}

}  // namespace omnix::functions
