#include "omnixserver/pkg/events/engine/fields/functions/text_codes.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/general/general.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/functions/text_support.h"
#include "omnixserver/pkg/events/engine/participants.h"

namespace omnix::functions {

namespace {

using text::FoldLeadingLiterals;
using text::FromRunes;
using text::NamedFunction;
using text::Runes;

// ---- The fixed expressions ------------------------------------------------------

// "^" and "$" anchor at the very start and end of the text (RE2 has no
// end-of-line meaning for "$" by default), so a trailing line feed fails.
// Compiled on first use and never destroyed: tasks may still test texts
// while the program exits.
const RE2& regex(const char* pattern) {
  return *new RE2(pattern);  // called once per expression, from the statics below
}
const RE2& isAlphaExp() {
  static const RE2& re = regex("^[a-zA-Z]*$");
  return re;
}
const RE2& isNumericExp() {
  static const RE2& re = regex("^[0-9]+$");
  return re;
}
const RE2& uciIDexp() {
  static const RE2& re = regex("^[0-9]{11}$");
  return re;
}

bool isAlpha(std::string_view s) { return RE2::PartialMatch(s, isAlphaExp()); }

// Three letters, a year from 1900 to 2100, a month and a day, compared as
// byte texts (so "19A0" lies between the year bounds); no check digit.
bool isUCICode(std::string_view s) {
  if (s.size() != 11) return false;
  const std::string_view year = s.substr(3, 4), month = s.substr(7, 2), day = s.substr(9, 2);
  if (year < "1900" || year > "2100") return false;
  if (month < "01" || month > "12") return false;
  if (day < "01" || day > "31") return false;
  return isAlpha(s.substr(0, 3));
}

bool isUCIID(std::string_view s) { return RE2::PartialMatch(s, uciIDexp()); }

// ---- CRC-7 ----------------------------------------------------------------------------

// The generator x^7 + x^3 + 1 shifted into the top seven bits of a byte, with
// the x^7 term as bit 7 kept so that a shifted-out bit is cleared by the XOR.
constexpr uint8_t kCrc7Poly = 0x89;

constexpr std::array<uint8_t, 256> makeCrc7Table() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    auto c = static_cast<uint8_t>((i & 0x80) ? i ^ kCrc7Poly : i);
    for (int j = 0; j < 7; ++j) {
      c = static_cast<uint8_t>(c << 1);
      if (c & 0x80) c ^= kCrc7Poly;
    }
    t[static_cast<size_t>(i)] = c;
  }
  return t;
}

constexpr std::array<uint8_t, 256> mlCRC7Table = makeCrc7Table();

// ---- Names ----------------------------------------------------------------------------

// Name particles that stay in lower case.
constexpr std::array<std::string_view, 6> kLowerCaseParticles = {"de",  "zu",  "der",
                                                                 "und", "van", "von"};

// A lower-cased name part with its first `count` characters upper-cased.
std::string upperFirst(std::string_view part, size_t count) {
  std::u32string r = Runes(part);
  for (size_t i = 0; i < r.size() && i < count; ++i) r[i] = helpers::ToUpperRune(r[i]);
  return FromRunes(r);
}

std::string correctPart(std::string_view raw) {
  std::string part = helpers::ToLower(helpers::TrimSpace(raw));
  if (part.empty()) return part;
  if (std::find(kLowerCaseParticles.begin(), kLowerCaseParticles.end(), part) !=
      kLowerCaseParticles.end()) {
    return part;
  }
  // o'brien -> O'Brien
  if (part.size() > 2 && part.starts_with("o'")) return upperFirst(part, 3);
  return upperFirst(part, 1);
}

