#include "omnixserver/pkg/events/engine/fields/selectorfields/selector_fields.h"

#include <array>
#include <utility>

#include "lib/helpers/strconv.h"
#include "lib/helpers/unicode.h"

namespace omnix::selectorfields {
namespace {

// Accepted upper-case names and text forms, by code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNames = {{
    {"SELECTORTIME", "SelectorTime"},
    {"SELECTORTIMETEXT", "SelectorTimeText"},
    {"SELECTORID", "SelectorID"},
    {"SELECTORNAME", "SelectorName"},
    {"SELECTORTIMESET", "SelectorTimeSet"},
    {"SELECTORPROGRESS", "SelectorProgress"},
    {"SELECTORTIME2", "SelectorTime2"},
    {"SELECTORTIME2TEXT", "SelectorTime2Text"},
    {"SELECTORTIME2SET", "SelectorTime2Set"},
}};

int64_t parseNumber(std::string_view s) {
  auto [n, err] = helpers::ParseInt(s, 10, 64);
  return err ? -1 : n;
}

// The IDs of the entries that pass keep, in entry order, joined by ";".
template <class Keep>
std::string joinIDs(const std::vector<selectorEntry>& entries, int64_t selectorEntry::*id,
                    Keep keep) {
  std::string out;
  for (const selectorEntry& e : entries) {
    if (!keep(e.*id)) continue;
    if (!out.empty()) out += ';';
    out += std::to_string(e.*id);
  }
  return out;
}

// The value of one time of one result: the time itself, its text or whether
// it is set; what a single selected line stands for.
std::string singleResult(subFieldData base, int64_t n) {
  switch (base) {
    case kSelectorTime:
      return n > 0 ? "Time" + std::to_string(n) + ".Decimal" : "0";
    case kSelectorTimeText:
      return n > 0 ? "Time" + std::to_string(n) + ".Text" : "\"\"";
    default:
      return n > 0 ? "Time" + std::to_string(n) + ".TimeSet" : "false";
  }
}

}  // namespace

std::vector<selectorEntry> parseSelector(const gen::GetValueEnv* env) {
  std::vector<selectorEntry> out;
  if (env == nullptr || env->Selector.empty()) return out;
  const std::string_view sel(env->Selector);
  size_t start = 0;
  while (true) {
    const size_t end = sel.find("\r\n", start);
    std::string_view piece =
        sel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    selectorEntry e;
    if (const size_t colon = piece.find(':'); colon != std::string_view::npos && colon > 0) {
      e.showAs = std::string(piece.substr(colon + 1));
      piece = piece.substr(0, colon);
    }
    const size_t comma = piece.find(',');
    e.resultID = parseNumber(piece.substr(0, comma));
    if (comma != std::string_view::npos) {
      std::string_view second = piece.substr(comma + 1);
      second = second.substr(0, second.find(','));
      e.resultID2 = parseNumber(second);
    }
    out.push_back(std::move(e));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return out;
}

// ---- Field ----

std::string Field::SubstituteText(const gen::GetValueEnv* env) const {
  const std::vector<selectorEntry> entries = parseSelector(env);
  auto positive = [](int64_t id) { return id > 0; };
  const std::string l1 = joinIDs(entries, &selectorEntry::resultID, positive);
  const std::string l2 = joinIDs(entries, &selectorEntry::resultID2, positive);
  const bool second = SubField >= kSelectorTime2;
  const std::string& list = second ? l2 : l1;
  // Codes 6 to 8 are codes 0, 1 and 4 for the second numbers.
  subFieldData base = SubField;
  if (SubField == kSelectorTime2) base = kSelectorTime;
  if (SubField == kSelectorTime2Text) base = kSelectorTimeText;
  if (SubField == kSelectorTime2Set) base = kSelectorTimeSet;
  switch (base) {
    case kSelectorID:
      return "TTLastID(" + l1 + ")";
    case kSelectorProgress:
      return "TTLastIndex(" + l1 + ")";
    case kSelectorTime:
    case kSelectorTimeText:
    case kSelectorTimeSet: {
      if (entries.empty()) return base == kSelectorTimeSet ? "false" : "null";
      if (entries.size() == 1) {
        return singleResult(base, second ? entries[0].resultID2 : entries[0].resultID);
      }
      if (base == kSelectorTime) return "TTLast(" + list + ")";
      if (base == kSelectorTimeText) return "TTLastText(" + list + ")";
      return "TTLast(" + list + ")>0";
    }
    default:
      return "";
  }
}

fields::FieldPtr Field::GetSubstitute(const gen::GetValueEnv* env) const {
  if (SubField == kSelectorName || fields_ == nullptr) return nullptr;
  return fields_->GetField(SubstituteText(env), nullptr);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  if (SubField == kSelectorName) return getValueMultiName(pids, env);
  fields::FieldPtr f = GetSubstitute(env);
  if (!f) return variant::NewVariantList(pids.size());
  return f->GetValueMulti(pids, env);
}

variant::RList Field::getValueMultiName(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  variant::StringList out(pids.size());
  if (fields_ == nullptr) return out;
  const std::vector<selectorEntry> entries = parseSelector(env);
  // T0 (ID 0) counts for the name.
  const std::string l0 =
      joinIDs(entries, &selectorEntry::resultID, [](int64_t id) { return id >= 0; });
  fields::FieldPtr idField = fields_->GetField("TTLastID(" + l0 + ")", nullptr);
  fields::FieldPtr nameField = fields_->GetField("TTLastName(" + l0 + ")", nullptr);
  if (!idField || !nameField) return out;
  const variant::RList ids = idField->GetValueMulti(pids, env);
  const variant::RList names = nameField->GetValueMulti(pids, env);
  for (size_t i = 0; i < pids.size(); ++i) {
    const int64_t ii = static_cast<int64_t>(i);
    if (ii >= ids.Len() || ids.Item(ii).IsEmpty()) continue;
    const int64_t id = ids.Item(ii).toInt();
    std::string name = ii < names.Len() ? names.Item(ii).toString() : std::string();
    for (const selectorEntry& e : entries) {
      if (e.resultID != id) continue;
      if (!e.showAs.empty()) name = e.showAs;
      break;
    }
    out[i] = std::move(name);
  }
  return out;
}

std::string Field::ToString(bool, int) const {
  if (SubField < 0 || SubField >= static_cast<subFieldData>(kNames.size())) return "";
  return std::string(kNames[SubField].second);
}

// ---- SelectorFields ----

fields::HandlerResult SelectorFields::GetField(std::string_view name, fields::IsFieldMode,
                                               fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  const std::string upper = helpers::ToUpper(name);
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (upper == kNames[i].first) {
      return {std::make_shared<Field>(static_cast<subFieldData>(i), fields_), true};
    }
  }
  return {};
}

}  // namespace omnix::selectorfields
