#include "omnixserver/pkg/events/engine/fields/functions/number.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/general/general.h"
#include "lib/helpers/general/in_range.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

namespace {

// The field that sepaAmount reads the record ID from.
constexpr std::string_view kRecordIDField = "ID";

// The literal first parameter, or null.
const valuefields::Field* firstLiteral(std::span<const fields::FieldPtr> params) {
  return params.empty() ? nullptr : valuefields::AsLiteral(params[0]);
}

fields::Simplified literal(variant::Variant v) {
  return {valuefields::NewField(std::move(v)), true};
}

// Whether the element at i of a generic list is the empty value (typed
// lists hold none).
bool emptyAt(const variant::VariantList* generic, size_t i) {
  return generic != nullptr && i < generic->size() && (*generic)[i].IsEmpty();
}

// The decimal places round takes: 0 to 3; any other count leaves the value.
int roundPlaces(int64_t places) {
  return places >= 0 && places <= 3 ? static_cast<int>(places) : -1;
}

// The words of a search pattern of match: alternatives separated by
// commas, each a list of words that must all occur.
using Alternatives = std::vector<std::vector<std::string>>;

// Lower-cased and with the letters that people confuse in names made equal,
// so that "Müller" and "muller", "Carl" and "Karl" meet.
std::string searchForm(std::string_view s) {
  return helpers::ReplaceForSmartSearch(helpers::ToLower(s));
}

Alternatives splitPattern(std::string_view pattern) {
  const std::string norm = searchForm(pattern);
  Alternatives out;
  size_t start = 0;
  while (start <= norm.size()) {
    size_t comma = norm.find(',', start);
    if (comma == std::string::npos) comma = norm.size();
    std::vector<std::string> words;
    const std::string_view alt = std::string_view(norm).substr(start, comma - start);
    size_t w = 0;
    while (w <= alt.size()) {
      size_t blank = alt.find(' ', w);
      if (blank == std::string_view::npos) blank = alt.size();
      if (blank > w) words.emplace_back(alt.substr(w, blank - w));
      w = blank + 1;
    }
    if (!words.empty()) out.push_back(std::move(words));
    start = comma + 1;
  }
  return out;
}

bool matchesText(const std::string& text, const Alternatives& alts) {
  for (const std::vector<std::string>& words : alts) {
    bool all = true;
    for (const std::string& w : words) {
      if (text.find(w) == std::string::npos) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

}  // namespace

// ---- abs, val ----------------------------------------------------------------

FunctionPtr NewFuncAbs(const Services&) { return SharedFunction<FuncAbs>(); }

FunctionPtr NewFuncVal(const Services&) {
  static const FunctionPtr shared = std::make_shared<FuncAbs>(true);
  return shared;
}

variant::RList FuncAbs::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                      gen::GetValueEnv* env) const {
  if (params.GetParams().empty()) return variant::NewVariantList(pids.size());
  // The list belongs to this call: Abs may work in place.
  return apply(params.EvalParams(pids, env)[0]);
}

fields::Simplified FuncAbs::Simplify(std::span<const fields::FieldPtr> params,
                                     fields::GetFieldEnv*) const {
  const valuefields::Field* l = firstLiteral(params);
  if (l == nullptr) return {};
  return literal(apply(variant::VariantList{l->Value}).Item(0));
}

// ---- int -------------------------------------------------------------------

FunctionPtr NewFuncInt(const Services&) { return SharedFunction<FuncInt>(); }

variant::RList FuncInt::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                      gen::GetValueEnv* env) const {
  if (params.GetParams().empty()) return variant::NewVariantList(pids.size());
  const variant::RList v = params.EvalParams(pids, env)[0];
  const variant::IntList ints = v.Val().ToInt();
  const variant::VariantList* generic = v.Get<variant::VariantList>();
  if (generic == nullptr) return ints;
  variant::VariantList out(generic->size());
  for (size_t i = 0; i < out.size() && i < ints.size(); ++i) {
    if (!(*generic)[i].IsEmpty()) out[i] = variant::RInt(ints[i]);
  }
  return out;
}

fields::Simplified FuncInt::Simplify(std::span<const fields::FieldPtr> params,
                                     fields::GetFieldEnv*) const {
  const valuefields::Field* l = firstLiteral(params);
  if (l == nullptr) return {};
  if (l->Value.IsEmpty()) return literal(variant::Variant());
  return literal(variant::RInt(l->Value.val().toInt()));
}

// ---- round -----------------------------------------------------------------

FunctionPtr NewFuncRound(const Services&) { return SharedFunction<FuncRound>(); }

variant::RList FuncRound::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                        gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  if (params.GetParams().empty()) return variant::NewVariantList(n);
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::DecimalList dec = v[0].ToDecimal();
  const variant::IntList places = v.size() >= 2 ? v[1].ToInt() : variant::IntList(n);
  const variant::VariantList* generic = v[0].Get<variant::VariantList>();
  variant::VariantList out(n);
  for (size_t i = 0; i < n && i < dec.size() && i < places.size(); ++i) {
    if (emptyAt(generic, i)) continue;
    out[i] = variant::RDecimal(dec[i].Round(roundPlaces(places[i])));
  }
  return out;
}

