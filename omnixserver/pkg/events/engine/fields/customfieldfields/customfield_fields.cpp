#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"

#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::customfieldfields {

std::string AmountText(decimal::Decimal amount, std::string_view currency,
                       std::string_view deciSep) {
  std::string format = "-s";
  format += deciSep.empty() ? std::string_view(".") : deciSep;
  format += "kk";
  const std::string number = times::FormatTime(amount, format);
  if (currency == "USD") return "$ " + number;
  std::string out = number;
  out += ' ';
  out += currency;
  return out;
}

bool RegisterAfterEventFields(date::Date eventDate) {
  return !eventDate.IsZero() && eventDate.Year() >= 2024;
}

void Field::AddDependency(dependency::Dependency& d) const {
  if (customFields_) d.AddEntity(customFields_->EntityID());
  if (subField == scfText) {
    if (fieldEventCurrency_) fieldEventCurrency_->AddDependency(d);
    if (fieldEventDeciSep_) fieldEventDeciSep_->AddDependency(d);
  }
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  auto [values, err] = customField_->GetValueMulti(pids);
  kindframe::WarnTableError(err, "error getting custom field values");
  if (values.Len() != static_cast<int64_t>(pids.size())) {
    values = variant::NewVariantList(pids.size());
  }
  if (subField != scfText) return values;
  const std::string currency =
      fieldEventCurrency_ ? variant::ToString(fieldEventCurrency_->GetValue(0, env)) : "";
  const std::string sep =
      fieldEventDeciSep_ ? variant::ToString(fieldEventDeciSep_->GetValue(0, env)) : "";
  const variant::DecimalList amounts = values.ToDecimal();
  variant::StringList out(pids.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = AmountText(amounts[i], currency, sep);
  return out;
}

std::shared_ptr<customfield::ValueStore> CustomFieldFields::store(
    std::string_view name, model::CustomFieldType* type) const {
  if (!customfields_) return nullptr;
  auto [def, err] = customfields_->GetByName(name);
  if (err || !def) return nullptr;
  auto [st, err2] = customfields_->GetValueStore(def->ID);
  if (err2 || !st) return nullptr;
  if (type) *type = def->FieldType;
  return st;
}

fields::HandlerResult CustomFieldFields::GetField(std::string_view name, fields::IsFieldMode,
                                                  fields::GetFieldEnv*) {
  if (name.size() > kMaxNameLen || name.empty()) return {};
  model::CustomFieldType type = 0;
  if (customfields_) {
    // A field of the whole name without a value store declines the name.
    auto [def, err] = customfields_->GetByName(name);
    if (!err && def) {
      auto st = store(name, &type);
      if (!st) return {};
      return {newField(std::move(st), scfValue), true};
    }
  }
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  auto st = store(name.substr(0, dot), &type);
  if (!st) return {};
  if (type == model::CustomFieldTypeCurrency) {
    const std::string ending = kindframe::Upper(name.substr(dot));
    if (ending == ".TEXT") return {newField(std::move(st), scfText), true};
    if (ending == ".DECIMAL") return {newField(std::move(st), scfDecimal), true};
    return {};
  }
  if (type == model::CustomFieldTypeCountry && countryfields_) {
    return countryfields_->GetFieldWithSource(newField(std::move(st), scfValue),
                                              name.substr(dot + 1));
  }
  return {};
}

}  // namespace omnix::customfieldfields
