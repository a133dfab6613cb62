// Custom field values: every custom field of the event is readable in
// formulas under its name or alternative name (any case), with two derived
// forms:
//
//   Fee, Fee.Decimal   a currency-amount field's value (a Decimal)
//   Fee.Text           the amount as text with the event's currency:
//                      "1234,56 EUR", "$ 1234.56" (two decimals, cut)
//   Home.Alpha3, ...   a country field's country sub-fields (country handler)
//
// Resolving a name reads the custom field definitions, so the engine
// registers this handler with the registry's container (mode 0): a name is
// resolved again after the definitions change. Its place in the chain
// depends on the event date: from 2024 on directly after the event handler
// (before the user-defined fields and the result, ranking, split and
// timing-point kinds), before that after the position fields and before the
// invoice fields, so that in older events those kinds' names win over a
// custom field of the same name. The user-defined field handler follows it
// in both cases. RegisterAfterEventFields tells which place an event date
// gives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/date/date.h"
#include "omnixserver/pkg/events/engine/customfields.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

namespace omnix::customfieldfields {

inline constexpr size_t kMaxNameLen = 100;

// The form of a custom field's value.
enum subFieldCustomFieldField : int { scfValue = 0, scfDecimal = 1, scfText = 2 };

class Field final : public kindframe::KindField {
 public:
  // Use CustomFieldFields.
  Field(std::shared_ptr<customfield::ValueStore> customField, subFieldCustomFieldField subField,
        std::shared_ptr<engine::CustomFields> customFields, fields::FieldPtr fieldEventCurrency,
        fields::FieldPtr fieldEventDeciSep)
      : subField(subField),
        customField_(std::move(customField)),
        customFields_(std::move(customFields)),
        fieldEventCurrency_(std::move(fieldEventCurrency)),
        fieldEventDeciSep_(std::move(fieldEventDeciSep)) {}

  const subFieldCustomFieldField subField;  // the form

  // The custom field's ID and name as defined (for writers of participant
  // data).
  int64_t FieldID() const { return customField_->ID(); }
  const std::string& FieldName() const { return customField_->Name(); }

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // The custom field's name as defined, for every form.
  std::string ToString(bool, int) const override { return customField_->Name(); }

 private:
  std::shared_ptr<customfield::ValueStore> customField_;  // the values
  std::shared_ptr<engine::CustomFields> customFields_;    // the entity
  fields::FieldPtr fieldEventCurrency_;                   // "EVENT.CURRENCY"
  fields::FieldPtr fieldEventDeciSep_;                    // "EVENT.DECISEP"
};

// An amount of money as text: "-" for a negative amount, the whole units,
// the separator ("." when empty) and two decimals cut; then "$ " before it
// for "USD", else a blank and the currency after it.
std::string AmountText(decimal::Decimal amount, std::string_view currency,
                       std::string_view deciSep);

// Whether the handler stands directly after the event handler (events from
// 2024 on; an event without a date counts as older).
bool RegisterAfterEventFields(date::Date eventDate);

class CustomFieldFields final : public fields::Handler {
 public:
  CustomFieldFields(std::shared_ptr<engine::CustomFields> customfields,
                    std::shared_ptr<countryfields::CountryFields> countryfields,
                    fields::FieldPtr fieldEventCurrency, fields::FieldPtr fieldEventDeciSep)
      : customfields_(std::move(customfields)),
        countryfields_(std::move(countryfields)),
        fieldEventCurrency_(std::move(fieldEventCurrency)),
        fieldEventDeciSep_(std::move(fieldEventDeciSep)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

 private:
  fields::FieldPtr newField(std::shared_ptr<customfield::ValueStore> store,
                            subFieldCustomFieldField sf) const {
    return std::make_shared<Field>(std::move(store), sf, customfields_, fieldEventCurrency_,
                                   fieldEventDeciSep_);
  }
  // The definition and value store of the name; none when either is missing.
  std::shared_ptr<customfield::ValueStore> store(std::string_view name,
                                                 model::CustomFieldType* type) const;

  std::shared_ptr<engine::CustomFields> customfields_;
  std::shared_ptr<countryfields::CountryFields> countryfields_;
  fields::FieldPtr fieldEventCurrency_;
  fields::FieldPtr fieldEventDeciSep_;
};

}  // namespace omnix::customfieldfields
