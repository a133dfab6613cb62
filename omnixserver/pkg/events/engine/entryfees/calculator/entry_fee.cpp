#include "omnixserver/pkg/events/engine/entryfees/calculator/entry_fee.h"

#include <string_view>
#include <utility>

#include "lib/helpers/general/in_range.h"
#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"

namespace omnix::calculator {

namespace {

fields::FieldPtr resolve(fields::Fields* registry, const std::string& name) {
  if (name.empty() || registry == nullptr) return nullptr;
  return registry->GetField(name, nullptr);
}

// The comparison value of a condition, read in the kind of the participant's
// value so that numbers compare as numbers and texts as trimmed texts. The
// list operators keep the text: their items are read by the range test.
variant::Variant comparisonValue(const variant::Variant& v, std::string_view value, bool isList) {
  const std::string_view w = helpers::TrimSpace(value);
  switch (v.getType()) {
    case variant::TypeRBool:
      return variant::RBool(variant::RString(w).toBool());
    case variant::TypeRString:
      return variant::RString(w);
    case variant::TypeRInt:
    case variant::TypeRFloat:
    case variant::TypeRDecimal:
      if (isList) return variant::RString(w);
      return variant::RDecimal(decimal::Decimal::Val(w));
    default:
      return variant::RString(w);
  }
}

}  // namespace

EntryFee::EntryFee(std::shared_ptr<const model::EntryFee> data, fields::FieldPtr filter,
                   fields::FieldPtr multiplication)
    : data_(std::move(data)),
      fieldFilter_(std::move(filter)),
      fieldMultiplication_(std::move(multiplication)) {}

EntryFeePtr NewEntryFeeFromModel(std::shared_ptr<const model::EntryFee> data,
                                 fields::Fields* registry) {
  fields::FieldPtr filter = resolve(registry, data->Field);
  fields::FieldPtr mult = resolve(registry, data->Multiplication);
  return std::make_shared<const EntryFee>(std::move(data), std::move(filter), std::move(mult));
}

bool EntryFee::BirthDateFits(const date::Date& dateOfBirth) const {
  if (dateOfBirth.IsZero()) return true;
  const int32_t day = dateOfBirth.DaysSinceEpoch();
  return day >= data_->DateStart.DaysSinceEpoch() && day <= data_->DateEnd.DaysSinceEpoch();
}

bool EntryFee::Applies(gen::PartID pid, bool onlyBasicFees, int64_t contest,
                       const date::Date& dateOfBirth, const datetime::DateTime& created,
                       gen::GetValueEnv* env) const {
  if (onlyBasicFees && HasFields()) return false;
  if (data_->Contest != 0 && data_->Contest != contest) return false;
  if (!BirthDateFits(dateOfBirth)) return false;
  // A participant without registration time registered on 1 January of year
  // 1, before every registration range that starts later.
  const date::Date regDay = created.IsZero() ? date::ZeroDate : date::NewAt(created);
  const int32_t reg = regDay.DaysSinceEpoch();
  if (reg < data_->RegStart.DaysSinceEpoch() || reg > data_->RegEnd.DaysSinceEpoch()) return false;
  if (data_->Field.empty()) return true;
  return filterApplies(pid, env);
}

bool EntryFee::filterApplies(gen::PartID pid, gen::GetValueEnv* env) const {
  if (!fieldFilter_) return false;
  const variant::Variant v = fieldFilter_->GetValue(pid, env);
  std::string op = data_->Operator;
  for (char& c : op) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const bool isList = op == "IN" || op == "NIN";
  if (isList) {
    const bool in = helpers::InRangeVariant(v, data_->Value);
    return op == "IN" ? in : !in;
  }
  variant::Variant left = v;
  if (v.getType() == variant::TypeRString)
    left = variant::RString(helpers::TrimSpace(v.toString()));
  const variant::Variant w = comparisonValue(v, data_->Value, false);
  if (op == "<") return variant::Less(left, w, nullptr);
  if (op == ">") return variant::Greater(left, w, nullptr);
  if (op == "<=") return variant::LessOrEquals(left, w, nullptr);
  if (op == ">=") return variant::GreaterOrEquals(left, w, nullptr);
  if (op == "<>") return variant::NotEquals(left, w, false);
  return variant::Equals(left, w, false);
}

decimal::Decimal EntryFee::GetMultiplicationValue(gen::PartID pid, gen::GetValueEnv* env) const {
  if (!fieldMultiplication_) return decimal::Decimal::FromInt(1);
  const variant::Variant v = fieldMultiplication_->GetValue(pid, env);
  if (v.IsEmpty()) return decimal::Decimal();
  return v.toDecimal();
}

FeeAndMultiplication EntryFee::FeeWithMultiplication(gen::PartID pid, gen::GetValueEnv* env) const {
  if (!fieldMultiplication_) return {data_->Fee, decimal::Decimal()};
  const decimal::Decimal m = GetMultiplicationValue(pid, env);
  return {data_->Fee.Mult(m), m};
}

errors::Result<std::string> EntryFee::MarshalJSON() const { return json::Marshal(*data_); }

}  // namespace omnix::calculator
