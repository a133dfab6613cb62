#include "omnixserver/pkg/events/engine/fields/expressions/and_filter.h"

#include <string_view>
#include <utility>

#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/indexes/indexes.h"
#include "omnixserver/pkg/events/engine/participants.h"

namespace omnix::expressions {

namespace {

std::string_view nameOf(const Expression& node) {
  return node.Function() ? node.Function()->GetName() : std::string_view();
}

// What the first parameter of a comparison is after its container (if any)
// resolved.
fields::FilterTerm resolvedTermOf(const Expression& node) {
  const fields::FieldPtr& p = node.GetParams()[0];
  if (!p) return {};
  return fields::FilterTermOf(p->Self(nullptr));
}

// Where a comparison with c sets a bound; other operators set none.
struct Bounds {
  int64_t* lower;     // the lower bound
  int64_t* upper;     // the upper bound
  size_t* lowerTerm;  // the term that set the lower bound
  size_t* upperTerm;  // the term that set the upper bound
};
void setBound(std::string_view op, int64_t c, size_t i, const Bounds& b) {
  if (op == "<") {
    *b.upper = c - 1;
    *b.upperTerm = i;
  } else if (op == "<=") {
    *b.upper = c;
    *b.upperTerm = i;
  } else if (op == ">") {
    *b.lower = c + 1;
    *b.lowerTerm = i;
  } else if (op == ">=") {
    *b.lower = c;
    *b.lowerTerm = i;
  }
}

constexpr size_t kNoTerm = static_cast<size_t>(-1);

}  // namespace

andFilter andFilter::newAndFilter(const Expression& node) {
  andFilter f;
  f.refs_ = node.References();
  f.flattenExpression(node.shared_from_this());
  return f;
}

void andFilter::flattenExpression(const fields::FieldPtr& term) { flatten(term, 0); }

void andFilter::flatten(const fields::FieldPtr& term, int64_t depth) {
  if (!term) {
    // A missing operand holds for nobody.
    items_.push_back(valuefields::NewField(variant::Variant()));
    return;
  }
  // A user field whose formula names itself would expand for ever, and one
  // that names itself twice would double the work with every level: past
  // the height and the size any real condition has, the term stays whole
  // and is evaluated.
  if (depth > fields::kMaxFormulaHeight || ++flattenSteps_ > kMaxFlattenSteps) {
    items_.push_back(term);
    return;
  }
  const fields::FieldPtr self = term->Self(nullptr);
  if (const Expression* e = AsExpression(self)) {
    if (nameOf(*e) == "AND" && e->GetParams().size() == 2) {
      flatten(e->GetParams()[0], depth + 1);
      flatten(e->GetParams()[1], depth + 1);
      return;
    }
  }
  if (const auto* fw = dynamic_cast<const fields::ForwardingField*>(self.get())) {
    if (fields::FieldPtr inner = fw->ForwardField(nullptr)) {
      flatten(inner, depth + 1);
      return;
    }
  }
  items_.push_back(term);
}

std::optional<andFilter::ValueCompare> andFilter::isValueCompare(const fields::FieldPtr& term) {
  const Expression* e = AsExpression(term);
  if (e == nullptr || e->GetParams().size() != 2) return std::nullopt;
  const valuefields::Field* lit = valuefields::AsLiteral(e->GetParams()[1]);
  if (lit == nullptr) return std::nullopt;
  return ValueCompare{e, &lit->Value};
}

void andFilter::removeItem(size_t i) { items_.erase(items_.begin() + static_cast<ptrdiff_t>(i)); }

void andFilter::removeNilItems() {
  std::erase_if(items_, [](const fields::FieldPtr& f) { return f == nullptr; });
}

std::optional<int64_t> andFilter::extractBib() {
  for (size_t i = 0; i < items_.size(); ++i) {
    auto vc = isValueCompare(items_[i]);
    if (!vc || nameOf(*vc->node) != "=" || !variant::IsInt(*vc->literal)) continue;
    const fields::FilterTerm t = fields::FilterTermOf(vc->node->GetParams()[0]);
    if (t.kind != fields::FilterTermKind::kParticipantColumn || t.subField != fields::kBibColumn) {
      continue;
    }
    const int64_t bib = vc->literal->toInt();
    removeItem(i);
    return bib;
  }
  return std::nullopt;
}

std::optional<andFilter::Range> andFilter::extractRankRange() {
  bool fixed = false;
  Range r;
  size_t lowerTerm = kNoTerm, upperTerm = kNoTerm;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto vc = isValueCompare(items_[i]);
    if (!vc || !variant::IsInt(*vc->literal)) continue;
    const int64_t c = vc->literal->toInt();
    const std::string_view op = nameOf(*vc->node);
    if (c < 0 || (c == 0 && op != ">")) continue;
    const fields::FilterTerm t = resolvedTermOf(*vc->node);
    if (t.kind != fields::FilterTermKind::kRanking || t.subField != fields::kRankingSubFieldRank) {
      continue;
    }
    if (op == "=" && t.id > 0) {
      removeItem(i);
      return Range{t.id, c, c, 0};
    }
    if ((!fixed || t.id == r.id) && t.id > 0) {
      fixed = true;
      r.id = t.id;
      setBound(op, c, i, Bounds{&r.from, &r.to, &lowerTerm, &upperTerm});
    }
  }
  if (!fixed || r.from == 0) return std::nullopt;
  items_[lowerTerm] = nullptr;
  if (upperTerm != kNoTerm) {
    items_[upperTerm] = nullptr;
  } else {
    r.to = kOpenRankBound;
  }
  removeNilItems();
  return r;
}

