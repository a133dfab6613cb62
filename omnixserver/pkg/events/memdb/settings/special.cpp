// The values that the settings table derives from settings: the event's time
// zone with its UTC offset, its collation language, its date layout and the
// international form of mobile numbers.
#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "lib/helpers/general/general.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::settings {

namespace {

// The collation language of every event whose "Collation" is unset or unknown.
constexpr std::string_view kDefaultCollation = "de";

// The names a user chooses for "Collation" and their BCP 47 tags.
const std::map<std::string, std::string, std::less<>>& collationTags() {
  static const std::map<std::string, std::string, std::less<>> tags = {
      {"Afrikaans", "af"},
      {"Albanian", "sq"},
      {"AmericanEnglish", "en-US"},
      {"Amharic", "am"},
      {"Arabic", "ar"},
      {"Armenian", "hy"},
      {"Azerbaijani", "az"},
      {"Bengali", "bn"},
      {"BrazilianPortuguese", "pt-BR"},
      {"BritishEnglish", "en-GB"},
      {"Bulgarian", "bg"},
      {"Burmese", "my"},
      {"CanadianFrench", "fr-CA"},
      {"Catalan", "ca"},
      {"Chinese", "zh"},
      {"Croatian", "hr"},
      {"Czech", "cs"},
      {"Danish", "da"},
      {"Dutch", "nl"},
      {"English", "en"},
      {"Estonian", "et"},
      {"EuropeanPortuguese", "pt-PT"},
      {"EuropeanSpanish", "es-ES"},
      {"Filipino", "fil"},
      {"Finnish", "fi"},
      {"French", "fr"},
      {"Georgian", "ka"},
      {"German", "de"},
      {"Greek", "el"},
      {"Gujarati", "gu"},
      {"Hebrew", "he"},
      {"Hindi", "hi"},
      {"Hungarian", "hu"},
      {"Icelandic", "is"},
      {"Indonesian", "id"},
      {"Italian", "it"},
      {"Japanese", "ja"},
      {"Kannada", "kn"},
      {"Kazakh", "kk"},
      {"Khmer", "km"},
      {"Kirghiz", "ky"},
      {"Korean", "ko"},
      {"Lao", "lo"},
      {"LatinAmericanSpanish", "es-419"},
      {"Latvian", "lv"},
      {"Lithuanian", "lt"},
      {"Macedonian", "mk"},
      {"Malay", "ms"},
      {"Malayalam", "ml"},
      {"Marathi", "mr"},
      {"ModernStandardArabic", "ar-001"},
      {"Mongolian", "mn"},
      {"Nepali", "ne"},
      {"Norwegian", "no"},
      {"Persian", "fa"},
      {"Polish", "pl"},
      {"Portuguese", "pt"},
      {"Punjabi", "pa"},
      {"Romanian", "ro"},
      {"Russian", "ru"},
      {"Serbian", "sr"},
      {"SerbianLatin", "sr-Latn"},
      {"SimplifiedChinese", "zh-Hans"},
      {"Sinhala", "si"},
      {"Slovak", "sk"},
      {"Slovenian", "sl"},
      {"Spanish", "es"},
      {"Swahili", "sw"},
      {"Swedish", "sv"},
      {"Tamil", "ta"},
      {"Telugu", "te"},
      {"Thai", "th"},
      {"TraditionalChinese", "zh-Hant"},
      {"Turkish", "tr"},
      {"Ukrainian", "uk"},
      {"Urdu", "ur"},
      {"Uzbek", "uz"},
      {"Vietnamese", "vi"},
      {"Zulu", "zu"},
  };
  return tags;
}

}  // namespace

std::string getCollation(std::string_view name) {
  const auto& tags = collationTags();
  auto it = tags.find(name);
  if (it == tags.end()) return std::string(kDefaultCollation);
  return it->second;
}

std::shared_ptr<const specialCache> Settings::getSpecialCache() {
  const auto now = locked::wallNow();
  {
    std::shared_lock lock(specialCacheMux_);
    if (specialCache_ && specialCache_->validUntil > now) return specialCache_;
  }
  // Built without the lock: it reads settings, and two builders racing
  // produce equal caches.
  auto c = std::make_shared<specialCache>();
  c->validUntil = std::chrono::floor<std::chrono::hours>(now) + std::chrono::hours(1);
  c->collation = getCollation(GetValueNoError(kCollation).toString());
  const int64_t unixSec = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  const std::string zoneName = GetValueNoError(kEventTimeZone).toString();
  if (zoneName.empty()) {
    c->timeZone = date::Location::Local();
    c->utcOffset = c->timeZone.OffsetAt(unixSec);
  } else if (auto [loc, err] = date::LoadLocation(zoneName); !err) {
    c->timeZone = loc;
    c->utcOffset = loc.OffsetAt(unixSec);
  } else {
    c->timeZone = date::Location::Local();
    c->utcOffset = 0;
  }
  std::shared_ptr<const specialCache> built = std::move(c);
  std::lock_guard lock(specialCacheMux_);
  specialCache_ = built;
  return built;
}

void Settings::maybeClearSpecialCache(std::string_view name) {
  if (!helpers::EqualFold(name, kEventTimeZone) && !helpers::EqualFold(name, kCollation)) return;
  std::lock_guard lock(specialCacheMux_);
  specialCache_.reset();
}

int64_t Settings::UTCOffset() { return getSpecialCache()->utcOffset; }

date::Location Settings::TimeZone() { return getSpecialCache()->timeZone; }

variant::Collator Settings::GetCollator() {
  return variant::Collator(getSpecialCache()->collation);
}

std::string Settings::DateLayout() {
  return helpers::GetDateLayout(GetValueNoError(kSpecialDateFormat).toString());
}

std::string Settings::CheckCellPhone(std::string_view s) {
  const std::string_view text = helpers::TrimSpace(s);
  if (text.empty()) return std::string(text);
  std::string areaCode;
  const information::FindCountryResult country =
      information::FindCountry(GetValueNoError(kEventCountry).toString());
  if (country.found && country.country) areaCode = country.country->AreaCode;

  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string digits = helpers::ReduceChars(part, "0123456789");
    if (!part.empty() && part.front() == '+') {
      out += "+" + digits;
    } else if (digits.starts_with("00")) {
      out += "+" + digits.substr(2);
    } else {
      out += "+" + areaCode + (digits.starts_with("0") ? digits.substr(1) : digits);
    }
    if (end == std::string_view::npos) break;
    out += ";";
    start = end + 1;
  }
  return out;
}

}  // namespace omnix::settings
