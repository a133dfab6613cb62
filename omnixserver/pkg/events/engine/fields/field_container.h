// FieldContainer: a parse result whose meaning may change while the event is
// open.
//
// The registry wraps the answers of containerized handlers in a container.
// The container remembers its text and the registry's parsing version at
// which it resolved it; after ClearCache raised the version, its next use
// parses the text again (not through the cache) and keeps the new field.
// Every operation of the field contract is delegated to the resolved field.
//
// The pair (resolved field, version) is read and written under the
// container's mutex, so a reader never sees the field of one version with
// the number of another. Concurrent re-resolutions may both run; the last
// store wins (both answers are equivalent).
//
// A container points to its registry without owning it: both live as long as
// the event's engine.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::fields {

class Fields;

class FieldContainer final : public Field {
 public:
  // expression: the text that was parsed; myField: its resolved field;
  // parsingVersion: the registry version of myField (0 forces a parse on
  // first use).
  FieldContainer(std::string expression, FieldPtr myField, Fields* fields, int64_t parsingVersion,
                 int recursionCount, bool replaceForSort);

  void AddDependency(dependency::Dependency& d) const override;
  FieldPtr Copy() const override;
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  bool HasFunction(std::span<const std::string> names, GetFieldEnv* env) const override;
  PositionX HasPositionX(GetFieldEnv* env) const override;
  variant::RList PossibleValues(int recursionCount) const override;
  FieldPtr Self(GetFieldEnv* env) const override;
  FieldPtr SelfForSort(int recursionCount) const override;
  Simplified Simplify(const FixedValues* fixed, GetFieldEnv* env) const override;
  std::string ToString(bool returnTree, int offset) const override;

  const std::string& Expression() const { return expression_; }
  bool ReplaceForSort() const { return replaceForSort_; }
  // The resolved field as it stands, without re-resolving (may be null).
  FieldPtr Current() const;

 private:
  // The resolved field, parsed again when the registry's version moved on.
  FieldPtr getField(GetFieldEnv* env) const;

  const std::string expression_;    // the text that was parsed (trimmed, brackets removed)
  Fields* const fields_;            // the registry; not owned
  const int recursionCount_;        // handed to SelfForSort of the resolved field
  const bool replaceForSort_;       // the container stands for the sort form of its field
  mutable std::mutex mux_;          // guards myField_ and parsingVersion_
  mutable FieldPtr myField_;        // the resolved field; may be null
  mutable int64_t parsingVersion_;  // registry version of myField_; 0 = never resolved
};

}  // namespace omnix::fields
