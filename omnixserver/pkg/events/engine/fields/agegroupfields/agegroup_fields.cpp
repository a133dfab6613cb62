#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"

#include <utility>

#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::agegroupfields {
namespace {

using A = model::AgeGroup;

constexpr std::string_view kPropNames[] = {"ID", "Name", "NameShort", "OrderPos"};

}  // namespace

void Field::AddDependency(dependency::Dependency& d) const {
  if (sourceField_) sourceField_->AddDependency(d);
  if (agegroups_) d.AddEntity(agegroups_->EntityID());
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return (this->*fctGetValueMulti_)(pids, env);
}

std::vector<agegroups::AgeGroupPtr> Field::groups(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) const {
  if (pids.empty() || !sourceField_ || !agegroups_) return {};
  const variant::IntList ids = sourceField_->GetValueMulti(pids, env).ToInt();
  auto [recs, err] = agegroups_->GetByIDs(std::vector<int64_t>(ids.begin(), ids.end()));
  kindframe::WarnTableError(err, "error getting age groups in AgeGroupField");
  return std::move(recs);
}

variant::RList Field::getValueMultiID(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return kindframe::FromRecords<int64_t>(pids.size(), groups(pids, env),
                                         [](const A& a) { return a.ID; });
}
variant::RList Field::getValueMultiName(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return kindframe::FromRecords<std::string>(pids.size(), groups(pids, env),
                                             [](const A& a) { return a.Name; });
}
variant::RList Field::getValueMultiNameShort(const gen::PartIDList& pids,
                                             gen::GetValueEnv* env) const {
  return kindframe::FromRecords<std::string>(pids.size(), groups(pids, env),
                                             [](const A& a) { return a.NameShort; });
}
variant::RList Field::getValueMultiOrderPos(const gen::PartIDList& pids,
                                            gen::GetValueEnv* env) const {
  return kindframe::FromRecords<int64_t>(pids.size(), groups(pids, env),
                                         [](const A& a) { return int64_t(a.OrderPos); });
}

fields::HandlerResult AgeGroupFields::GetField(std::string_view name, fields::IsFieldMode,
                                               fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  if (!kindframe::HasPrefixFold(name, "AGEGROUP")) return {};
  const std::string n = kindframe::Upper(name);
  const std::string_view v(n);
  // The undotted forms end in the set number.
  auto undotted = [&](std::string_view stem, subFieldAgeGroup sf) -> fields::HandlerResult {
    if (v.size() != stem.size() + 1 || v.substr(0, stem.size()) != stem) return {};
    const char d = v.back();
    if (d < '1' || d > '3') return {};
    return {newField(d - '0', sf), true};
  };
  // A dotted name may have the length of an undotted one (AGEGROUP.NAME).
  for (auto [stem, sf] : {std::pair{std::string_view("AGEGROUPNAME"), sagName},
                          std::pair{std::string_view("AGEGROUPORDERPOS"), sagOrderPos},
                          std::pair{std::string_view("AGEGROUPNAMESHORT"), sagNameShort}}) {
    if (auto r = undotted(stem, sf); r.accepted) return r;
  }
  int64_t set = 0;
  std::string_view rest;
  if (v.substr(0, 9) == "AGEGROUP.") {
    set = 1;
    rest = v.substr(9);
  } else if (v.size() >= 10 && v[9] == '.' && v[8] >= '1' && v[8] <= '3') {
    set = v[8] - '0';
    rest = v.substr(10);
  } else {
    return {};
  }
  for (int i = 0; i < 4; ++i) {
    if (rest == kindframe::Upper(kPropNames[i])) {
      return {newField(set, static_cast<subFieldAgeGroup>(i)), true};
    }
  }
  return {};
}

fields::FieldPtr AgeGroupFields::newField(int64_t agSet, subFieldAgeGroup subField) const {
  fields::FieldPtr src;
  int64_t col = 0;
  switch (agSet) {
    case 1:
      src = fieldsAgeGroup1_, col = participant::FldAgeGroupID1;
      break;
    case 2:
      src = fieldsAgeGroup2_, col = participant::FldAgeGroupID2;
      break;
    default:
      src = fieldsAgeGroup3_, col = participant::FldAgeGroupID3;
      break;
  }
  Field::valueFct fct = nullptr;
  switch (subField) {
    case sagID:
      fct = &Field::getValueMultiID;
      break;
    case sagName:
      fct = &Field::getValueMultiName;
      break;
    case sagNameShort:
      fct = &Field::getValueMultiNameShort;
      break;
    case sagOrderPos:
      fct = &Field::getValueMultiOrderPos;
      break;
  }
  std::string name = "AgeGroup" + std::to_string(agSet) + "." +
                     std::string(kPropNames[static_cast<int>(subField)]);
  return std::make_shared<Field>(agSet, std::move(src), col, subField, agegroups_, fct,
                                 std::move(name));
}

}  // namespace omnix::agegroupfields