// The pieces of s between every occurrence of sep, empty ones included.
std::vector<std::string_view> splitAll(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t from = 0;;) {
    const size_t at = s.find(sep, from);
    out.push_back(
        s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

// ---- The function objects -------------------------------------------------------------

// A test of one text per participant; false without a parameter.
template <bool (*Test)(std::string_view)>
class TextTest : public NamedFunction {
 public:
  explicit TextTest(std::string_view name) : NamedFunction(name) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::BoolList out(n);
    if (params.GetParams().empty()) return out;
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = Test(s[i]);
    return out;
  }
};

bool isNumeric(std::string_view s) { return RE2::PartialMatch(s, isNumericExp()); }

class FuncIsNumeric final : public TextTest<&isNumeric> {
 public:
  FuncIsNumeric() : TextTest("isNumeric") {}
};
class FuncIsValidEmail final : public TextTest<&helpers::IsEmailValid> {
 public:
  FuncIsValidEmail() : TextTest("isValidEmail") {}
};
class FuncIsUcicode final : public TextTest<&isUCICode> {
 public:
  FuncIsUcicode() : TextTest("isUcicode") {}
};
class FuncIsUciID final : public TextTest<&isUCIID> {
 public:
  FuncIsUciID() : TextTest("isUciid") {}
};

// Only texts are tested: a list of numbers, truth values or dates gives
// false everywhere, whatever its text form.
class FuncIsAlpha final : public NamedFunction {
 public:
  FuncIsAlpha() : NamedFunction("isAlpha") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::BoolList out(n);
    if (params.GetParams().empty()) return out;
    const variant::RList v = params.EvalParams(pids, env)[0];
    if (v.Kind() != variant::ListKind::kString && v.Kind() != variant::ListKind::kVariant) {
      return out;
    }
    const variant::StringList s = v.ToString();
    for (size_t i = 0; i < n; ++i) out[i] = isAlpha(s[i]);
    return out;
  }
};

// A function of one text that gives a text.
template <std::string (*Map)(std::string_view)>
class TextMap : public NamedFunction {
 public:
  explicit TextMap(std::string_view name) : NamedFunction(name) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().empty()) return out;
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = Map(s[i]);
    return out;
  }
};

std::string md5Upper(std::string_view s) { return helpers::ToUpper(helpers::GetMD5Hash(s)); }

class FuncRemoveAccents final : public TextMap<&helpers::RemoveAccents> {
 public:
  FuncRemoveAccents() : TextMap("removeAccents") {}
};
class FuncMd5 final : public TextMap<&md5Upper> {
 public:
  FuncMd5() : TextMap("md5") {}
};
class FuncURLEncode final : public TextMap<&helpers::URLEscape>, public FuncWithSimplify {
 public:
  FuncURLEncode() : TextMap("urlencode") {}
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    return FoldLeadingLiterals(*this, params, 1);
  }
};

class FuncCorrectSpelling final : public NamedFunction {
 public:
  FuncCorrectSpelling() : NamedFunction("correctSpelling") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::VariantList(n);
    variant::StringList out(n);
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = CorrectSpelling(s[i]);
    return out;
  }
};

class FuncMatchname final : public NamedFunction {
 public:
  explicit FuncMatchname(engine::Participants* participants)
      : NamedFunction("matchname"), participants_(participants) {}

  // The names are inputs: a renamed participant is matched again.
  void AddDependency(dependency::Dependency& d, std::span<const fields::FieldPtr>) const override {
    if (participants_ != nullptr) d.AddEntity(participants_->EntityID());
  }

  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::BoolList out(n);
    const std::vector<fields::FieldPtr>& p = params.GetParams();
    if (p.empty() || participants_ == nullptr) return out;
    // A literal search text is split into words once for everyone.
    std::vector<std::string> words;
    variant::StringList texts;
    const valuefields::Field* literal = valuefields::AsLiteral(p[0]);
    if (literal != nullptr) {
      words = SearchWords(literal->Value.toString());
    } else {
      texts = params.EvalParams(pids, env)[0].ToString();
    }
    for (size_t i = 0; i < n; ++i) {
      auto [part, err] = participants_->ParticipantByPID(pids[i]);
      if (err || part == nullptr) {
        log::Warn().Err(err, "error getting participant in FuncMatchname");
        continue;
      }
      if (literal == nullptr) words = SearchWords(i < texts.size() ? texts[i] : std::string());
      out[i] = MatchName(part->SmartSearchName(), words);
    }
    return out;
  }

 private:
  engine::Participants* participants_;  // the event's participants; null: every answer false
};

class FuncReduceChars final : public NamedFunction {
 public:
  FuncReduceChars() : NamedFunction("reduceChars") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().size() < 2) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::StringList allowed = v[1].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = helpers::ReduceChars(s[i], allowed[i]);
    return out;
  }
};

class FuncCrc7 final : public NamedFunction {
 public:
  FuncCrc7() : NamedFunction("crc7") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::VariantList(n);
    variant::IntList out(n);
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = Crc7(s[i]);
    return out;
  }
};

class FuncSimilarity final : public NamedFunction {
 public:
  FuncSimilarity() : NamedFunction("similarity") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().size() < 2) return variant::VariantList(n);
    variant::Float64List out(n);
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList a = v[0].ToString();
    const variant::StringList b = v[1].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = JaroWinkler(a[i], b[i]);
    return out;
  }
};

}  // namespace