std::optional<andFilter::Range> andFilter::extractTeamScoreRange() {
  bool fixed = false;
  Range r;
  size_t lowerTerm = kNoTerm, upperTerm = kNoTerm, positionTerm = kNoTerm;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto vc = isValueCompare(items_[i]);
    if (!vc || !variant::IsInt(*vc->literal)) continue;
    const int64_t c = vc->literal->toInt();
    const std::string_view op = nameOf(*vc->node);
    if (c < 0 || (c == 0 && op != ">")) continue;
    const fields::FilterTerm t = resolvedTermOf(*vc->node);
    if (t.kind != fields::FilterTermKind::kTeamScore) continue;
    if (t.subField == fields::kTeamScoreSubFieldRank) {
      if (op == "=") {
        removeItem(i);
        return Range{t.id, c, c, 0};
      }
      if (!fixed || t.id == r.id) {
        fixed = true;
        r.id = t.id;
        setBound(op, c, i, Bounds{&r.from, &r.to, &lowerTerm, &upperTerm});
      }
    } else if (t.subField == fields::kTeamScoreSubFieldPosition) {
      if (!fixed || t.id == r.id) {
        fixed = true;
        r.id = t.id;
        if (op == "=" && c > 0) {
          r.position = c;
          positionTerm = i;
        }
      }
    }
  }
  if (!fixed || (r.from == 0 && r.position == 0)) return std::nullopt;
  for (size_t i : {lowerTerm, upperTerm, positionTerm}) {
    if (i != kNoTerm) items_[i] = nullptr;
  }
  removeNilItems();
  return r;
}

std::optional<andFilter::ColumnEqual> andFilter::extractPartFieldEqual() {
  for (size_t i = 0; i < items_.size(); ++i) {
    auto vc = isValueCompare(items_[i]);
    if (!vc || nameOf(*vc->node) != "=") continue;
    const fields::FieldPtr& p = vc->node->GetParams()[0];
    const fields::FilterTerm t = fields::FilterTermOf(p);
    if (t.kind != fields::FilterTermKind::kParticipantColumn || t.subField == fields::kBibColumn) {
      continue;
    }
    ColumnEqual eq{p, *vc->literal};
    removeItem(i);
    return eq;
  }
  return std::nullopt;
}

std::optional<int64_t> andFilter::extractResultTimeSet() {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]) continue;
    const fields::FilterTerm t = fields::FilterTermOf(items_[i]->Self(nullptr));
    if (t.kind != fields::FilterTermKind::kResult || t.subField != fields::kResultSubFieldTimeSet) {
      continue;
    }
    removeItem(i);
    return t.id;
  }
  return std::nullopt;
}

gen::PartIDList andFilter::Filter(gen::PartIDList pids, gen::GetValueEnv* env) {
  if (pids.empty()) return pids;

  // A step runs only where its service exists; without it the terms stay and
  // are evaluated like any other.
  if (refs_.participants != nullptr) {
    if (std::optional<int64_t> bib = extractBib()) {
      auto [pid, ok] = refs_.participants->PIDByBib(*bib);
      if (!ok) return {};
      pids = pids.Intersect(gen::PartIDList{pid});
    }
  }
  if (refs_.calculators != nullptr) {
    if (std::optional<Range> r = extractRankRange()) {
      std::optional<gen::PartIDList> ranked =
          refs_.calculators->RankedPIDs(r->id, r->from, r->to, env);
      if (!ranked) return {};
      pids = pids.Intersect(*ranked);
    }
    if (std::optional<Range> r = extractTeamScoreRange()) {
      pids =
          pids.Intersect(refs_.calculators->TeamScorePIDs(r->id, r->from, r->to, r->position, env));
    }
  }
  if (refs_.indexes != nullptr) {
    while (pids.size() >= kMinIndexCandidates) {
      std::optional<ColumnEqual> eq = extractPartFieldEqual();
      if (!eq) break;
      std::shared_ptr<engine::Index> idx = refs_.indexes->GetIndex(eq->field);
      pids = idx ? pids.Intersect(idx->GetEqualArray(eq->value)) : gen::PartIDList{};
    }
  }
  if (refs_.calculators != nullptr) {
    if (std::optional<int64_t> resultID = extractResultTimeSet()) {
      std::optional<gen::PartIDList> set = refs_.calculators->TimeSetPIDs(*resultID, env);
      pids = set ? pids.Intersect(*set) : gen::PartIDList{};
    }
  }
  for (const fields::FieldPtr& term : items_) {
    if (pids.empty()) break;
    pids = fields::FilterPartIDs(pids, *term, env);
  }
  return pids;
}

}  // namespace omnix::expressions
