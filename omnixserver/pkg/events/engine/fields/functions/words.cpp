#include "omnixserver/pkg/events/engine/fields/functions/words.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::functions {

namespace {

// ---- English ---------------------------------------------------------------

constexpr std::array<std::string_view, 20> kSmall = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
// The scale words of the groups of three digits above the units.
constexpr std::array<std::string_view, 4> kScales = {"", "thousand", "million", "billion"};

// The words of 0 to 999 ("" for 0).
std::string englishGroup(int g) {
  std::string s;
  const int h = g / 100;
  const int r = g % 100;
  if (h != 0) {
    s.append(kSmall[h]).append(" hundred");
    if (r != 0) s += ' ';
  }
  if (r >= 20) {
    s.append(kTens[r / 10]);
    if (r % 10 != 0) s.append("-").append(kSmall[r % 10]);
  } else if (r >= 1) {
    s.append(kSmall[r]);
  }
  return s;
}

// ---- German ----------------------------------------------------------------

// The pieces of the digits 1 to 9 as they begin the tens ("sechzig", "siebzig").
constexpr std::array<std::string_view, 10> kDigitPieces = {"",     "ein",  "zwei", "drei", "vier",
                                                           "fünf", "sech", "sieb", "acht", "neun"};

// A digit 1 to 9 standing on its own or before "und" or "hundert": six and
// seven take their full forms ("sechs", "sieben").
std::string germanDigit(int d) {
  std::string s(kDigitPieces[d]);
  if (d == 6) s += "s";
  if (d == 7) s += "en";
  return s;
}

// The tens 2 to 9 ("zwanzig", "dreißig", "vierzig").
std::string germanTens(int t) {
  if (t == 2) return "zwanzig";
  if (t == 3) return "dreißig";
  return std::string(kDigitPieces[t]) + "zig";
}

}  // namespace

std::string EnglishWords(int64_t n) {
  if (n == 0) return std::string(kSmall[0]);
  // The groups of three digits come from repeated division in floating
  // point; digits beyond the billions are not spoken.
  double x = std::fabs(static_cast<double>(n));
  std::array<int, 4> groups{};
  for (int& g : groups) {
    g = static_cast<int>(std::fmod(x, 1000.0));
    x /= 1000.0;
  }
  std::string s = englishGroup(groups[0]);
  for (size_t i = 1; i < groups.size(); ++i) {
    if (groups[i] == 0) continue;
    std::string front = englishGroup(groups[i]);
    front.append(" ").append(kScales[i]);
    if (!s.empty()) front += ' ';
    s = front + s;
  }
  return n < 0 ? "minus " + s : s;
}

std::string GermanWords(int64_t n) {
  if (n == 0) return "null";
  if (n < 0) return {};
  constexpr int64_t kMillion = 1'000'000;
  constexpr int64_t kThousand = 1'000;
  std::string s;
  for (const int64_t div : {kMillion, kThousand, int64_t{1}}) {
    if (n < div) continue;
    const int g = static_cast<int>((n / div) % 1000);
    const int h = g / 100;
    const int r = g % 100;
    if (h != 0) s.append(germanDigit(h)).append("hundert");
    if (r >= 20) {
      if (r % 10 != 0) s.append(germanDigit(r % 10)).append("und");
      s.append(germanTens(r / 10));
    } else if (div == 1 && n >= kThousand && g >= 1 && g <= 9) {
      s.append("und").append(germanDigit(r));  // "eintausendundeins"
    } else if (r >= 1 && r <= 9) {
      s.append(germanDigit(r));
    } else if (r == 11) {
      s.append("elf");
    } else if (r == 12) {
      s.append("zwölf");
    } else if (r >= 10) {
      s.append(kDigitPieces[r % 10]).append("zehn");  // "sechzehn", "siebzehn"
    }
    if (div == kMillion) {
      if (g == 1) {
        s = "einemillion";
      } else if (g > 1) {
        s.append("millionen");
      }
    } else if (div == kThousand) {
      if (g > 0) s.append("tausend");
    } else if (r == 1) {
      s.append("s");  // the last "ein" is spoken "eins"
    }
  }
  return s;
}

// ---- format ------------------------------------------------------------------

FunctionPtr NewFuncFormat(const Services& services) {
  return std::make_shared<FuncFormat>(services.Fields);
}

