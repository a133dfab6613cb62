// Search and FrequentClubs of the participant commands.
//
// The search pre-selects its candidates through value indexes of
// "removeAccents(left([Field]; 2))", one per search field, so that typing in
// a large event touches only the participants sharing the first two letters
// of the first term in some field; the terms are then tested column-wise on
// the candidates alone.
#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::participantscmd {

namespace {

// A field searched, with the weight of a match in it.
struct searchField {
  std::string name;
  int64_t weight;
};

// Custom fields of these types hold texts or whole numbers worth searching:
// text, integer, e-mail and transponder.
bool searchableCustomType(model::CustomFieldType t) {
  return t == model::CustomFieldTypeText || t == model::CustomFieldTypeInteger ||
         t == model::CustomFieldTypeEmail || t == model::CustomFieldTypeTransponder;
}

std::string normalise(std::string_view s) { return helpers::ToLower(helpers::RemoveAccents(s)); }

// Whether the whole text reads as a decimal whole number (optional sign).
bool isWholeNumber(std::string_view s) {
  size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
  if (i == s.size()) return false;
  for (; i < s.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// The first n characters of a UTF-8 text (bytes of a broken sequence count
// as one character each).
std::string firstChars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); k++) {
    i++;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) i++;
  }
  return std::string(s.substr(0, i));
}

}  // namespace

errors::Result<std::optional<Participants::SearchRows>> Participants::Search(
    std::span<const std::string> terms, std::span<const std::string> returnFields) {
  std::vector<searchField> sfields = {
      {"ID", 2},           {"Bib", 4},          {"FirstName", 4},  {"LastName", 4},
      {"Club", 1},         {"City", 1},         {"EMail", 1},      {"License", 1},
      {"Transponder1", 1}, {"Transponder2", 1}, {"ForeignKey", 1},
  };
  auto [cfs, cerr] = e_.CustomFields->Get();
  if (cerr) return {std::nullopt, cerr};
  for (const auto& cf : cfs) {
    if (cf && cf->Enabled && searchableCustomType(cf->FieldType)) sfields.push_back({cf->Name, 1});
  }
  if (terms.empty()) return {std::nullopt, nullptr};

  fields::Fields& reg = *e_.Fields;

  // Pre-selection by the first two characters of the first term.
  const std::string key = firstChars(helpers::RemoveAccents(terms[0]), 2);
  std::set<gen::PartID> candidateSet;
  for (const searchField& sf : sfields) {
    fields::FieldPtr f = reg.GetField("removeAccents(left([" + sf.name + "]; 2))", nullptr);
    if (!f) continue;
    std::shared_ptr<engine::Index> idx = e_.Indexes->GetIndex(f);
    if (!idx) continue;
    for (gen::PartID pid : idx->GetEqualArray(variant::RString(key))) candidateSet.insert(pid);
  }
  gen::PartIDList candidates(candidateSet.begin(), candidateSet.end());

  std::vector<fields::FieldPtr> fieldPtrs;
  fieldPtrs.reserve(sfields.size());
  for (const searchField& sf : sfields) fieldPtrs.push_back(reg.GetField(sf.name, nullptr));

  std::unordered_map<gen::PartID, int64_t> quality;
  for (const std::string& term : terms) {
    if (candidates.empty()) return {std::nullopt, nullptr};
    const std::string nterm = normalise(term);
    const bool termIsNumber = isWholeNumber(term);
    std::vector<bool> matched(candidates.size(), false);

    gen::GetValueEnv env;
    std::vector<variant::RList> cols = reg.MultiEvalArraySimple(candidates, fieldPtrs, &env);
    for (size_t c = 0; c < sfields.size() && c < cols.size(); c++) {
      if (cols[c].IsAbsent()) continue;
      const variant::StringList texts = cols[c].ToString();
      const int64_t w = sfields[c].weight;
      for (size_t i = 0; i < candidates.size() && i < texts.size(); i++) {
        const std::string value = normalise(texts[i]);
        if (value.find(nterm) == std::string::npos) continue;
        if (!termIsNumber || !isWholeNumber(value)) {
          if (value == nterm) {
            quality[candidates[i]] += 2 * w;
          } else if (value.starts_with(nterm)) {
            quality[candidates[i]] += w;
          }
          matched[i] = true;
        } else if (value == nterm) {
          // A number typed in full that equals a numeric value (a bib, an
          // ID) outranks every text match of the same field.
          quality[candidates[i]] += 4 * w;
          matched[i] = true;
        }
      }
    }
    gen::PartIDList kept;
    for (size_t i = 0; i < candidates.size(); i++) {
      if (matched[i]) kept.push_back(candidates[i]);
    }
    candidates = std::move(kept);
  }
  if (candidates.empty()) return {std::nullopt, nullptr};

  std::stable_sort(candidates.begin(), candidates.end(), [&](gen::PartID a, gen::PartID b) {
    const int64_t qa = quality[a], qb = quality[b];
    if (qa != qb) return qa > qb;
    return a < b;
  });
  if (candidates.size() > static_cast<size_t>(kSearchMaxRows)) candidates.resize(kSearchMaxRows);

  gen::GetValueEnv env;
  std::vector<variant::RList> cols = reg.MultiEvalArray(candidates, returnFields, {}, &env);
  SearchRows rows(candidates.size());
  for (size_t i = 0; i < candidates.size(); i++) {
    rows[i].reserve(cols.size());
    for (const variant::RList& col : cols) {
      rows[i].push_back(col.IsAbsent() ? variant::Variant() : col.Item(static_cast<int64_t>(i)));
    }
  }
  return {std::move(rows), nullptr};
}

errors::Result<std::vector<std::string>> Participants::FrequentClubs(std::string_view wildcard,
                                                                     int64_t maxNumber) {
  const std::string wc = helpers::ToLower(wildcard);
  std::map<std::string, int64_t> counts;
  if (archiveClubs_) {
    auto [archived, err] = archiveClubs_(wc);
    if (err) return {{}, err};
    counts = std::move(archived);
  }

  gen::PartIDList pids = e_.PartIDs()->AllPIDs();
  if (!pids.empty()) {
    fields::FieldPtr club = e_.Fields->GetField("Club", nullptr);
    gen::GetValueEnv env;
    const variant::StringList clubs = club->GetValueMulti(pids, &env).ToString();
    for (const std::string& c : clubs) {
      if (c.empty()) continue;
      if (!wc.empty() && helpers::ToLower(c).find(wc) == std::string::npos) continue;
      counts[c]++;
    }
  }

  std::vector<std::pair<std::string, int64_t>> sorted(counts.begin(), counts.end());
  // Equal counts keep the clubs' text order, so that answers repeat.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  const size_t limit = maxNumber <= 0 ? 8 : static_cast<size_t>(maxNumber);
  std::vector<std::string> out;
  for (size_t i = 0; i < sorted.size() && i < limit; i++) out.push_back(sorted[i].first);
  return {std::move(out), nullptr};
}

}  // namespace omnix::participantscmd
