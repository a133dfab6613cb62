// Choice functions: a value per participant picked from the parameters.
//
// if(condition; value if true; value if false), also written IIF(...):
// the branches are evaluated only for the participants that take them, so an
// expensive branch costs nothing for the others. A missing third parameter
// gives the empty value where the condition does not hold; parameters after
// the third are never evaluated. A literal condition folds the call to the
// branch it takes.
#pragma once

#include <span>

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

class FuncIf final : public Function, public FuncWithSimplify, public FuncWithPossibleValues {
 public:
  void AddDependency(dependency::Dependency&, std::span<const fields::FieldPtr>) const override {}
  std::string_view GetName() const override { return "if"; }
  FuncType GetType() const override { return kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
  variant::RList PossibleValues(const FuncParams& params) const override;
};

// The "if" object (it needs no services).
FunctionPtr NewFuncIf(const Services& services);

}  // namespace omnix::functions
