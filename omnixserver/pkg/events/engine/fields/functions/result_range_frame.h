// What the result-range functions (TSum, TFirstID, ...) share: the rows'
// ranges of result IDs, the times read for them, the best-n window and the
// picks of one result per row, and the dependencies on the result
// calculators of a range.
//
// A call names, per row, a lowest and a highest result ID. The IDs read are
// those that exist between the smallest lower and the largest upper bound of
// all rows (result 0, T0, whenever the lower bound is 0 or less, and the
// stored definitions), never every integer in between: TSum(1;2000000000)
// reads the few results of the event. The special results -1 to -3 never
// take part. Each row then keeps the IDs of its own range.
//
// Internal to the function families of this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependency/dependency.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/results/calculator/result.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Results;
}  // namespace omnix::engine

namespace omnix::functions::resultrange {

// The result IDs that exist from lo to hi, ascending: T0 (0) when lo is 0
// or less, then the stored definitions from the greater of lo and 0 up to
// hi. The walk goes over the definitions, so its cost follows the event's
// results, not the width of the span. A failed read of the definitions is
// logged ("GetIDsFromTo failed"), and T0 still stands.
std::vector<int64_t> ExistingIDs(engine::Results* results, int64_t lo, int64_t hi);

// One name per ID: the name of the stored definition; the empty text for a
// negative ID, an ID without definition (T0 among them) and for every ID
// when the definitions cannot be read.
variant::StringList ResultNames(engine::Results* results, const variant::IntList& ids);

// The rows' bounds and the existing result IDs they span.
struct Range {
  variant::IntList from;     // per row: the lowest result ID, inclusive
  variant::IntList to;       // per row: the highest result ID, inclusive
  std::vector<int64_t> ids;  // the existing IDs from min(from) to max(to), ascending, no repeats

  // Whether result id lies in the row's own range.
  bool Has(size_t row, int64_t id) const { return from[row] <= id && id <= to[row]; }
};

// The range of the rows: from and to are the first two parameter lists.
Range Resolve(engine::Results* results, const variant::RList& from, const variant::RList& to,
              size_t rows);

// The times of all rows in every result of the range: entry k holds result
// ids[k], one entry per row.
using Times = std::vector<calculator::TimeList>;
Times ReadAll(engine::Results* results, const gen::PartIDList& pids, const Range& r,
              bool formatTimes, gen::GetValueEnv* env);

// Row's time in result k, or null (also where the read gave no entries).
inline const times::Time* TimeAt(const Times& t, size_t k, size_t row) {
  if (k >= t.size() || row >= t[k].size() || !t[k][row]) return nullptr;
  return &*t[k][row];
}

// One result of a row: its ID and the row's time there.
struct Candidate {
  int64_t id = 0;                     // result ID
  const times::Time* time = nullptr;  // the row's time (points into Times)
};

// The row's timed results of its range, ascending ID.
std::vector<Candidate> Gather(const Range& r, const Times& t, size_t row);

// The best-n window: the candidates sorted by DecimalTime (descending with
// desc), positions bestFrom to bestTo counted from 1; positions below 1 are
// skipped and the window ends with the last candidate. In position order.
std::vector<Candidate> Window(std::vector<Candidate> c, int64_t bestFrom, int64_t bestTo,
                              bool desc);

// The picked result of a row, with a copy of the row's time there.
struct Pick {
  int64_t id = 0;    // result ID
  times::Time time;  // the row's time in it
};
using Picks = std::vector<std::optional<Pick>>;

// First (last) timed result of each row's range, in ascending (descending)
// ID order; with nth, the nth[row]-th such result (1 or less: the first).
// Reads one result at a time and stops once no row can change any more.
Picks PickFirstLast(engine::Results* results, const gen::PartIDList& pids, const Range& r,
                    bool last, const variant::IntList* nth, bool formatTimes,
                    gen::GetValueEnv* env);

// Of the window, the candidate of the lowest (highest with last) result ID.
std::optional<Pick> PickByID(std::span<const Candidate> window, bool last);

// Of the candidates in their order, the one with the smallest (largest with
// max) DecimalTime; of equal times the first one met.
std::optional<Pick> PickByTime(std::span<const Candidate> c, bool max);

// How a call is read, by its number of parameters.
enum class Form {
  kEmpty,   // too few parameters: every row empty, nothing evaluated
  kPlain,   // from; to
  kBest,    // from; to; bestFrom; bestTo[; bestDesc]
  kNth,     // from; to; three unused; n
  kBounds,  // from; to; and the bounds of the conditional forms
};

// The families of calls by the forms they know.
enum class Shape {
  kRange,      // plain with 2 or 3, best-n with 4 or more parameters
  kFirstLast,  // as kRange, but the n-th form with 6 or more
  kBounds4,    // from; to; minTime; maxTime
  kBounds3,    // from; to; compare
};

Form FormOf(Shape s, size_t params);

// The best-n parameters of the rows (bestDesc false where not given).
struct Best {
  variant::IntList from;   // first position, counted from 1
  variant::IntList to;     // last position, inclusive
  variant::BoolList desc;  // sort descending
};
Best BestParams(const std::vector<variant::RList>& vals, size_t rows);

// What a picking function picks per row.
enum class PickKind {
  kFirst,     // the lowest timed result ID (n-th form: n-th from the start)
  kLast,      // the highest timed result ID (n-th form: n-th from the end)
  kMin,       // the smallest time
  kMax,       // the largest time
  kMinIf,     // the smallest time with minTime <= time <= maxTime
  kMaxIf,     // the largest time with minTime <= time <= maxTime
  kMaxBelow,  // the largest time below compare
};

// The pick of every row for a call of the form with the evaluated
// parameters; formatTimes asks for formatted time texts.
Picks PickRows(engine::Results* results, const gen::PartIDList& pids,
               const std::vector<variant::RList>& vals, Form form, PickKind kind, bool formatTimes,
               gen::GetValueEnv* env);

// Registers the result calculators of the range that the first two
// parameters can name: those of the constant bounds' range when both tell
// their possible values, else every result calculator (and then marks that
// every result is registered). Nothing with fewer than minParams parameters
// or when every result is registered already.
void AddRangeDependency(engine::Results* results, dependency::Dependency& d,
                        std::span<const fields::FieldPtr> params, size_t minParams);

// The constant range that the first two parameters can name: (lo, hi, true)
// when both tell their possible values.
struct ConstRange {
  int64_t lo = 0;   // smallest possible lower bound
  int64_t hi = 0;   // largest possible upper bound
  bool ok = false;  // both parameters told their values
};
ConstRange PossibleRange(std::span<const fields::FieldPtr> params);

// Registers every result calculator, T0 included, and marks in d that
// every result is registered.
void AddAllResults(engine::Results* results, dependency::Dependency& d);

}  // namespace omnix::functions::resultrange
