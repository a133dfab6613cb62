#include "omnixserver/pkg/events/engine/fields/bibrangefields/bibrange_fields.h"

namespace omnix::bibrangefields {
namespace {

// The printed property names, by sub-field.
constexpr std::string_view kNames[] = {
    "ID", "BibStart", "BibEnd", "TimeDifference", "FinishTimeLimit", "Comment"};

variant::Variant property(const model::BibRange& r, subFieldBibRange sf) {
  switch (sf) {
    case sbrID:
      return variant::RInt(r.ID);
    case sbrBibStart:
      return variant::RInt(r.BibStart);
    case sbrBibEnd:
      return variant::RInt(r.BibEnd);
    case sbrTimeDifference:
      return variant::RDecimal(r.TimeDifference);
    case sbrFinishTimeLimit:
      return variant::RDecimal(r.FinishTimeLimit);
    case sbrComment:
      return variant::RString(r.Comment);
  }
  return variant::Variant();
}

}  // namespace

void Field::AddDependency(dependency::Dependency& d) const {
  if (bibranges_) bibranges_->AddDependency(d);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  if (pids.empty() || !bibranges_) return variant::NewVariantList(pids.size());
  const auto ranges = bibranges_->FindFirstMatch(pids, env);
  const subFieldBibRange sf = SubField;
  return kindframe::FromRecords<variant::Variant>(
      pids.size(), ranges, [sf](const model::BibRange& r) { return property(r, sf); });
}

std::string Field::ToString(bool, int) const {
  return "BibRange." + std::string(kNames[static_cast<int>(SubField)]);
}

fields::HandlerResult BibRangeFields::GetField(std::string_view name, fields::IsFieldMode,
                                               fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  if (!kindframe::HasPrefixFold(name, "BIBRANGE.")) return {};
  const std::string rest = kindframe::Upper(name.substr(9));
  for (int i = 0; i < 6; ++i) {
    if (rest == kindframe::Upper(kNames[i])) {
      return {newField(static_cast<subFieldBibRange>(i)), true};
    }
  }
  return {};
}

}  // namespace omnix::bibrangefields
