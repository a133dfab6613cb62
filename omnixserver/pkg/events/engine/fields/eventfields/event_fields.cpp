#include "omnixserver/pkg/events/engine/fields/eventfields/event_fields.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "model/variant/variant_map.h"

namespace omnix::eventfields {
namespace {

struct Prop {
  std::string_view name;  // the property after "EVENT.", upper case
  subFieldEvent kind;     // what it gives
};

constexpr Prop kProps[] = {
    {"NAME", seName},
    {"DATE", seDate1},
    {"DATE1", seDate1},
    {"DATE2", seDate2},
    {"TYPE", seType},
    {"ZIP", seZIP},
    {"STATE2", seState},
    {"LOCATION", seLocation},
    {"STREET", seStreet},
    {"COUNTRY", seCountry},
    {"CURRENCY", seCurrency},
    {"LOGO", seLogo},
    {"ID", seID},
    {"DECISEP", seDeciSep},
    {"TIMEZONE", seTimezone},
    {"TIMEZONE.OFFSET", seTimezoneOffset},
};

// The canonical name of each kind but the attribute.
std::string_view canonical(subFieldEvent k) {
  switch (k) {
    case seName:
      return "Event.Name";
    case seDate1:
      return "Event.Date";
    case seDate2:
      return "Event.Date2";
    case seType:
      return "Event.Type";
    case seZIP:
      return "Event.Zip";
    case seState:
      return "Event.State2";
    case seLocation:
      return "Event.Location";
    case seStreet:
      return "Event.Street";
    case seCountry:
      return "Event.Country";
    case seCurrency:
      return "Event.Currency";
    case seLogo:
      return "Event.Logo";
    case seID:
      return "Event.ID";
    case seAttribute:
      return "Event.";
    case seDeciSep:
      return "Event.DeciSep";
    case seTimezone:
      return "Event.Timezone";
    case seTimezoneOffset:
      return "Event.Timezone.Offset";
  }
  return "";
}

// The setting each plain kind reads.
std::string_view settingOf(subFieldEvent k) {
  switch (k) {
    case seName:
      return "EventName";
    case seDate1:
      return "EventDate";
    case seDate2:
      return "EventDate2";
    case seType:
      return "EventType";
    case seZIP:
      return "EventZIP";
    case seState:
      return "EventState";
    case seLocation:
      return "EventLocation";
    case seStreet:
      return "EventStreet";
    case seCountry:
      return "EventCountry";
    case seCurrency:
      return "EventCurrency";
    case seLogo:
      return "EventLogo";
    case seID:
      return "FileGUID";
    default:
      return "";
  }
}

template <class T>
variant::RList same(size_t n, const T& v) {
  variant::ListOf<T> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = v;
  return out;
}

}  // namespace

void Field::AddDependency(dependency::Dependency& d) const {
  if (eventFields_ && eventFields_->Settings()) d.AddEntity(eventFields_->Settings()->EntityID());
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const {
  const size_t n = pids.size();
  engine::Settings* s = eventFields_ ? eventFields_->Settings().get() : nullptr;
  auto setting = [&](std::string_view name) {
    return s ? s->GetValueNoError(name) : variant::Variant();
  };
  switch (subField) {
    case seDate1:
    case seDate2:
      // An absent date reads as 1899-12-30.
      return same(n, variant::ToDate(setting(settingOf(subField))));
    case seType:
      return same<int64_t>(n, variant::ToInt(setting(settingOf(subField))));
    case seAttribute: {
      const variant::Variant v = eventFields_->getAttribute(attributeName);
      return same(n, v);
    }
    case seDeciSep: {
      const std::string country = variant::ToString(setting("EventCountry"));
      std::string sep;
      if (!country.empty()) {
        auto r = information::FindCountry(country);
        if (r.found && r.country) sep = r.country->DeciSep;
      }
      return same(n, sep);
    }
    case seTimezone: {
      std::string zone = variant::ToString(setting("EventTimeZone"));
      if (zone.empty()) zone = "Local";
      return same(n, zone);
    }
    case seTimezoneOffset: {
      const date::Location loc = s ? s->TimeZone() : date::Location::Local();
      const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      return same<int64_t>(n, loc.OffsetAt(now));
    }
    default:
      return same(n, variant::ToString(setting(settingOf(subField))));
  }
}

// ---- EventFields ----

fields::HandlerResult EventFields::GetField(std::string_view name, fields::IsFieldMode,
                                            fields::GetFieldEnv*) {
  return parseField(name, false);
}

fields::HandlerResult EventFields::parseField(std::string_view name, bool noDot) const {
  if (name.size() < kMinNameLen || !kindframe::HasPrefixFold(name, "EVENT")) return {};
  const std::string n = kindframe::Upper(name);
  if (n == "EVENT") return {newField(seName, ""), true};
  if (n.size() < 6 || n[5] != '.') return parseField("EVENT." + n.substr(5), true);
  const std::string p = n.substr(6);
  for (const Prop& pr : kProps) {
    if (p == pr.name) return {newField(pr.kind, ""), true};
  }
  if (p.starts_with("COUNTRY.")) {
    if (!countryfields_) return {};
    return countryfields_->GetFieldWithSource(newField(seCountry, ""), p.substr(8));
  }
  if (noDot) {
    if (p == "INFOTEXT1" || p == "INFOTEXT2") return {newField(seAttribute, p), true};
    return {};
  }
  return {newField(seAttribute, p), true};
}

fields::FieldPtr EventFields::newField(subFieldEvent kind, std::string attributeName) const {
  std::string name(canonical(kind));
  if (kind == seAttribute) name += attributeName;
  return std::make_shared<Field>(kind, std::move(attributeName), this, std::move(name));
}

variant::Variant EventFields::getAttribute(std::string_view name) const {
  const std::string key = helpers::ToUpper(name);
  {
    std::shared_lock lock(attributesCacheMux_);
    if (attributesCache_) {
      auto it = attributesCache_->find(key);
      return it == attributesCache_->end() ? variant::Variant() : it->second;
    }
  }
  std::unique_lock lock(attributesCacheMux_);
  if (!attributesCache_) {
    attributesCache_.emplace();
    const std::string text =
        settings_ ? variant::ToString(settings_->GetValueNoError("EventAttributes")) : "";
    variant::VariantMap parsed;
    // A text that is no JSON object gives no attributes until the next save.
    if (!text.empty() && parsed.UnmarshalJSON(text) == nullptr) {
      for (auto& [k, v] : parsed) (*attributesCache_)[helpers::ToUpper(k)] = std::move(v);
    }
  }
  auto it = attributesCache_->find(key);
  return it == attributesCache_->end() ? variant::Variant() : it->second;
}

errors::Error EventFields::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID != 0 || nameUpper != "EVENTATTRIBUTES") return nullptr;
  std::unique_lock lock(attributesCacheMux_);
  attributesCache_.reset();
  return nullptr;
}

}  // namespace omnix::eventfields
