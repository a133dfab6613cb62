#include "omnixserver/pkg/events/engine/fields/resultfields/result_fields.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "lib/helpers/unicode.h"

namespace omnix::resultfields {
namespace {

// The fixed names: upper-case name, result and code.
struct fixedName {
  std::string_view name;
  int64_t result;
  SubFieldResult code;
};
constexpr std::array<fixedName, 15> kFixedNames = {{
    {"TIME", kResultFinish, kText},
    {"TIMETEXT", kResultFinish, kText},
    {"TIMESET", kResultFinish, kTimeSet},
    {"FINISHED", kResultFinish, kTimeSet},
    {"ROUNDEDTIME", kResultFinish, kRounded},
    {"DECIMALTIME", kResultFinish, kDecimal},
    {"TIMEINFO", kResultFinish, kInfo},
    {"STARTED", kResultStart, kExists},
    {"MINTIMEID", kResultT0, kMinTimeID},
    {"MAXTIMEID", kResultT0, kMaxTimeID},
    {"NUMBEROFTIMES", kResultT0, kNumberOfTimes},
    {"TIMEDIFFERENCE", kResultT0, kDecimal},
    {"TIMEDIFFERENCETEXT", kResultT0, kText},
    {"FINISHTIMELIMIT", kResultFinishTimeLimit, kDecimal},
    {"FINISHTIMELIMITTEXT", kResultFinishTimeLimit, kText},
}};

// The numbered names, in the order they are tried: the prefix before the
// digits and the code. A name matches when it is the prefix followed by
// digits and nothing else (the same as the pattern ^PREFIX([0-9]+)$).
struct numberedName {
  std::string_view prefix;
  SubFieldResult code;
};
constexpr std::array<numberedName, 8> kNumberedNames = {{
    {"TIMESET", kTimeSet},
    {"TIMETEXT", kText},
    {"DECIMALTIME", kDecimal},
    {"ROUNDEDTIME", kRounded},
    {"TIMEINFO", kInfo},
    {"TIME", kText},
    {"T", kDecimal},
    {"TR", kRounded},
}};

// The text-form suffixes of codes 3 to 10.
std::string_view suffixOf(SubFieldResult code) {
  switch (code) {
    case kExists:
      return ".Exists";
    case kTimeSet:
      return ".TimeSet";
    case kText:
      return ".Text";
    case kRounded:
      return ".Rounded";
    case kDecimal:
      return ".Decimal";
    case kInfo:
      return ".Info";
    case kName:
      return ".Name";
    case kOverwritten:
      return ".Overwritten";
    default:
      return "";
  }
}

// The formula of an aggregate code.
std::string_view aggregateFormula(SubFieldResult code) {
  switch (code) {
    case kMinTimeID:
      return "TMinID(1;999999)";
    case kMaxTimeID:
      return "TMaxID(1;999999)";
    default:
      return "TCount(1;999999)";
  }
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The digits as a number; none when they do not fit (no such result can
// exist then).
std::optional<int64_t> number(std::string_view digits) {
  int64_t n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return n;
}

Field::reader readerOf(SubFieldResult code) {
  switch (code) {
    case kMinTimeID:
    case kMaxTimeID:
    case kNumberOfTimes:
      return &Field::getValueMultiAggregate;
    case kExists:
      return &Field::getValueMultiExists;
    case kTimeSet:
      return &Field::getValueMultiTimeSet;
    case kText:
      return &Field::getValueMultiTimeText;
    case kRounded:
      return &Field::getValueMultiRounded;
    case kDecimal:
      return &Field::getValueMultiDecimal;
    case kInfo:
      return &Field::getValueMultiInfo;
    case kName:
      return &Field::getValueMultiName;
    case kOverwritten:
      return &Field::getValueMultiOverwritten;
    default:
      return nullptr;
  }
}

}  // namespace

ParsedSubField ParseSubField(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, SubFieldResult>, 9> kSubFields = {{
      {"INFO", kInfo},
      {"NAME", kName},
      {"TEXT", kText},
      {"EXISTS", kExists},
      {"DECIMAL", kDecimal},
      {"ROUNDED", kRounded},
      {"TIMESET", kTimeSet},
      {"POSITIVE", kTimeSet},
      {"OVERWRITTEN", kOverwritten},
  }};
  const std::string upper = helpers::ToUpper(text);
  for (const auto& [name, code] : kSubFields) {
    if (upper == name) return {code, true};
  }
  return {};
}

// ---- Field ----

void Field::AddDependency(dependency::Dependency& d) const {
  engine::Results* results = resultFields_->Results.get();
  if (results == nullptr) return;
  if (SubField <= kNumberOfTimes) {
    engine::Results::EntityIDList all = results->EntityIDsAllResults();
    for (int64_t id : all.ids) {
      if (!d.existing(id)) d.AddEntity(id);
    }
    if (all.interRecord) d.InterRecordDependency = true;
    return;
  }
  calculator::FoundResult f = results->GetCalculator(ResultID);
  if (!f.found || !f.calc) return;
  if (!d.existing(f.calc->EntityID())) d.AddEntity(f.calc->EntityID());
  // Whether the result reads other participants is known only after it
  // worked out its own inputs; HasInterRecordDependency does so on demand.
  if (f.calc->HasInterRecordDependency()) d.InterRecordDependency = true;
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  if (fctGetValueMulti_ == nullptr) return variant::NewVariantList(pids.size());
  return (this->*fctGetValueMulti_)(ResultID, pids, env);
}

fields::FieldPtr Field::SelfForSort(int) const {
  if (SubField != kText) return shared_from_this();
  return resultFields_->newField(kDecimal, ResultID, false);
}

variant::RList Field::getValueMultiAggregate(int64_t, const gen::PartIDList& pids,
                                             gen::GetValueEnv* env) const {
  fields::Fields* reg = resultFields_->Registry();
  fields::FieldPtr f =
      reg != nullptr ? reg->GetField(aggregateFormula(SubField), nullptr) : nullptr;
  if (!f) return variant::NewVariantList(pids.size());
  return f->GetValueMulti(pids, env);
}

// The readers find the calculator once per read; a result without one
// (deleted since the field was made) reads empty values.
calculator::ResultPtr Field::calculatorOf(int64_t id) const {
  if (!resultFields_->Results) return nullptr;
  calculator::FoundResult f = resultFields_->Results->GetCalculator(id);
  return f.found ? f.calc : nullptr;
}

variant::RList Field::getValueMultiExists(int64_t id, const gen::PartIDList& pids,
                                          gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiExists(pids, env);
}

variant::RList Field::getValueMultiTimeSet(int64_t id, const gen::PartIDList& pids,
                                           gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiTimeSet(pids, env);
}

variant::RList Field::getValueMultiTimeText(int64_t id, const gen::PartIDList& pids,
                                            gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiTimeText(pids, env);
}

variant::RList Field::getValueMultiRounded(int64_t id, const gen::PartIDList& pids,
                                           gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiRounded(pids, env);
}

variant::RList Field::getValueMultiDecimal(int64_t id, const gen::PartIDList& pids,
                                           gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiDecimal(pids, env);
}

variant::RList Field::getValueMultiInfo(int64_t id, const gen::PartIDList& pids,
                                        gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiInfo(pids, env);
}

variant::RList Field::getValueMultiName(int64_t id, const gen::PartIDList& pids,
                                        gen::GetValueEnv*) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiName(pids);
}

variant::RList Field::getValueMultiOverwritten(int64_t id, const gen::PartIDList& pids,
                                               gen::GetValueEnv* env) const {
  calculator::ResultPtr c = calculatorOf(id);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetValueMultiOverwritten(pids, env);
}

// ---- ResultFields ----

bool ResultFields::exists(int64_t id) const {
  if (id == kResultT0) return true;
  if (!Results) return false;
  auto [item, err] = Results->GetByID(id);
  return !err && item != nullptr;
}

fields::FieldPtr ResultFields::fixedOrNumbered(const std::string& upper) const {
  for (const fixedName& f : kFixedNames) {
    if (upper == f.name) return newField(f.code, f.result, false);
  }
  const std::string_view u(upper);
  for (const numberedName& p : kNumberedNames) {
    if (!u.starts_with(p.prefix) || !allDigits(u.substr(p.prefix.size()))) continue;
    const std::optional<int64_t> n = number(u.substr(p.prefix.size()));
    if (n && exists(*n)) return newField(p.code, *n, false);
  }
  // TIME<n>.<sub-field>
  if (u.starts_with("TIME")) {
    const std::string_view rest = u.substr(4);
    const size_t dot = rest.find('.');
    if (dot != std::string_view::npos && dot + 1 < rest.size() && allDigits(rest.substr(0, dot))) {
      const std::optional<int64_t> n = number(rest.substr(0, dot));
      const ParsedSubField sub = ParseSubField(rest.substr(dot + 1));
      if (n && sub.ok && exists(*n)) return newField(sub.code, *n, false);
    }
  }
  // TIME.<sub-field>: the finish result.
  if (u.starts_with("TIME.") && u.size() > 5) {
    const ParsedSubField sub = ParseSubField(u.substr(5));
    if (sub.ok) return newField(sub.code, kResultFinish, false);
  }
  return nullptr;
}

fields::FieldPtr ResultFields::userName(const std::string& upper) const {
  if (!Results) return nullptr;
  {
    auto [item, err] = Results->GetByName(upper);
    if (!err && item) return newField(kText, item->ID, true);
  }
  const size_t dot = upper.rfind('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  const ParsedSubField sub = ParseSubField(std::string_view(upper).substr(dot + 1));
  if (!sub.ok) return nullptr;
  auto [item, err] = Results->GetByName(std::string_view(upper).substr(0, dot));
  if (err || !item) return nullptr;
  return newField(sub.code, item->ID, true);
}

fields::HandlerResult ResultFields::GetField(std::string_view name, fields::IsFieldMode mode,
                                             fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  if (mode != fields::kModeAll && mode != fields::kModeFixedNames &&
      mode != fields::kModeUserNames) {
    return {};
  }
  const std::string upper = helpers::ToUpper(name);
  fields::FieldPtr f;
  if (mode != fields::kModeUserNames) f = fixedOrNumbered(upper);
  if (!f && mode != fields::kModeFixedNames) f = userName(upper);
  if (!f) return {};
  return {std::move(f), true};
}

fields::FieldPtr ResultFields::newField(SubFieldResult code, int64_t resultID, bool byName) const {
  std::string text;
  if (code == kMinTimeID) {
    text = "MinTimeID";
  } else if (code == kMaxTimeID) {
    text = "MaxTimeID";
  } else if (code == kNumberOfTimes) {
    text = "NumberOfTimes";
  } else if (resultID == kResultFinish && code == kTimeSet) {
    text = "Finished";
  } else if (resultID == kResultFinish && code == kText) {
    text = "Time";
  } else if (resultID == kResultFinish && code == kRounded) {
    text = "RoundedTime";
  } else if (resultID == kResultFinish && code == kDecimal) {
    text = "DecimalTime";
  } else if (resultID == kResultFinish && code == kInfo) {
    text = "TimeInfo";
  } else if (resultID == kResultFinish) {
    // Exists, Name and Overwritten of the finish result have no name of
    // their own; TIME.<sub-field> resolves back to them.
    text = "Time";
    text += suffixOf(code);
  } else if (resultID == kResultFinishTimeLimit && code == kText) {
    text = "FinishTimeLimitText";
  } else if (resultID == kResultFinishTimeLimit && code == kDecimal) {
    text = "FinishTimeLimit";
  } else if (resultID == kResultStart && code == kExists) {
    text = "Started";
  } else {
    std::string base = "Time" + std::to_string(resultID);
    if (byName && Results) {
      auto [item, err] = Results->GetByID(resultID);
      if (!err && item) base = item->Name;
    }
    text = base;
    text += suffixOf(code);
  }
  return std::make_shared<Field>(resultID, code, this, readerOf(code), std::move(text));
}

}  // namespace omnix::resultfields
