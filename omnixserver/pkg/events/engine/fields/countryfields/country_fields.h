// Country fields: "Nation." or "Country." followed by a sub-field turns the
// text of the participant's NATION or COUNTRY column into a fact about the
// country it names, from the country reference data (lib/information): the
// text may be the alpha-2 or alpha-3 code, the IOC or UCI code, the name,
// the English name or the ISO number, in any case.
//
//   Nation.ISONumber  Nation.Alpha2  Nation.Alpha3  Nation.IOCName
//   Nation.UCIName    Nation.Name (HomeName)        Nation.IntName (= .Name.en)
//   Nation.Name.<language>            Nation.MultiName ({de:...|en:...})
//   Nation.Flag       Nation.DeciSep  Nation.AreaCode  Nation.Currency
//   Nation.CurrencyName  Nation.CurrencyFracName  Nation.IsEU
//
// One handler serves every country sub-field of an event: the event,
// custom-field and invoice kinds build theirs through GetFieldWithSource
// over a source field of their own. The engine registers it after the
// bib-range handler and before the derived fields, with mode 0 and without
// the registry's container.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/information/information.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

namespace omnix::countryfields {

inline constexpr size_t kMinNameLen = 8;
inline constexpr size_t kMaxNameLen = 30;

enum subFieldCountry : int {
  scIsoNo = 0,
  scAlpha2,
  scAlpha3,
  scIOCName,
  scUCIName,
  scName,
  scFlag,
  scDeciSep,
  scAreaCode,
  scCurrency,
  scCurrencyName,
  scCurrencyFracName,
  scIsEU,
  scTranslation,
  scMultiName,
};

class Field final : public kindframe::KindField {
 public:
  using CountryPtr = std::shared_ptr<const information::Country>;

  // Use CountryFields::newField.
  Field(subFieldCountry subField, fields::FieldPtr sourceField, std::string translation);

  const subFieldCountry subField;  // the sub-field
  const std::string translation;   // the language code of the per-language name

  // The field whose text names the country.
  const fields::FieldPtr& GetSource() const { return sourceField_; }
  // The country record of each participant, in input order (an empty record
  // where the text names no country).
  std::vector<CountryPtr> getCountries(const gen::PartIDList& pids, gen::GetValueEnv* env) const;

  // Only the source's dependencies: the reference data is no entity.
  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  fields::FieldPtr sourceField_;  // names the country
  std::string fieldName_;         // the source's text form and the suffix
};

// The multi-language name: {code:name|code:name}, codes in ascending order;
// "{}" without translations.
std::string MultiName(const information::Country& c);

class CountryFields final : public fields::Handler {
 public:
  // fieldNation, fieldCountry: the participant fields "NATION" and "COUNTRY".
  CountryFields(fields::FieldPtr fieldNation, fields::FieldPtr fieldCountry)
      : fieldNation_(std::move(fieldNation)), fieldCountry_(std::move(fieldCountry)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  // The country field of the sub-field text over the source; not accepted
  // when the text names no sub-field.
  fields::HandlerResult GetFieldWithSource(fields::FieldPtr source,
                                           std::string_view subField) const;
  fields::FieldPtr newField(subFieldCountry subField, fields::FieldPtr source,
                            std::string language) const {
    return std::make_shared<Field>(subField, std::move(source), std::move(language));
  }

 private:
  fields::FieldPtr fieldNation_;
  fields::FieldPtr fieldCountry_;
};

}  // namespace omnix::countryfields
