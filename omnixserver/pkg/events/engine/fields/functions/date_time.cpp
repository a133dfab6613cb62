#include "omnixserver/pkg/events/engine/fields/functions/date_time.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "model/date/date.h"

namespace omnix::functions {

namespace {

// Event countries whose events speak German: Austria, Germany, Switzerland.
constexpr std::array<int64_t, 3> kGermanCountries = {40, 276, 756};

// Name lists, Monday and January first.
constexpr std::array<std::string_view, 7> kWeekdaysLong[] = {
    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
    {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"}};
constexpr std::array<std::string_view, 7> kWeekdaysShort[] = {
    {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}};
constexpr std::array<std::string_view, 12> kMonthsLong[] = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
     "November", "Dezember"}};
constexpr std::array<std::string_view, 12> kMonthsShort[] = {
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"},
    {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sept", "Okt", "Nov", "Dez"}};

// The field ageondate reads.
constexpr std::string_view kDateOfBirthField = "DateOfBirth";
// The display format of elapsedtime without a second parameter.
constexpr std::string_view kElapsedTimeFormat = "HH:mm:ss";

// How many times the letter at s[i] repeats from there, counting up to max.
size_t runOf(std::string_view s, size_t i, size_t max) {
  size_t k = 1;
  while (k < max && i + k < s.size() && s[i + k] == s[i]) ++k;
  return k;
}

void appendNumber(std::string& out, int64_t v, bool twoDigits) {
  if (twoDigits && v >= 0 && v < 10) out += '0';
  out += std::to_string(v);
}

// The weekday 1 (Monday) to 7 (Sunday).
int isoWeekday(const datetime::DateTime& t) {
  const int wd = static_cast<int>(t.Weekday());
  return wd == date::Sunday ? 7 : wd;
}

}  // namespace

namespace {

// FormatDate of a format that is lower-cased already.
std::string formatLowered(const datetime::DateTime& t, std::string_view f, DateLanguage lang) {
  if (t.IsZero()) return {};
  if (f == "utc") return t.Format(date::RFC3339);
  if (f == "unix") return std::to_string(t.Unix());
  if (f == "isoweek") {
    const date::IsoWeek w = t.ISOWeek();
    return helpers::Sprintf("%d-%02d", w.year, w.week);
  }
  const size_t l = lang == DateLanguage::kGerman ? 1 : 0;
  std::string out;
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    size_t run = 1;
    switch (c) {
      case '\\': {
        // The character after the backslash comes out as it is; a backslash
        // at the very end stays.
        const size_t len = helpers::utf8::DecodeRune(f, i + 1).size;
        if (len == 0) {
          out += '\\';
        } else {
          out.append(f, i + 1, len);
        }
        run = 1 + len;
        break;
      }
      case 'a':
        appendNumber(out, t.YearDay(), false);
        break;
      case 'd':
        run = runOf(f, i, 3);
        if (run == 3) {
          out += helpers::Ordinal(t.Day());
        } else {
          appendNumber(out, t.Day(), run == 2);
        }
        break;
      case 'e':
        run = runOf(f, i, 3);
        if (run == 3) {
          out.append(kWeekdaysLong[l][isoWeekday(t) - 1]);
        } else if (run == 2) {
          out.append(kWeekdaysShort[l][isoWeekday(t) - 1]);
        } else {
          appendNumber(out, isoWeekday(t), false);
        }
        break;
      case 'h':
        run = runOf(f, i, 2);
        appendNumber(out, t.Hour(), run == 2);
        break;
      case 'm':
        run = runOf(f, i, 4);
        if (run == 4) {
          out.append(kMonthsLong[l][t.Month() - 1]);
        } else if (run == 3) {
          out.append(kMonthsShort[l][t.Month() - 1]);
        } else {
          appendNumber(out, t.Month(), run == 2);
        }
        break;
      case 'n':
        run = runOf(f, i, 2);
        appendNumber(out, t.Minute(), run == 2);
        break;
      case 's':
        run = runOf(f, i, 2);
        appendNumber(out, t.Second(), run == 2);
        break;
      case 'w':
        run = runOf(f, i, 2);
        appendNumber(out, t.ISOWeek().week, run == 2);
        break;
      case 'y':
        run = runOf(f, i, 4);
        if (run == 4) {
          out += std::to_string(t.Year());
        } else if (run >= 2) {
          run = 2;
          appendNumber(out, std::abs(t.Year()) % 100, true);
        } else {
          out += 'y';
        }
        break;
      default:
        out += c;
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace

std::string FormatDate(const datetime::DateTime& t, std::string_view format, DateLanguage lang) {
  return formatLowered(t, helpers::ToLower(format), lang);
}

DateLanguage EventLanguage(fields::Settings* settings) {
  if (settings == nullptr) return DateLanguage::kEnglish;
  const int64_t country = settings->GetValueNoError("EventCountry").toInt();
  for (int64_t c : kGermanCountries) {
    if (c == country) return DateLanguage::kGerman;
  }
  return DateLanguage::kEnglish;
}

datetime::DateTime EventNow(fields::Settings* settings) {
  const date::Location zone = settings != nullptr ? settings->TimeZone() : date::Location::Local();
  const date::Time t = date::Now().In(zone);
  const date::Time wall = date::MakeTime(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(),
                                         t.Second(), t.Nanosecond(), date::Location::UTC());
  return datetime::DateTime(wall, false);
}

// ---- date, now -------------------------------------------------------------

FunctionPtr NewFuncDate(const Services& services) {
  return std::make_shared<FuncDate>(services.Settings, false);
}

FunctionPtr NewFuncNow(const Services& services) {
  return std::make_shared<FuncDate>(services.Settings, true);
}

void FuncDate::AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const {
  if (settings_ != nullptr) d.AddEntity(settings_->EntityID());
}

variant::RList FuncDate::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                       gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const size_t count = now_ ? 0 : params.GetParams().size();
  if (count >= 3) return variant::NewVariantList(n);
  // The clock is read once, so that every participant gets the same instant.
  const datetime::DateTime now = EventNow(settings_);
  if (count == 0) {
    variant::DateTimeList out(n);
    for (datetime::DateTime& t : out) t = now;
    return out;
  }
  const DateLanguage lang = EventLanguage(settings_);
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::StringList formats = v[0].ToString();
  variant::DateTimeList values;
  if (count == 2) values = v[1].ToDateTime();
  variant::StringList out(n);
  std::string lowered;  // the format of participant i, lower-cased
  for (size_t i = 0; i < n && i < formats.size(); ++i) {
    if (count == 2 && i >= values.size()) break;
    // Participants mostly share one format: lower-case it when it changes.
    if (i == 0 || formats[i] != formats[i - 1]) lowered = helpers::ToLower(formats[i]);
    out[i] = formatLowered(count == 2 ? values[i] : now, lowered, lang);
  }
  return out;
}

// ---- ageondate -------------------------------------------------------------

FunctionPtr NewFuncAgeOnDate(const Services& services) {
  return std::make_shared<FuncAgeOnDate>(services.Fields);
}

void FuncAgeOnDate::AddDependency(dependency::Dependency& d,
                                  std::span<const fields::FieldPtr>) const {
  if (registry_ == nullptr) return;
  if (const fields::FieldPtr f = registry_->GetField(kDateOfBirthField, nullptr)) {
    f->AddDependency(d);
  }
}

variant::RList FuncAgeOnDate::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                            gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  if (params.GetParams().size() < 3 || registry_ == nullptr) return variant::NewVariantList(n);
  const fields::FieldPtr dobField = registry_->GetField(kDateOfBirthField, nullptr);
  if (!dobField) return variant::NewVariantList(n);
  const variant::DateList dob = dobField->GetValueMulti(pids, env).ToDate();
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::IntList years = v[0].ToInt();
  const variant::IntList months = v[1].ToInt();
  const variant::IntList days = v[2].ToInt();
  variant::IntList out(n);
  for (size_t i = 0; i < n && i < dob.size(); ++i) {
    if (dob[i].IsZero()) {
      out[i] = -1;
      continue;
    }
    // Months and days out of range roll over into the neighbouring months.
    const date::Date on = date::New(static_cast<int>(years[i]), static_cast<int>(months[i]),
                                    static_cast<int>(days[i]));
    out[i] = helpers::CalcAge(on, dob[i]);
  }
  return out;
}

// ---- timeFromString --------------------------------------------------------

FunctionPtr NewFuncTimeFromString(const Services&) { return SharedFunction<FuncTimeFromString>(); }

variant::RList FuncTimeFromString::GetValueMulti(const gen::PartIDList& pids,
                                                 const FuncParams& params,
                                                 gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::DecimalList out(n);
  if (params.GetParams().empty()) return out;
  const variant::StringList texts = params.EvalParams(pids, env)[0].ToString();
  for (size_t i = 0; i < n && i < texts.size(); ++i) {
    out[i] = helpers::GetDeciTimeFromString(texts[i]);
  }
  return out;
}

// ---- elapsedtime -----------------------------------------------------------

FunctionPtr NewFuncElapsedTime(const Services&) { return SharedFunction<FuncElapsedTime>(); }

variant::RList FuncElapsedTime::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                              gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  if (params.GetParams().empty()) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  variant::StringList formats;
  if (v.size() >= 2) formats = v[1].ToString();
  for (size_t i = 0; i < n && i < v[0].size(); ++i) {
    const variant::Variant t = v[0].Item(static_cast<int64_t>(i));
    if (t.IsEmpty()) continue;
    std::string text;
    if (t.getType() == variant::TypeRString) {
      if (t.AsText().empty()) continue;
      text = helpers::GetDeciTimeFromString(t.AsText()).ToString();
    } else {
      text = t.toString();
    }
    std::string s = "[" + text + "|";
    if (v.size() < 2) {
      s.append(kElapsedTimeFormat);
    } else if (i < formats.size()) {
      s.append(formats[i]);
    }
    out[i] = s + "]";
  }
  return out;
}

}  // namespace omnix::functions