// ---- sqrt ------------------------------------------------------------------

FunctionPtr NewFuncSqrt(const Services&) { return SharedFunction<FuncSqrt>(); }

variant::RList FuncSqrt::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                       gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  if (params.GetParams().empty()) return variant::NewVariantList(n);
  const variant::RList v = params.EvalParams(pids, env)[0];
  const variant::Float64List f = v.ToFloat64();
  const variant::VariantList* generic = v.Get<variant::VariantList>();
  variant::VariantList out(n);
  for (size_t i = 0; i < n && i < f.size(); ++i) {
    if (emptyAt(generic, i) || f[i] < 0) continue;
    out[i] = variant::RFloat(std::sqrt(f[i]));
  }
  return out;
}

fields::Simplified FuncSqrt::Simplify(std::span<const fields::FieldPtr> params,
                                      fields::GetFieldEnv*) const {
  const valuefields::Field* l = firstLiteral(params);
  if (l == nullptr) return {};
  const double x = l->Value.toFloat64();
  if (l->Value.IsEmpty() || x < 0) return literal(variant::Variant());
  return literal(variant::RFloat(std::sqrt(x)));
}

// ---- min, max --------------------------------------------------------------

FunctionPtr NewFuncMin(const Services&) { return SharedFunction<FuncMin>(); }

FunctionPtr NewFuncMax(const Services&) {
  static const FunctionPtr shared = std::make_shared<FuncMin>(true);
  return shared;
}

variant::RList FuncMin::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                      gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  if (params.GetParams().empty()) return variant::NewVariantList(n);
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  // A generic list of the first parameter is this call's own and is
  // overwritten; a typed one is converted into a new list.
  variant::VariantList cur = v[0].ToVariant();
  for (size_t k = 1; k < v.size(); ++k) {
    if (v[k].IsAbsent()) continue;
    v[k].Visit([&](const auto& l) {
      for (size_t i = 0; i < n && i < l.size() && i < cur.size(); ++i) {
        const variant::Variant x = variant::list_detail::ElementVariant(l[i]);
        if (max_) {
          // Empty values are skipped; ties go to the later parameter.
          if (!x.IsEmpty() && !x.less(cur[i], nullptr)) cur[i] = x;
        } else if (x.less(cur[i], nullptr)) {
          cur[i] = x;
        }
      }
    });
  }
  return cur;
}

// ---- quersumme -------------------------------------------------------------

FunctionPtr NewFuncQuersumme(const Services&) { return SharedFunction<FuncQuersumme>(); }

variant::RList FuncQuersumme::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                            gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::IntList out(n);
  if (params.GetParams().empty()) return out;
  const variant::StringList texts = params.EvalParams(pids, env)[0].ToString();
  for (size_t i = 0; i < n && i < texts.size(); ++i) {
    int64_t sum = 0;
    for (char c : texts[i]) {
      if (c >= '0' && c <= '9') sum += c - '0';
    }
    out[i] = sum;
  }
  return out;
}

// ---- inrange ---------------------------------------------------------------

FunctionPtr NewFuncInRange(const Services&) { return SharedFunction<FuncInRange>(); }

