// Result fields: a formula names one result of a participant and reads its
// time in one of eleven forms (exists, positive, text, rounded, unrounded,
// info text, the result's name, overwritten by hand), or one of three
// aggregates over all results (ID of the smallest and of the largest time,
// number of times).
//
// Names come in three families:
//   fixed names      Time, TimeText, Finished, Started, FinishTimeLimit, ...
//                    (the finish result -1, start -3, finish time limit -2,
//                    T0 = 0, the aggregates)
//   numbered names   T5, TR5, Time5, TimeText5, TimeSet5, Time5.Decimal, ...
//                    accepted only while the event has result 5 (T0 always)
//   user names       Marathon, Marathon.Rounded: the name a user gave a result
//
// The engine registers one handler twice: mode 1 (fixed and numbered names)
// early, so T5 always means result 5 when it exists, and mode 2 (user names)
// after the split names, so split names win over result names given by users.
// Both entries are containerised: a field resolves again after the meaning of
// names changed.
//
// A field stores no times: every read asks the result's calculator for the
// whole participant list; a result that no longer exists reads empty values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/results/results.h"

namespace omnix::resultfields {

// What a result field reads.
using SubFieldResult = int64_t;
inline constexpr SubFieldResult kMinTimeID = 0;      // ID of the smallest time (aggregate)
inline constexpr SubFieldResult kMaxTimeID = 1;      // ID of the largest time (aggregate)
inline constexpr SubFieldResult kNumberOfTimes = 2;  // number of times (aggregate)
inline constexpr SubFieldResult kExists = 3;         // a time exists
inline constexpr SubFieldResult kTimeSet = 4;        // the time is above 0
inline constexpr SubFieldResult kText = 5;           // the formatted time
inline constexpr SubFieldResult kRounded = 6;        // the rounded time (Decimal)
inline constexpr SubFieldResult kDecimal = 7;        // the unrounded time (Decimal)
inline constexpr SubFieldResult kInfo = 8;           // the time's info text
inline constexpr SubFieldResult kName = 9;           // the result's stored name
inline constexpr SubFieldResult kOverwritten = 10;   // a manual overwrite value is stored

// The built-in results.
inline constexpr int64_t kResultT0 = 0;
inline constexpr int64_t kResultFinish = -1;
inline constexpr int64_t kResultFinishTimeLimit = -2;
inline constexpr int64_t kResultStart = -3;

// Names outside these lengths are no result names.
inline constexpr size_t kMinNameLen = 2;
inline constexpr size_t kMaxNameLen = 100;

// The answer of ParseSubField.
struct ParsedSubField {
  SubFieldResult code = 0;  // the sub-field's code
  bool ok = false;          // whether the text is a sub-field
};

// The sub-field after a result name or after T(n): INFO, NAME, TEXT, EXISTS,
// DECIMAL, ROUNDED, TIMESET, POSITIVE, OVERWRITTEN in any case.
ParsedSubField ParseSubField(std::string_view text);

class ResultFields;

class Field final : public fields::LeafField, public fields::FilterTermSource {
 public:
  // A reader: result ID, participant list and context to one value each.
  using reader = variant::RList (Field::*)(int64_t, const gen::PartIDList&,
                                           gen::GetValueEnv*) const;

  // Use ResultFields::newField.
  Field(int64_t resultID, SubFieldResult subField, const ResultFields* handler, reader fct,
        std::string fieldName)
      : ResultID(resultID),
        SubField(subField),
        resultFields_(handler),
        fctGetValueMulti_(fct),
        fieldName_(std::move(fieldName)) {}

  // The result; 0 for the aggregates.
  const int64_t ResultID;
  // What is read.
  const SubFieldResult SubField;

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // A time text sorts by the unrounded time.
  fields::FieldPtr SelfForSort(int recursionCount) const override;
  std::string ToString(bool, int) const override { return fieldName_; }
  fields::FilterTerm AsFilterTerm() const override {
    return {fields::FilterTermKind::kResult, ResultID, SubField};
  }

  // ---- Readers ----
  variant::RList getValueMultiAggregate(int64_t, const gen::PartIDList& pids,
                                        gen::GetValueEnv* env) const;
  variant::RList getValueMultiExists(int64_t id, const gen::PartIDList& pids,
                                     gen::GetValueEnv* env) const;
  variant::RList getValueMultiTimeSet(int64_t id, const gen::PartIDList& pids,
                                      gen::GetValueEnv* env) const;
  variant::RList getValueMultiTimeText(int64_t id, const gen::PartIDList& pids,
                                       gen::GetValueEnv* env) const;
  variant::RList getValueMultiRounded(int64_t id, const gen::PartIDList& pids,
                                      gen::GetValueEnv* env) const;
  variant::RList getValueMultiDecimal(int64_t id, const gen::PartIDList& pids,
                                      gen::GetValueEnv* env) const;
  variant::RList getValueMultiInfo(int64_t id, const gen::PartIDList& pids,
                                   gen::GetValueEnv* env) const;
  variant::RList getValueMultiName(int64_t id, const gen::PartIDList& pids,
                                   gen::GetValueEnv* env) const;
  variant::RList getValueMultiOverwritten(int64_t id, const gen::PartIDList& pids,
                                          gen::GetValueEnv* env) const;

 private:
  // The result's calculator; null when there is none.
  calculator::ResultPtr calculatorOf(int64_t id) const;

  const ResultFields* resultFields_;  // the handler; outlives its fields (owned by the engine)
  reader fctGetValueMulti_;           // the reader of SubField, bound when built
  std::string fieldName_;             // the text form
};

class ResultFields final : public fields::Handler {
 public:
  // results: the event's result set; reg: the registry that resolves the
  // aggregate formulas. Both are owned by the engine and outlive the handler.
  ResultFields(std::shared_ptr<engine::Results> results, fields::Fields* reg)
      : Results(std::move(results)), fields_(reg) {}

  // Mode 0 every name form, 1 fixed and numbered names, 2 user names.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  // The field of a result and sub-field; byName makes the text form begin
  // with the result's stored name.
  fields::FieldPtr newField(SubFieldResult code, int64_t resultID, bool byName) const;

  const std::shared_ptr<engine::Results> Results;  // the event's results
  fields::Fields* Registry() const { return fields_; }

 private:
  // Whether the event has a result with this ID (T0 always).
  bool exists(int64_t id) const;
  fields::FieldPtr fixedOrNumbered(const std::string& upper) const;
  fields::FieldPtr userName(const std::string& upper) const;

  fields::Fields* fields_;  // the event's registry
};

}  // namespace omnix::resultfields
