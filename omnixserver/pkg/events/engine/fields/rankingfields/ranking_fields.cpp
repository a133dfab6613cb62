#include "omnixserver/pkg/events/engine/fields/rankingfields/ranking_fields.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"

namespace omnix::rankingfields {
namespace {

// A decimal integer with an optional sign and nothing else; none otherwise.
std::optional<int64_t> wholeNumber(std::string_view s, bool allowSign) {
  std::string_view digits = s;
  if (allowSign && !digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

Field::reader readerOf(subFieldRanking code) {
  switch (code) {
    case kRank:
      return &Field::getValueMultiRanks;
    case kRankP:
      return &Field::getValueMultiRanksP;
    case kRankTH:
      return &Field::getValueMultiRanksTH;
    case kMax:
      return &Field::getValueMultiRanksMax;
    default:
      return &Field::getValueMultiPosition;
  }
}

// The forward forms: prefix of the long form, word of the short form, code.
struct forwardForm {
  std::string_view prefix;
  std::string_view word;
  subFieldRanking code;
  std::string_view suffix;  // of the text form
};
constexpr std::array<forwardForm, 4> kForwardForms = {{
    {"PREV.", "PREV", kPrev, ".Prev."},
    {"NEXT.", "NEXT", kNext, ".Next."},
    {"TOP.", "TOP", kTop, ".Top."},
    {"LAST.", "LAST", kLast, ".Last."},
}};

}  // namespace

// ---- Field ----

fields::FieldPtr Field::ForwardField() const {
  if (forwardField_.empty()) return nullptr;
  fields::Fields* reg = rankingFields_->Registry();
  return reg != nullptr ? reg->GetField(forwardField_, nullptr) : nullptr;
}

engine::RankingPtr Field::calculatorOf(int64_t id, gen::GetValueEnv* env) const {
  if (!rankingFields_->Rankings) return nullptr;
  engine::FoundRanking f = rankingFields_->Rankings->GetCalculatorWithEnv(id, env);
  return f.found ? f.ranking : nullptr;
}

void Field::AddDependency(dependency::Dependency& d) const {
  if (!rankingFields_->Rankings) return;
  // Without a context the ad-hoc ranking is unknown, so -1 adds nothing.
  engine::FoundRanking f = rankingFields_->Rankings->GetCalculator(RankID);
  if (!f.found || !f.ranking) return;
  d.InterRecordDependency = true;
  if (!d.existing(f.ranking->EntityID())) d.AddEntity(f.ranking->EntityID());
  if (SubField >= kPrev) {
    if (fields::FieldPtr fwd = ForwardField()) fwd->AddDependency(d);
    d.TopPrevNextLastDependency = true;
  }
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return (this->*fctGetValueMulti_)(pids, RankID, env);
}

fields::FieldPtr Field::SelfForSort(int) const {
  if (SubField != kRankP && SubField != kRankTH) return shared_from_this();
  return rankingFields_->newField(RankID, kRank, "", false);
}

fields::Simplified Field::Simplify(const fields::FixedValues* fixed,
                                   fields::GetFieldEnv* env) const {
  if (forwardField_.empty()) return {};
  fields::FieldPtr fwd = ForwardField();
  if (!fwd) return {};
  fields::Simplified s = fwd->Simplify(fixed, env);
  if (!s.ok || !s.field) return {};
  return {rankingFields_->newField(RankID, SubField, s.field->ToString(false, 0), sourceByName_),
          true};
}

variant::RList Field::getValueMultiRanks(const gen::PartIDList& pids, int64_t id,
                                         gen::GetValueEnv* env) const {
  engine::RankingPtr c = calculatorOf(id, env);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetRanks(pids, env);
}

variant::RList Field::getValueMultiRanksP(const gen::PartIDList& pids, int64_t id,
                                          gen::GetValueEnv* env) const {
  engine::RankingPtr c = calculatorOf(id, env);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetRanksP(pids, env);
}

variant::RList Field::getValueMultiRanksTH(const gen::PartIDList& pids, int64_t id,
                                           gen::GetValueEnv* env) const {
  engine::RankingPtr c = calculatorOf(id, env);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetRanksTH(pids, env);
}

variant::RList Field::getValueMultiRanksMax(const gen::PartIDList& pids, int64_t id,
                                            gen::GetValueEnv* env) const {
  engine::RankingPtr c = calculatorOf(id, env);
  if (!c) return variant::NewVariantList(pids.size());
  return c->GetMaxRanks(pids, env);
}

variant::RList Field::getValueMultiPosition(const gen::PartIDList& pids, int64_t id,
                                            gen::GetValueEnv* env) const {
  engine::RankingPtr c = calculatorOf(id, env);
  if (!c) return variant::NewVariantList(pids.size());
  fields::FieldPtr fwd = ForwardField();
  if (!fwd) return variant::NewVariantList(pids.size());
  switch (SubField) {
    case kPrev:
      return c->GetPrevPosFieldValueMulti(pids, *fwd, env);
    case kNext:
      return c->GetNextPosFieldValueMulti(pids, *fwd, env);
    case kTop:
      return c->GetTopPosFieldValueMulti(pids, *fwd, env);
    default:
      return c->GetLastPosFieldValueMulti(pids, *fwd, env);
  }
}

// ---- RankingFields ----

bool RankingFields::exists(int64_t id) const {
  if (!Rankings) return false;
  auto [item, err] = Rankings->GetByID(id);
  return !err && item != nullptr;
}

fields::HandlerResult RankingFields::getSubField(int64_t rankID, std::string_view subField,
                                                 bool byName) const {
  const std::string s = helpers::ToUpper(subField);
  auto field = [&](subFieldRanking code, std::string forward) -> fields::HandlerResult {
    return {newField(rankID, code, std::move(forward), byName), true};
  };
  if (s.empty() || s == "RANK") return field(kRank, "");
  if (s == "P") return field(kRankP, "");
  if (s == "TH") return field(kRankTH, "");
  if (s == "MAX") return field(kMax, "");
  const std::string_view sv(s);
  for (const forwardForm& f : kForwardForms) {
    if (sv.starts_with(f.prefix)) return field(f.code, std::string(sv.substr(f.prefix.size())));
  }
  // Short forms name a result time: Prev3 (unrounded), Top1Text, Last2R.
  std::string_view rest = sv;
  std::string_view suffix = ".DECIMAL";
  if (rest.ends_with("TEXT")) {
    rest.remove_suffix(4);
    suffix = ".TEXT";
  } else if (rest.ends_with("R")) {
    rest.remove_suffix(1);
    suffix = ".ROUNDED";
  }
  for (const forwardForm& f : kForwardForms) {
    if (!rest.starts_with(f.word)) continue;
    const std::optional<int64_t> n = wholeNumber(rest.substr(f.word.size()), false);
    if (!n) continue;
    return field(f.code, "TIME" + std::to_string(*n) + std::string(suffix));
  }
  return {};
}

fields::FieldPtr RankingFields::newField(int64_t rankID, subFieldRanking code, std::string forward,
                                         bool byName) const {
  std::string text = "Rank" + std::to_string(rankID);
  if (byName && rankID == kAutoRankID) {
    text = "AutoRank";
  } else if (byName && Rankings) {
    auto [item, err] = Rankings->GetByID(rankID);
    if (!err && item) text = item->Name;
  }
  switch (code) {
    case kRankP:
      text += ".P";
      break;
    case kRankTH:
      text += ".Th";
      break;
    case kMax:
      text += ".Max";
      break;
    case kRank:
      break;
    default: {
      for (const forwardForm& f : kForwardForms) {
        if (f.code == code) text += f.suffix;
      }
      fields::FieldPtr fwd =
          fields_ != nullptr && !forward.empty() ? fields_->GetField(forward, nullptr) : nullptr;
      text += fwd ? fwd->ToString(false, 0) : forward;
    }
  }
  return std::make_shared<Field>(rankID, code, std::move(forward), this, readerOf(code),
                                 std::move(text), byName);
}

fields::HandlerResult RankingFields::GetField(std::string_view name, fields::IsFieldMode mode,
                                              fields::GetFieldEnv*) {
  if (name.size() > kMaxNameLen) return {};
  if (mode != fields::kModeAll && mode != fields::kModeFixedNames &&
      mode != fields::kModeUserNames) {
    return {};
  }
  const std::string upper = helpers::ToUpper(name);
  const std::string_view u(upper);

  if (mode != fields::kModeUserNames) {
    if (u.starts_with("RANKMAX")) {
      const std::optional<int64_t> n = wholeNumber(u.substr(7), true);
      if (n && exists(*n)) return {newField(*n, kMax, "", false), true};
    }
    if (u.starts_with("RANK")) {
      const std::string_view rest = u.substr(4);
      std::string_view num;
      std::string_view sub;
      if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
        num = rest.substr(0, dot);
        sub = rest.substr(dot + 1);
      } else {
        size_t i = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        num = rest.substr(0, i);
        sub = rest.substr(i);
      }
      const int64_t n = wholeNumber(num, true).value_or(0);
      if (exists(n)) return getSubField(n, sub, false);
    }
    if (mode == fields::kModeFixedNames) return {};
  }

  // Names users gave their rankings.
  if (Rankings) {
    auto [items, err] = Rankings->Get();
    if (err) log::Warn().Err(err, "error getting rankings in RankingField.GetField");
    std::vector<std::pair<int64_t, std::string>> names;
    names.reserve(items.size());
    for (const auto& item : items) {
      // A ranking without a name would otherwise take every sub-field word
      // (P, TH, MAX, ...) as a name of its own.
      if (item && !item->Name.empty()) names.emplace_back(item->ID, helpers::ToUpper(item->Name));
    }
    for (const auto& [id, rn] : names) {
      if (u == rn) return {newField(id, kRank, "", true), true};
      if (u.size() > rn.size() && u[rn.size()] == '.' && u.starts_with(rn)) {
        fields::HandlerResult r = getSubField(id, u.substr(rn.size() + 1), true);
        if (r.accepted) return r;
      }
    }
    for (const auto& [id, rn] : names) {
      if (u.size() > rn.size() && u.starts_with(rn)) {
        fields::HandlerResult r = getSubField(id, u.substr(rn.size()), true);
        if (r.accepted) return r;
      }
    }
  }
  if (u.starts_with("AUTORANK")) {
    std::string_view rest = u.substr(8);
    if (rest.starts_with(".")) rest.remove_prefix(1);
    return getSubField(kAutoRankID, rest, true);
  }
  return {};
}

}  // namespace omnix::rankingfields
