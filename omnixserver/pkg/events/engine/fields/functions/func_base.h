// What the built-in functions of the general families share: the name and
// kind, no dependencies of their own, one object for every event when they
// need no services, and the evaluation of one parameter for a part of the
// participants.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"

namespace omnix::functions {

// A function written as a call, which adds no dependencies of its own: the
// calling node adds those of the parameters.
class NamedFunction : public Function {
 public:
  explicit NamedFunction(std::string_view name) : name_(name) {}
  void AddDependency(dependency::Dependency&, std::span<const fields::FieldPtr>) const override {}
  std::string_view GetName() const override { return name_; }
  FuncType GetType() const override { return kFuncTypeFunction; }

 private:
  std::string_view name_;  // a literal of static storage
};

// The one object of a function that holds no services: it serves every
// event's registry.
template <class F>
FunctionPtr SharedFunction() {
  static const FunctionPtr shared = std::make_shared<F>();
  return shared;
}

// The parameter's values for pids; empty values for a missing parameter.
inline variant::RList EvalField(const fields::FieldPtr& p, const gen::PartIDList& pids,
                                gen::GetValueEnv* env) {
  if (!p) return variant::NewVariantList(pids.size());
  return p->GetValueMulti(pids, env);
}

}  // namespace omnix::functions
