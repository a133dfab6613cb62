// The fallback of the handler chain.
//
// UnknownFields stands last in the registry's chain and accepts every text.
// Its field reads the parameter of that name (without regard to case) from
// the parameters of the user-defined function being evaluated; outside one,
// and for a name that is no parameter, it gives 0 for every participant.
// When a user-defined function is inlined with fixed arguments, Simplify
// replaces the parameter by a literal of its value.
#pragma once

#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::unknownfields {

class Field final : public fields::Field {
 public:
  explicit Field(std::string name) : Name(std::move(name)) {}

  // The name exactly as the registry handed it over (trimmed, one pair of
  // enclosing brackets removed, case kept).
  const std::string Name;

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(Name); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return fields::FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  bool HasFunction(std::span<const std::string>, fields::GetFieldEnv*) const override {
    return false;
  }
  fields::PositionX HasPositionX(fields::GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  fields::FieldPtr Self(fields::GetFieldEnv*) const override { return shared_from_this(); }
  fields::FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  fields::Simplified Simplify(const fields::FixedValues* fixed,
                              fields::GetFieldEnv* env) const override;
  std::string ToString(bool, int) const override { return Name; }
};

// Accepts every text; ignores the mode and the parse context.
class UnknownFields final : public fields::Handler {
 public:
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
};

}  // namespace omnix::unknownfields
