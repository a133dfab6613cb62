#include "omnixserver/pkg/events/engine/fields/query.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/arrayeval.h"
#include "omnixserver/pkg/events/engine/fields/column_tasks.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/sort_keys.h"

namespace omnix::fields {

namespace {

// Room reserved for a multiplied list, in rows per input row.
constexpr size_t kMultiplierReserveFactor = 3;

bool isDescending(SortMode m) { return m == kSortDescending || m == kSortDescendingCaseSensitive; }
bool isCaseSensitive(SortMode m) {
  return m == kSortAscendingCaseSensitive || m == kSortDescendingCaseSensitive;
}

// One sort column, prepared for comparing rows by their index in the
// filtered list. Integers, decimals and texts become integer keys whose
// order is the values' order (equal keys are ties); other values are
// compared as Variants.
struct sortColumn {
  bool descending = false;      // greater values first
  bool caseSensitive = false;   // texts with regard to case, without collator
  bool ranked = false;          // keys hold the column; otherwise values
  std::vector<int64_t> keys;    // per row, when ranked
  variant::VariantList values;  // per row, when not ranked
};

// The texts of a column whose elements are all texts or empty values (an
// empty value compares exactly as the empty text); none otherwise.
std::optional<std::vector<std::string_view>> textsOf(const variant::RList& col) {
  std::vector<std::string_view> texts(col.size());
  if (const auto* s = col.Get<variant::StringList>()) {
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = (*s)[i];
    return texts;
  }
  if (const auto* v = col.Get<variant::VariantList>()) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const variant::Variant& e = (*v)[i];
      if (e.IsEmpty()) continue;
      if (e.getType() != variant::TypeRString) return std::nullopt;
      texts[i] = e.AsText();
    }
    return texts;
  }
  return std::nullopt;
}

sortColumn makeSortColumn(const variant::RList& result, size_t rows, SortMode mode,
                          fields::Settings* settings) {
  sortColumn c;
  c.descending = isDescending(mode);
  c.caseSensitive = isCaseSensitive(mode);
  // A field that breaks its contract (no list, or one of another length)
  // sorts as empty values rather than be read out of bounds.
  if (result.IsAbsent() || result.size() != rows) {
    c.values = variant::NewVariantList(rows);
    return c;
  }
  if (const auto* ints = result.Get<variant::IntList>()) {
    c.keys.assign(ints->begin(), ints->end());
    c.ranked = true;
    return c;
  }
  if (const auto* decs = result.Get<variant::DecimalList>()) {
    c.keys.resize(rows);
    for (size_t i = 0; i < rows; ++i) c.keys[i] = (*decs)[i].raw;
    c.ranked = true;
    return c;
  }
  if (const auto texts = textsOf(result)) {
    std::optional<variant::Collator> collator;
    // Each column ranks with a collator of its own: a collator is not shared
    // between threads.
    if (!c.caseSensitive && settings != nullptr) collator.emplace(settings->GetCollator());
    c.keys = RankTexts(*texts, c.caseSensitive, collator ? &*collator : nullptr);
    c.ranked = true;
    return c;
  }
  c.values = result.ToVariant();
  return c;
}

int64_t elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

gen::PartID Query::ResultIndex(int64_t i) const {
  if (i < 0 || i >= ResultSize()) {
    throw std::out_of_range(helpers::Sprintf("query row %d of %d", i, pids_.size()));
  }
  return pids_[static_cast<size_t>(i)];
}

Query Fields::GetQuery(FieldPtr filter, std::vector<FieldPtr> sort, std::vector<SortMode> sortMode,
                       FieldPtr multiplier, int64_t limitFrom, int64_t limitTo,
                       gen::GetValueEnv* env) {
  Query q;
  q.fields_ = this;
  q.partIDs_ = partIDs_;
  q.logAugmentor_ = logAugmentor_;
  q.settings_ = settings_;
  q.filter_ = std::move(filter);
  sortMode.resize(sort.size(), kSortAscending);
  q.sort_ = std::move(sort);
  q.sortMode_ = std::move(sortMode);
  q.multiplier_ = std::move(multiplier);
  q.limitFrom_ = limitFrom;
  q.limitTo_ = limitTo;
  std::shared_ptr<gen::GetValueEnv> own;
  if (env == nullptr) env = (own = gen::NewGetValueEnv()).get();
  q.execute(env);
  return q;
}

void Query::execute(gen::GetValueEnv* env) {
  const auto start = std::chrono::steady_clock::now();
  gen::PartIDList rows = partIDs_ ? partIDs_->AllPIDs() : gen::PartIDList{};
  // The filter of a formula chooses its own road (an AND chain may go
  // through the value indexes); every other field filters by its values.
  if (filter_) rows = filter_->Filter(rows, env);
  sortRows(rows, env);
  multiply(rows, env);
  applyLimits(rows);
  pids_ = std::move(rows);
  if (log::Entry e = log::Info()) {
    e.Msg(helpers::Sprintf("QUERY: %d ms for filter %s, %d records matched.", elapsedMs(start),
                           filter_ ? filter_->ToString(false, 0) : std::string(), pids_.size()),
          RegistryAugmenter{logAugmentor_.get()}, gen::EnvAugmenter{env});
  }
}

