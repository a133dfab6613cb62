// Selector fields: a list can be printed for a choice of results made when
// it is requested, the selector, which arrives as text in the calculation
// context (one line per choice, "3", "5,6" or "3:First half", lines joined by
// CR LF). The fields name the value of that choice without knowing it:
//
//   SelectorTime       the unrounded time of the last selected result the
//                      participant has            (TTLast(3;5;7), Time5.Decimal)
//   SelectorTimeText   that time as text          (TTLastText(...), Time5.Text)
//   SelectorID         the ID of that result      (TTLastID(...))
//   SelectorName       its name, or the line's display text after ":"
//   SelectorTimeSet    whether such a time is positive  (TTLast(...)>0)
//   SelectorProgress   its position among the selected results (TTLastIndex)
//   SelectorTime2, SelectorTime2Text, SelectorTime2Set
//                      the same for the second numbers of the lines
//
// Each field but SelectorName stands for a formula built from the selector at
// evaluation (GetSubstitute); the data commands may evaluate that formula in
// the field's place. Formulas come from the registry's cache, so equal
// selectors share one parsed formula.
//
// The engine registers the handler once, mode 0, containerised, right after
// the timing point names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"

namespace omnix::selectorfields {

// What a selector field reads (0 to 8).
using subFieldData = int64_t;
inline constexpr subFieldData kSelectorTime = 0;
inline constexpr subFieldData kSelectorTimeText = 1;
inline constexpr subFieldData kSelectorID = 2;
inline constexpr subFieldData kSelectorName = 3;
inline constexpr subFieldData kSelectorTimeSet = 4;
inline constexpr subFieldData kSelectorProgress = 5;
inline constexpr subFieldData kSelectorTime2 = 6;
inline constexpr subFieldData kSelectorTime2Text = 7;
inline constexpr subFieldData kSelectorTime2Set = 8;

// Names outside these lengths are no selector names.
inline constexpr size_t kMinNameLen = 8;
inline constexpr size_t kMaxNameLen = 20;

// One line of the selector.
struct selectorEntry {
  int64_t resultID = -1;  // the first number; -1 when it does not parse
  int64_t resultID2 = 0;  // the second number; 0 without one, -1 when it does not parse
  std::string showAs;     // the display text after the line's first ":"
};

// The selector of the context, one entry per CR LF separated line (an empty
// line too); none without a context or selector.
std::vector<selectorEntry> parseSelector(const gen::GetValueEnv* env);

class Field final : public fields::LeafField {
 public:
  Field(subFieldData subField, fields::Fields* reg) : SubField(subField), fields_(reg) {}

  const subFieldData SubField;

  // The formula field that stands for this field under the context's
  // selector; none for SelectorName.
  fields::FieldPtr GetSubstitute(const gen::GetValueEnv* env) const;
  // The formula text of the substitute; empty for SelectorName.
  std::string SubstituteText(const gen::GetValueEnv* env) const;

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override;

 private:
  // SelectorName: the last selected result's name or display text.
  variant::RList getValueMultiName(const gen::PartIDList& pids, gen::GetValueEnv* env) const;

  fields::Fields* fields_;  // the event's registry; outlives the field
};

class SelectorFields final : public fields::Handler {
 public:
  explicit SelectorFields(fields::Fields* reg) : fields_(reg) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

 private:
  fields::Fields* fields_;  // the event's registry
};

}  // namespace omnix::selectorfields
