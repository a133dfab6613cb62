// Row positions of a column evaluation.
//
// POSITION numbers the rows of an evaluated list 1, 2, 3 ...; POSITIONn
// (n > 0) restarts at 1 wherever one of the first n columns changes, so
// positions count within groups. The column evaluation computes the position
// of each participant first and hands the map over in the calculation
// context (PositionXList); the field only reads it. Rows of one participant
// repeated in a row count on from its position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::positionfields {

// Length limits of a position name: "POSITION" and what may follow it.
inline constexpr size_t kMinNameLen = 8;
inline constexpr size_t kMaxNameLen = 15;

class Field final : public fields::Field {
 public:
  explicit Field(int64_t positionIndex) : PositionIndex(positionIndex) {}

  // The number of leading columns whose values form the groups; 0 for POSITION.
  const int64_t PositionIndex;

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(PositionIndex); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return fields::FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  bool HasFunction(std::span<const std::string>, fields::GetFieldEnv*) const override {
    return false;
  }
  fields::PositionX HasPositionX(fields::GetFieldEnv*) const override {
    return {PositionIndex, true};
  }
  variant::RList PossibleValues(int) const override { return {}; }
  fields::FieldPtr Self(fields::GetFieldEnv*) const override { return shared_from_this(); }
  fields::FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  fields::Simplified Simplify(const fields::FixedValues*, fields::GetFieldEnv*) const override {
    return {};
  }
  std::string ToString(bool returnTree, int offset) const override;
};

// Accepts POSITION and POSITIONn (n > 0) in any letter case; ignores the
// mode and the parse context.
class PositionFields final : public fields::Handler {
 public:
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
};

}  // namespace omnix::positionfields
