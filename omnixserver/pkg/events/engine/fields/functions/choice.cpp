#include "omnixserver/pkg/events/engine/fields/functions/choice.h"

#include <memory>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

FunctionPtr NewFuncIf(const Services&) {
  // Stateless: one object serves every event.
  static const FunctionPtr shared = std::make_shared<FuncIf>();
  return shared;
}

variant::RList FuncIf::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                     gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::VariantList out(n);
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2) return out;
  const variant::BoolList cond = p[0]->GetValueMulti(pids, env).ToBool();
  gen::PartIDList yes, no;
  for (size_t i = 0; i < n && i < cond.size(); ++i) (cond[i] ? yes : no).push_back(pids[i]);
  variant::RList thenValues, elseValues;
  if (!yes.empty()) thenValues = p[1]->GetValueMulti(yes, env);
  if (!no.empty() && p.size() >= 3) elseValues = p[2]->GetValueMulti(no, env);
  int64_t k = 0, m = 0;
  for (size_t i = 0; i < n && i < cond.size(); ++i) {
    if (cond[i]) {
      if (k < thenValues.Len()) out[i] = thenValues.Item(k);
      ++k;
    } else {
      if (m < elseValues.Len()) out[i] = elseValues.Item(m);
      ++m;
    }
  }
  return out;
}

fields::Simplified FuncIf::Simplify(std::span<const fields::FieldPtr> params,
                                    fields::GetFieldEnv*) const {
  if (params.size() < 2) return {};
  const valuefields::Field* cond = valuefields::AsLiteral(params[0]);
  if (cond == nullptr) return {};
  if (!cond->Value.IsEmpty() && cond->Value.toBool()) return {params[1], true};
  if (params.size() >= 3) return {params[2], true};
  return {};
}

variant::RList FuncIf::PossibleValues(const FuncParams& params) const {
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 3) return {};
  const variant::RList a = p[1]->PossibleValues(0);
  const variant::RList b = p[2]->PossibleValues(0);
  if (a.IsAbsent() || b.IsAbsent()) return {};
  std::vector<variant::Variant> out;
  for (int64_t i = 0; i < a.Len(); ++i) out.push_back(a.Item(i));
  for (int64_t i = 0; i < b.Len(); ++i) out.push_back(b.Item(i));
  return variant::VariantList(std::move(out));
}

}  // namespace omnix::functions
