#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"

#include <map>

namespace omnix::countryfields {
namespace {

using Ctry = information::Country;

constexpr std::string_view kSuffixes[] = {
    ".ISONumber", ".Alpha2",  ".Alpha3",    ".IOCName",  ".UCIName",      ".Name",
    ".Flag",      ".DeciSep", ".AreaCode",  ".Currency", ".CurrencyName", ".CurrencyFracName",
    ".IsEU",      ".Name.",   ".MultiName",
};

const std::map<std::string, subFieldCountry, std::less<>>& keywords() {
  static const std::map<std::string, subFieldCountry, std::less<>> k = {
      {"ISONUMBER", scIsoNo},
      {"ALPHA2", scAlpha2},
      {"ALPHA3", scAlpha3},
      {"IOCNAME", scIOCName},
      {"UCINAME", scUCIName},
      {"NAME", scName},
      {"HOMENAME", scName},
      {"FLAG", scFlag},
      {"CURRENCY", scCurrency},
      {"CURRENCYNAME", scCurrencyName},
      {"CURRENCYFRACNAME", scCurrencyFracName},
      {"ISEU", scIsEU},
      {"AREACODE", scAreaCode},
      {"DECISEP", scDeciSep},
      {"MULTINAME", scMultiName},
  };
  return k;
}

const Field::CountryPtr& emptyCountry() {
  static const Field::CountryPtr e = std::make_shared<const Ctry>();
  return e;
}

template <class T, class Get>
variant::RList fill(const std::vector<Field::CountryPtr>& cs, Get&& get) {
  variant::ListOf<T> out(cs.size());
  for (size_t i = 0; i < cs.size(); ++i) out[i] = get(*cs[i]);
  return out;
}

}  // namespace

std::string MultiName(const Ctry& c) {
  std::string s = "{";
  bool first = true;
  for (const auto& [code, name] : c.Translations) {  // ascending codes
    if (!first) s += '|';
    first = false;
    s += code;
    s += ':';
    s += name;
  }
  s += '}';
  return s;
}

Field::Field(subFieldCountry subField, fields::FieldPtr sourceField, std::string translation)
    : subField(subField),
      translation(std::move(translation)),
      sourceField_(std::move(sourceField)) {
  fieldName_ = sourceField_ ? sourceField_->ToString(false, 0) : std::string();
  fieldName_ += kSuffixes[static_cast<int>(subField)];
  if (subField == scTranslation) fieldName_ += this->translation;
}

void Field::AddDependency(dependency::Dependency& d) const {
  if (sourceField_) sourceField_->AddDependency(d);
}

std::vector<Field::CountryPtr> Field::getCountries(const gen::PartIDList& pids,
                                                   gen::GetValueEnv* env) const {
  std::vector<CountryPtr> out(pids.size(), emptyCountry());
  if (pids.empty() || !sourceField_) return out;
  const variant::StringList texts = sourceField_->GetValueMulti(pids, env).ToString();
  for (size_t i = 0; i < out.size() && i < texts.size(); ++i) {
    if (i > 0 && texts[i] == texts[i - 1]) {
      out[i] = out[i - 1];
      continue;
    }
    if (texts[i].empty()) continue;
    auto r = information::FindCountry(texts[i]);
    if (r.found && r.country) out[i] = r.country;
  }
  return out;
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const std::vector<CountryPtr> cs = getCountries(pids, env);
  using S = std::string;
  switch (subField) {
    case scIsoNo:
      return fill<int64_t>(cs, [](const Ctry& c) { return c.IsoNo; });
    case scAlpha2:
      return fill<S>(cs, [](const Ctry& c) { return c.Alpha2; });
    case scAlpha3:
      return fill<S>(cs, [](const Ctry& c) { return c.Alpha3; });
    case scIOCName:
      return fill<S>(cs, [](const Ctry& c) { return c.IOCName; });
    case scUCIName:
      return fill<S>(cs, [](const Ctry& c) { return c.UCIName; });
    case scName:
      return fill<S>(cs, [](const Ctry& c) { return c.Name; });
    case scFlag:
      return fill<S>(cs, [](const Ctry& c) {
        return c.Alpha2.empty() ? S() : "[img:/graphics/flags/" + c.Alpha2 + ".svg]";
      });
    case scDeciSep:
      return fill<S>(cs, [](const Ctry& c) { return c.DeciSep; });
    case scAreaCode:
      return fill<S>(cs, [](const Ctry& c) { return c.AreaCode; });
    case scCurrency:
      return fill<S>(cs, [](const Ctry& c) { return c.Currency; });
    case scCurrencyName:
      return fill<S>(cs, [](const Ctry& c) { return c.CurrencyName; });
    case scCurrencyFracName:
      return fill<S>(cs, [](const Ctry& c) { return c.CurrencyFracName; });
    case scIsEU:
      return fill<bool>(cs, [](const Ctry& c) { return c.IsEU; });
    case scTranslation:
      return fill<S>(cs, [&](const Ctry& c) {
        auto it = c.Translations.find(translation);
        return it == c.Translations.end() ? S() : it->second;
      });
    case scMultiName: {
      variant::StringList out(cs.size());
      for (size_t i = 0; i < cs.size(); ++i) {
        out[i] = i > 0 && cs[i] == cs[i - 1] ? out[i - 1] : MultiName(*cs[i]);
      }
      return out;
    }
  }
  return variant::NewVariantList(pids.size());
}

fields::HandlerResult CountryFields::GetField(std::string_view name, fields::IsFieldMode,
                                              fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  const std::string n = kindframe::Upper(name);
  const std::string_view v(n);
  if (v.substr(0, 7) == "NATION.") return GetFieldWithSource(fieldNation_, v.substr(7));
  if (v.substr(0, 8) == "COUNTRY.") return GetFieldWithSource(fieldCountry_, v.substr(8));
  return {};
}

fields::HandlerResult CountryFields::GetFieldWithSource(fields::FieldPtr source,
                                                        std::string_view subField) const {
  const std::string s = kindframe::Upper(subField);
  if (s == "INTNAME") return {newField(scTranslation, std::move(source), "en"), true};
  const auto& k = keywords();
  if (auto it = k.find(s); it != k.end())
    return {newField(it->second, std::move(source), ""), true};
  if (s.size() >= 5 && s.compare(0, 5, "NAME.") == 0) {
    return {newField(scTranslation, std::move(source), kindframe::Lower(subField.substr(5))), true};
  }
  return {};
}

}  // namespace omnix::countryfields
