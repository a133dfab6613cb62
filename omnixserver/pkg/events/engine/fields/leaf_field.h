// LeafField: the usual answers of a field that stands for one value per
// participant and nothing more.
//
// Such a field calls no functions, makes no position column, has no fixed
// list of values and nothing to simplify; it is its own resolved and sort
// form, filters by evaluating itself (FilterPartIDs) and answers a single
// participant through a one-element evaluation. A field kind derives from it
// and implements what is its own: AddDependency, Copy, GetValueMulti and
// ToString, and whatever else it answers differently.
#pragma once

#include <span>
#include <string>

#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::fields {

class LeafField : public Field {
 public:
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    const variant::RList l = GetValueMulti(gen::PartIDList{pid}, env);
    return l.Len() < 1 ? variant::Variant() : l.Item(0);
  }
  bool HasFunction(std::span<const std::string>, GetFieldEnv*) const override { return false; }
  PositionX HasPositionX(GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  FieldPtr Self(GetFieldEnv*) const override { return shared_from_this(); }
  FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  Simplified Simplify(const FixedValues*, GetFieldEnv*) const override { return {}; }
};

}  // namespace omnix::fields
