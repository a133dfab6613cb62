// Event fields: "EVENT" and the names that begin with "EVENT." give the
// event's own data, the same value for every participant:
//
//   Event, Event.Name  Event.Date (Date1)  Event.Date2  Event.Type  Event.Zip
//   Event.State2  Event.Location  Event.Street  Event.Country  Event.Currency
//   Event.Logo  Event.ID (the file identifier)  Event.DeciSep (of the event's
//   country)  Event.Timezone  Event.Timezone.Offset (seconds, east positive)
//   Event.Country.<country sub-field>   through the country handler
//   Event.<anything else>               an attribute of "EventAttributes"
//
// Written without the point (EventName) a name reads as the dotted one, but
// an unknown property is then declined, except InfoText1 and InfoText2.
//
// The attributes are one JSON object in the setting "EventAttributes"; the
// handler keeps them decoded, by upper-case name, until that setting is
// saved again (OnSettingChanged as a setting-changed listener of the engine).
//
// The engine registers this handler right after the age-group handler, with
// mode 0 and with the registry's container, and adds it to the
// setting-changed listeners. It calls parseField itself for "EVENT.CURRENCY"
// and "EVENT.DECISEP" and hands those fields to the custom-field, invoice and
// online-payment kinds.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::eventfields {

inline constexpr size_t kMinNameLen = 5;

enum subFieldEvent : int {
  seName = 0,
  seDate1,
  seDate2,
  seType,
  seZIP,
  seState,
  seLocation,
  seStreet,
  seCountry,
  seCurrency,
  seLogo,
  seID,
  seAttribute,
  seDeciSep,
  seTimezone,
  seTimezoneOffset,
};

class EventFields;

class Field final : public kindframe::KindField {
 public:
  // Use EventFields::newField.
  Field(subFieldEvent subField, std::string attributeName, const EventFields* eventFields,
        std::string fieldName)
      : subField(subField),
        attributeName(std::move(attributeName)),
        eventFields_(eventFields),
        fieldName_(std::move(fieldName)) {}

  const subFieldEvent subField;     // the value kind
  const std::string attributeName;  // the upper-case attribute name (attributes only)

  // The settings entity, for every kind.
  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  const EventFields* eventFields_;  // the owning handler; outlives its fields
  std::string fieldName_;           // the canonical name
};

class EventFields final : public fields::Handler, public dependencies::ListenerSettingChanged {
 public:
  // settings: the engine's settings entity; countryfields: the event's
  // country handler (may be null: no country sub-fields).
  EventFields(std::shared_ptr<engine::Settings> settings,
              std::shared_ptr<countryfields::CountryFields> countryfields)
      : settings_(std::move(settings)), countryfields_(std::move(countryfields)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  fields::HandlerResult parseField(std::string_view name, bool noDot) const;
  fields::FieldPtr newField(subFieldEvent kind, std::string attributeName) const;

  // The event attribute of that name, or the empty value.
  variant::Variant getAttribute(std::string_view name) const;
  // Drops the attribute cache when the event's "EVENTATTRIBUTES" is saved.
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

  const std::shared_ptr<engine::Settings>& Settings() const { return settings_; }

 private:
  using Attributes = std::map<std::string, variant::Variant, std::less<>>;

  std::shared_ptr<engine::Settings> settings_;
  std::shared_ptr<countryfields::CountryFields> countryfields_;
  // Upper-case attribute name to value; absent until first use and after
  // each change of "EventAttributes".
  mutable std::optional<Attributes> attributesCache_;
  mutable helpers::RWLock attributesCacheMux_;  // guards attributesCache_; writers first
};

}  // namespace omnix::eventfields
