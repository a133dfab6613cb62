// Literal values of the formula language.
//
// The handler ValueFields recognises the literal forms, in this order:
//
//   (empty text)        the empty text (a text, not the empty value)
//   007, -3, +5         integer (64-bit, leading zeros allowed)
//   1.5, 1,5, 0.12345   decimal with up to 4 places after the point, float beyond
//   TRUE, FALSE         truth values (any letter case)
//   NULL                the empty value (any letter case)
//   "                   a text of one double quote
//   "a ""b"""           a text; doubled double quotes stand for one
//   #2024-05-01#        a date (ISO, up to 10 characters between the signs)
//   #01.05.2024 10:00#  a date-time (up to 25 characters between the signs)
//
// Everything else is declined, and the chain goes on to the next handler.
// Literals are also made directly with NewField by the constant folding of
// operators and functions.
//
// A literal is immutable; its list is built anew for every evaluation, with
// as many equal elements as participants (the participants are not read).
#pragma once

#include <string>
#include <string_view>

#include "model/variant/list.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::valuefields {

// A literal value.
class Field final : public fields::Field {
 public:
  explicit Field(variant::Variant value) : Value(std::move(value)) {}

  // The constant; may be the empty value.
  const variant::Variant Value;

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override;
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  bool HasFunction(std::span<const std::string>, fields::GetFieldEnv*) const override {
    return false;
  }
  fields::PositionX HasPositionX(fields::GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int recursionCount) const override;
  fields::FieldPtr Self(fields::GetFieldEnv*) const override { return shared_from_this(); }
  fields::FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  fields::Simplified Simplify(const fields::FixedValues*, fields::GetFieldEnv*) const override {
    return {};
  }
  std::string ToString(bool returnTree, int offset) const override;

  // The list of n equal elements of the value's kind (a VariantList of empty
  // values for the empty value).
  variant::RList Build(size_t n) const;
};

// A literal of the value.
fields::FieldPtr NewField(variant::Variant value);

// The literal if f is one (null otherwise).
inline const Field* AsLiteral(const fields::FieldPtr& f) {
  return dynamic_cast<const Field*>(f.get());
}

// The handler of literal texts; it ignores the mode and the parse context.
class ValueFields final : public fields::Handler {
 public:
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
};

}  // namespace omnix::valuefields