void FuncFormat::AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const {
  if (registry_ == nullptr) return;
  if (const fields::FieldPtr f = registry_->GetField(kContestDateUTCField, nullptr)) {
    f->AddDependency(d);
  }
}

variant::RList FuncFormat::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                         gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  const std::vector<fields::FieldPtr>& fieldsOf = params.GetParams();
  if (fieldsOf.empty()) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::RList& seconds = v[0];
  const variant::DecimalList times = seconds.Val().ToDecimal();
  // Only a generic list can hold the empty value among other values.
  const bool mayBeEmpty = seconds.Kind() == variant::ListKind::kVariant;

  // A literal format is read once; any other is each participant's own text.
  const valuefields::Field* literal =
      fieldsOf.size() >= 2 ? valuefields::AsLiteral(fieldsOf[1]) : nullptr;
  const bool perParticipant = fieldsOf.size() >= 2 && literal == nullptr;
  variant::StringList texts;
  if (perParticipant) texts = v[1].ToString();
  std::string constant = literal != nullptr ? literal->Value.toString() : std::string();
  if (constant.empty()) constant = kDefaultTimeFormat;

  std::shared_ptr<const times::TimeFormat> tf;  // the format of the last participant
  std::string_view tfText;                      // its text
  // The contest dates: loaded at the first participant whose format needs
  // them, then passed to every participant from there on.
  bool datesLoaded = false;
  variant::DateTimeList dates;
  std::vector<bool> dateKnown;  // whether the participant's contest date is there

  for (size_t i = 0; i < n && i < times.size(); ++i) {
    if (mayBeEmpty && seconds.Item(static_cast<int64_t>(i)).IsEmpty()) continue;
    std::string_view text = constant;
    if (perParticipant && i < texts.size() && !texts[i].empty()) text = texts[i];
    if (tf == nullptr || text != tfText) {
      tf = times::GetTimeFormat(text);
      tfText = tf->Format();
    }
    if (tf->HasUTC() && !datesLoaded) {
      datesLoaded = true;
      if (registry_ != nullptr) {
        if (const fields::FieldPtr f = registry_->GetField(kContestDateUTCField, nullptr)) {
          const variant::RList raw = f->GetValueMulti(pids, env);
          dates = raw.ToDateTime();
          dateKnown.resize(n, false);
          for (size_t k = 0; k < n && k < raw.size() && k < dates.size(); ++k) {
            dateKnown[k] = !raw.Item(static_cast<int64_t>(k)).IsEmpty() && !dates[k].IsZero();
          }
        }
      }
    }
    // A participant without a contest date is formatted without one (the UTC
    // forms then print the empty text).
    const datetime::DateTime* date = i < dateKnown.size() && dateKnown[i] ? &dates[i] : nullptr;
    out[i] = tf->FormatTime(times[i], date);
  }
  return out;
}

// ---- numberToWords, zahlinwort --------------------------------------------

FunctionPtr NewFuncNumberToWords(const Services&) { return SharedFunction<FuncNumberToWords>(); }

FunctionPtr NewFuncZahlInWort(const Services&) {
  static const FunctionPtr shared = std::make_shared<FuncNumberToWords>(true);
  return shared;
}

variant::RList FuncNumberToWords::GetValueMulti(const gen::PartIDList& pids,
                                                const FuncParams& params,
                                                gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  if (params.GetParams().empty()) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::DecimalList amounts = v[0].Val().ToDecimal();
  const variant::StringList unit = v.size() >= 2 ? v[1].ToString() : variant::StringList(n);
  const variant::StringList cents = v.size() >= 3 ? v[2].ToString() : variant::StringList(n);
  const std::string_view join = german_ ? " und " : " and ";
  for (size_t i = 0; i < n && i < amounts.size() && i < unit.size() && i < cents.size(); ++i) {
    const int64_t raw = amounts[i].raw;
    const int64_t whole = raw / decimal::Decimals;
    const int64_t hundredths = raw % decimal::Decimals / 100;
    const auto words = [&](int64_t x) { return german_ ? GermanWords(x) : EnglishWords(x); };
    std::string s = words(whole);
    s.append(" ")
        .append(unit[i])
        .append(join)
        .append(words(hundredths))
        .append(" ")
        .append(cents[i]);
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    out[i] = s.substr(first, s.find_last_not_of(' ') - first + 1);
  }
  return out;
}

}  // namespace omnix::functions