void Query::sortRows(gen::PartIDList& rows, gen::GetValueEnv* env) const {
  if (sort_.empty()) {
    std::sort(rows.begin(), rows.end());
    return;
  }
  const size_t n = rows.size();
  if (n < 2) return;

  // The values once per query, in parallel; then the keys. Numbers are
  // their own keys and are taken on this thread; ranking texts is the costly
  // part of a sort, so those columns run in parallel, a single one here.
  std::vector<sortColumn> cols(sort_.size());
  {
    const std::vector<variant::RList> results = fields_->MultiEvalArraySimple(rows, sort_, env);
    std::vector<size_t> costly;
    for (size_t c = 0; c < cols.size(); ++c) {
      const variant::ListKind k = results[c].Kind();
      if (k == variant::ListKind::kInt || k == variant::ListKind::kDecimal) {
        cols[c] = makeSortColumn(results[c], n, sortMode_[c], settings_);
      } else {
        costly.push_back(c);
      }
    }
    RunColumnTasks(costly.size(), [&](size_t i) {
      const size_t c = costly[i];
      cols[c] = makeSortColumn(results[c], n, sortMode_[c], settings_);
    });
  }

  // Rows are sorted by their index in the filtered list; equal in every
  // column, the smaller participant number comes first (and for a
  // participant listed twice by a filter, its earlier row).
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  const auto tieBreak = [&rows](uint32_t a, uint32_t b) {
    if (rows[a] != rows[b]) return rows[a] < rows[b];
    return a < b;
  };
  const bool allRanked =
      std::all_of(cols.begin(), cols.end(), [](const sortColumn& c) { return c.ranked; });
  if (allRanked) {
    // Keys row by row, descending columns inverted (~k reverses the order
    // of 64-bit integers without overflow), so a comparison reads one
    // contiguous run of integers.
    const size_t k = cols.size();
    std::vector<int64_t> packed(n * k);
    for (size_t c = 0; c < k; ++c) {
      const std::vector<int64_t>& keys = cols[c].keys;
      const bool desc = cols[c].descending;
      for (size_t r = 0; r < n; ++r) packed[r * k + c] = desc ? ~keys[r] : keys[r];
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const int64_t* x = &packed[a * k];
      const int64_t* y = &packed[b * k];
      for (size_t c = 0; c < k; ++c) {
        if (x[c] != y[c]) return x[c] < y[c];
      }
      return tieBreak(a, b);
    });
  } else {
    std::optional<variant::Collator> collator;
    if (settings_ != nullptr) collator.emplace(settings_->GetCollator());
    const variant::Collator* ci = collator ? &*collator : nullptr;
    // Variant comparisons of mixed kinds need not be transitive; a merge
    // sort stays within its range whatever the comparisons say, where
    // std::sort would not.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      for (const sortColumn& c : cols) {
        if (c.ranked) {
          const int64_t x = c.keys[a], y = c.keys[b];
          if (x != y) return c.descending ? x > y : x < y;
          continue;
        }
        const variant::Variant& x = c.values[a];
        const variant::Variant& y = c.values[b];
        if (variant::Equals(x, y, c.caseSensitive)) continue;
        const variant::Collator* use = c.caseSensitive ? nullptr : ci;
        return c.descending ? variant::Greater(x, y, use) : variant::Less(x, y, use);
      }
      return tieBreak(a, b);
    });
  }
  gen::PartIDList sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = rows[order[i]];
  rows = std::move(sorted);
}

void Query::multiply(gen::PartIDList& rows, gen::GetValueEnv* env) {
  if (!multiplier_ || rows.empty()) return;
  const variant::RList v = multiplier_->GetValueMulti(rows, env);
  const variant::IntList counts = v.IsAbsent() ? variant::IntList(rows.size()) : v.Val().ToInt();
  gen::PartIDList out;
  out.reserve(rows.size() * kMultiplierReserveFactor);
  multiplierNs_.reserve(rows.size() * kMultiplierReserveFactor);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int64_t count = i < counts.size() ? counts[i] : 0;
    for (int64_t r = 1; r <= count; ++r) {
      out.push_back(rows[i]);
      multiplierNs_.push_back(r);
    }
  }
  rows = std::move(out);
}

void Query::applyLimits(gen::PartIDList& rows) const {
  if (limitTo_ > 0 && static_cast<uint64_t>(limitTo_) < rows.size()) {
    rows.resize(static_cast<size_t>(limitTo_));
  }
  if (limitFrom_ > 0 && rows.size() < static_cast<uint64_t>(limitFrom_)) {
    rows.clear();
  } else if (limitFrom_ > 0) {
    rows.erase(rows.begin(), rows.begin() + (limitFrom_ - 1));
  }
}

}  // namespace omnix::fields