uint8_t Crc7(std::string_view bytes) {
  uint8_t r = 0;
  for (const char c : bytes) {
    r = mlCRC7Table[static_cast<uint8_t>((r << 1) ^ static_cast<uint8_t>(c))];
  }
  return r;
}

double JaroWinkler(std::string_view a, std::string_view b) {
  // The prefix bonus: its scale, the longest prefix it counts, and the Jaro
  // similarity from which it applies.
  constexpr double kPrefixScale = 0.1;
  constexpr size_t kMaxPrefix = 4;
  constexpr double kBoostThreshold = 0.7;

  const std::u32string s = Runes(a), t = Runes(b);
  if (s == t) return 1;
  if (s.empty() || t.empty()) return 0;
  const size_t window = std::max(s.size(), t.size()) / 2;
  const size_t range = window > 0 ? window - 1 : 0;
  std::vector<bool> sMatched(s.size()), tMatched(t.size());
  size_t matches = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t from = i > range ? i - range : 0;
    const size_t to = std::min(i + range + 1, t.size());
    for (size_t j = from; j < to; ++j) {
      if (tMatched[j] || s[i] != t[j]) continue;
      sMatched[i] = tMatched[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0;
  // Matched characters that stand in another order, counted in halves.
  size_t outOfOrder = 0;
  for (size_t i = 0, j = 0; i < s.size(); ++i) {
    if (!sMatched[i]) continue;
    while (!tMatched[j]) ++j;
    if (s[i] != t[j]) ++outOfOrder;
    ++j;
  }
  const double m = static_cast<double>(matches);
  const double transpositions = static_cast<double>(outOfOrder) / 2;
  const double jaro = (m / static_cast<double>(s.size()) + m / static_cast<double>(t.size()) +
                       (m - transpositions) / m) /
                      3;
  if (jaro < kBoostThreshold) return jaro;
  size_t prefix = 0;
  while (prefix < kMaxPrefix && prefix < s.size() && prefix < t.size() && s[prefix] == t[prefix]) {
    ++prefix;
  }
  return jaro + static_cast<double>(prefix) * kPrefixScale * (1 - jaro);
}

std::string CorrectSpelling(std::string_view name) {
  std::string out;
  bool firstWord = true;
  for (const std::string_view word : splitAll(name, ' ')) {
    if (word.empty()) continue;
    if (!firstWord) out.push_back(' ');
    firstWord = false;
    bool firstPart = true;
    for (const std::string_view raw : splitAll(word, '-')) {
      const std::string part = correctPart(raw);
      if (part.empty()) continue;
      if (!firstPart) out.push_back('-');
      firstPart = false;
      out += part;
    }
  }
  return out;
}

FunctionPtr NewFuncIsAlpha(const Services&) { return text::Shared<FuncIsAlpha>(); }
FunctionPtr NewFuncIsNumeric(const Services&) { return text::Shared<FuncIsNumeric>(); }
FunctionPtr NewFuncIsValidEmail(const Services&) { return text::Shared<FuncIsValidEmail>(); }
FunctionPtr NewFuncIsUcicode(const Services&) { return text::Shared<FuncIsUcicode>(); }
FunctionPtr NewFuncIsUciID(const Services&) { return text::Shared<FuncIsUciID>(); }
FunctionPtr NewFuncReduceChars(const Services&) { return text::Shared<FuncReduceChars>(); }
FunctionPtr NewFuncRemoveAccents(const Services&) { return text::Shared<FuncRemoveAccents>(); }
FunctionPtr NewFuncCorrectSpelling(const Services&) { return text::Shared<FuncCorrectSpelling>(); }
FunctionPtr NewFuncMatchname(const Services& services) {
  return std::make_shared<FuncMatchname>(services.Participants);
}
FunctionPtr NewFuncURLEncode(const Services&) { return text::Shared<FuncURLEncode>(); }
FunctionPtr NewFuncMd5(const Services&) { return text::Shared<FuncMd5>(); }
FunctionPtr NewFuncCrc7(const Services&) { return text::Shared<FuncCrc7>(); }
FunctionPtr NewFuncSimilarity(const Services&) { return text::Shared<FuncSimilarity>(); }

std::vector<std::string> SearchWords(std::string_view text) {
  const std::string folded = helpers::ReplaceForSmartSearch(helpers::ToLower(text));
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t blank = folded.find(' ', start);
    words.emplace_back(folded.substr(start, blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return words;
}

bool MatchName(std::string_view smartSearchName, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return smartSearchName.find(w) != std::string_view::npos;
  });
}

}  // namespace omnix::functions
