// Parameters that are literals, evaluated in place: the view through which
// constant folding runs a function over its literal operands, so that a
// folded value is exactly what evaluation gives.
#pragma once

#include <span>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

class LiteralParams final : public FuncParams {
 public:
  explicit LiteralParams(std::span<const fields::FieldPtr> params)
      : params_(params.begin(), params.end()) {}

  std::vector<variant::RList> EvalParams(const gen::PartIDList& pids,
                                         gen::GetValueEnv* env) const override {
    std::vector<variant::RList> out;
    out.reserve(params_.size());
    for (const fields::FieldPtr& p : params_) out.push_back(p->GetValueMulti(pids, env));
    return out;
  }
  const std::vector<fields::FieldPtr>& GetParams() const override { return params_; }

 private:
  std::vector<fields::FieldPtr> params_;  // the literal fields
};

// Whether every field is a literal.
inline bool AllLiterals(std::span<const fields::FieldPtr> params) {
  for (const fields::FieldPtr& p : params) {
    if (valuefields::AsLiteral(p) == nullptr) return false;
  }
  return true;
}

// The value of one participant's row of f's result for the literal
// operands.
inline variant::Variant EvalLiterals(const Function& f, std::span<const fields::FieldPtr> params) {
  return f.GetValueMulti(gen::PartIDList{0}, LiteralParams(params), nullptr).Item(0);
}

}  // namespace omnix::functions