variant::RList FuncInRange::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                          gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::BoolList out(n);
  if (params.GetParams().size() < 2) return out;
  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::IntList numbers = v[0].ToInt();
  const variant::StringList ranges = v[1].ToString();
  for (size_t i = 0; i < n && i < numbers.size() && i < ranges.size(); ++i) {
    out[i] = helpers::InRangeNumber(numbers[i], ranges[i]);
  }
  return out;
}

// ---- match -----------------------------------------------------------------

FunctionPtr NewFuncMatch(const Services&) { return SharedFunction<FuncMatch>(); }

variant::RList FuncMatch::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                        gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() < 2) return variant::NewVariantList(n);
  const variant::RList values = EvalField(p[0], pids, env);
  const valuefields::Field* constant = valuefields::AsLiteral(p[1]);
  variant::StringList patterns;
  std::string pattern;
  if (constant != nullptr) {
    pattern = constant->Value.toString();
  } else {
    patterns = EvalField(p[1], pids, env).ToString();
  }
  Alternatives alts = splitPattern(pattern);
  variant::BoolList out(n);
  for (size_t i = 0; i < n && i < values.size(); ++i) {
    if (constant == nullptr) {
      if (i >= patterns.size()) break;
      // Neighbours usually share their pattern: split it only when it changes.
      if (i == 0 || patterns[i] != pattern) {
        pattern = patterns[i];
        alts = splitPattern(pattern);
      }
    }
    const variant::Variant v = values.Item(static_cast<int64_t>(i));
    const variant::Type t = v.getType();
    if (t == variant::TypeRInt || t == variant::TypeRBool) {
      out[i] = helpers::InRangeNumber(v.toInt(), pattern);
    } else {
      out[i] = matchesText(searchForm(v.toString()), alts);
    }
  }
  return out;
}

// ---- ordinal ---------------------------------------------------------------

FunctionPtr NewFuncOrdinal(const Services&) { return SharedFunction<FuncOrdinal>(); }

namespace {

std::string ordinalText(int64_t n) { return n > 0 ? helpers::Ordinal(n) : std::string(); }

}  // namespace

variant::RList FuncOrdinal::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                          gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  if (params.GetParams().empty()) return out;
  const variant::IntList numbers = params.EvalParams(pids, env)[0].ToInt();
  for (size_t i = 0; i < n && i < numbers.size(); ++i) out[i] = ordinalText(numbers[i]);
  return out;
}

fields::Simplified FuncOrdinal::Simplify(std::span<const fields::FieldPtr> params,
                                         fields::GetFieldEnv*) const {
  const valuefields::Field* l = firstLiteral(params);
  if (l == nullptr) return {};
  return literal(variant::RString(ordinalText(l->Value.toInt())));
}

// ---- sepaAmount ------------------------------------------------------------

FunctionPtr NewFuncSepaAmount(const Services& services) {
  return std::make_shared<FuncSepaAmount>(services.Fields);
}

void FuncSepaAmount::AddDependency(dependency::Dependency& d,
                                   std::span<const fields::FieldPtr>) const {
  if (registry_ == nullptr) return;
  if (const fields::FieldPtr id = registry_->GetField(kRecordIDField, nullptr))
    id->AddDependency(d);
}

namespace {

// The amount of the first line "<id>;<amount>[;...]" of the text: the empty
// value without such a line, 0 for an amount that is no number with a point.
variant::Variant sepaAmountOf(std::string_view text, const std::string& prefix) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(prefix)) {
      std::string_view amount = line.substr(prefix.size());
      amount = amount.substr(0, amount.find(';'));
      auto [d, err] = decimal::Decimal::FromString(amount);
      return variant::RDecimal(err ? decimal::Decimal() : d);
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

variant::RList FuncSepaAmount::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                             gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::VariantList out(n);
  if (params.GetParams().empty() || registry_ == nullptr) return out;
  const fields::FieldPtr idField = registry_->GetField(kRecordIDField, nullptr);
  if (!idField) return out;
  const variant::StringList texts = params.EvalParams(pids, env)[0].ToString();
  const variant::StringList ids = idField->GetValueMulti(pids, env).ToString();
  for (size_t i = 0; i < n && i < texts.size() && i < ids.size(); ++i) {
    out[i] = sepaAmountOf(texts[i], ids[i] + ";");
  }
  return out;
}

}  // namespace omnix::functions
