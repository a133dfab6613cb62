// Age-group fields: the ID, name, short name and order position of the age
// group that a participant's stored age-group ID of set 1, 2 or 3 names.
//
//   AgeGroup.Name, AgeGroup1.Name, AGEGROUPNAME1   -> AgeGroup1.Name
//   AgeGroup2.NameShort, AGEGROUPNAMESHORT2        -> AgeGroup2.NameShort
//   AgeGroup3.OrderPos, AGEGROUPORDERPOS3          -> AgeGroup3.OrderPos
//   AgeGroup1.ID                                   -> AgeGroup1.ID
//
// The plain columns AGEGROUP1 to AGEGROUP3 (the stored IDs) belong to the
// participant kind, which stands before this one in the chain. The engine
// registers this handler with mode 0 and without the registry's container;
// the event handler follows it directly.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/agegroups.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

namespace omnix::agegroupfields {

inline constexpr size_t kMinNameLen = 8;
inline constexpr size_t kMaxNameLen = 35;

// The property of an age-group field.
enum subFieldAgeGroup : int { sagID = 0, sagName = 1, sagNameShort = 2, sagOrderPos = 3 };

class Field final : public kindframe::KindField {
 public:
  using valueFct = variant::RList (Field::*)(const gen::PartIDList&, gen::GetValueEnv*) const;

  // Use AgeGroupFields::newField.
  Field(int64_t agSet, fields::FieldPtr sourceField, int64_t partSubField,
        subFieldAgeGroup subField, std::shared_ptr<engine::AgeGroups> agegroups, valueFct fct,
        std::string fieldName)
      : AGSet(agSet),
        partSubField(partSubField),
        subField(subField),
        sourceField_(std::move(sourceField)),
        agegroups_(std::move(agegroups)),
        fctGetValueMulti_(fct),
        fieldName_(std::move(fieldName)) {}

  const int64_t AGSet;              // the age-group set, 1 to 3
  const int64_t partSubField;       // the participant column of the set (47 to 49)
  const subFieldAgeGroup subField;  // the property

  // The participant column that the set is stored in.
  int64_t GetSource() const { return partSubField; }

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

  variant::RList getValueMultiID(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiName(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiNameShort(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiOrderPos(const gen::PartIDList& pids, gen::GetValueEnv* env) const;

 private:
  std::vector<agegroups::AgeGroupPtr> groups(const gen::PartIDList& pids,
                                             gen::GetValueEnv* env) const;

  fields::FieldPtr sourceField_;                  // the participant column of the set
  std::shared_ptr<engine::AgeGroups> agegroups_;  // the age-group entity
  valueFct fctGetValueMulti_;                     // the property's value routine
  std::string fieldName_;                         // "AgeGroup<set>.<property>"
};

class AgeGroupFields final : public fields::Handler {
 public:
  // agegroups: the engine's age-group entity; ag1 to ag3: the participant
  // fields "AGEGROUP1" to "AGEGROUP3".
  AgeGroupFields(std::shared_ptr<engine::AgeGroups> agegroups, fields::FieldPtr ag1,
                 fields::FieldPtr ag2, fields::FieldPtr ag3)
      : agegroups_(std::move(agegroups)),
        fieldsAgeGroup1_(std::move(ag1)),
        fieldsAgeGroup2_(std::move(ag2)),
        fieldsAgeGroup3_(std::move(ag3)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  fields::FieldPtr newField(int64_t agSet, subFieldAgeGroup subField) const;

 private:
  std::shared_ptr<engine::AgeGroups> agegroups_;
  fields::FieldPtr fieldsAgeGroup1_, fieldsAgeGroup2_, fieldsAgeGroup3_;
};

}  // namespace omnix::agegroupfields
