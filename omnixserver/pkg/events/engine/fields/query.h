// Query: one selection of participants, run by Fields::GetQuery.
//
// A query starts from every participant of the event, keeps those for which
// the filter field is true, sorts them by the sort fields, repeats each as
// often as the multiplier field says and cuts the list to a range of
// positions:
//
//   fields::Query q = reg.GetQuery(reg.GetField("[Contest] = 2", nullptr),
//                                  {reg.GetField("[LastName]", nullptr)},
//                                  {fields::kSortAscending}, nullptr, 1, 10, env);
//   for (int64_t i = 0; i < q.ResultSize(); ++i) use(q.ResultIndex(i));
//
// Sorting. The sort fields are evaluated once, column-wise and in parallel.
// Each column sorts in its own mode: ascending or descending, texts with or
// without regard to case. Without regard to case, texts that differ only in
// case tie and the rest order by the event's collator (see sort_keys.h);
// integers and decimals compare as numbers, other values as Variants (the
// collator for texts without regard to case). Rows equal in every column
// order by participant number, so the order is total. Without sort fields
// the rows are in ascending participant number.
//
// Limits are 1-based positions in the sorted, multiplied list: limitTo counts
// from the start (not from limitFrom); 0 or less means no limit.
//
// A query reports no errors: a sort field that fails sorts as empty values.
// It is built and run by one thread and read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::fields {

class Fields;

class Query {
 public:
  // The number of rows of the result.
  int64_t ResultSize() const { return static_cast<int64_t>(pids_.size()); }
  // The result: participant numbers, one per row.
  const gen::PartIDList& ResultArray() const { return pids_; }
  // The participant of row i (0-based); i must be below ResultSize
  // (std::out_of_range otherwise).
  gen::PartID ResultIndex(int64_t i) const;
  // The repetition number of each row of the multiplied list (1 for the first
  // copy of a participant, 2 for the second, ...), before the limits: after a
  // cut it is longer than the result and no longer parallel to it. Empty
  // without a multiplier.
  const std::vector<int64_t>& MultiplierFieldArray() const { return multiplierNs_; }

  // What the query was asked.
  const FieldPtr& Filter() const { return filter_; }
  const std::vector<FieldPtr>& Sort() const { return sort_; }
  // One mode per sort field (missing modes padded with kSortAscending).
  const std::vector<SortMode>& SortModes() const { return sortMode_; }
  const FieldPtr& Multiplier() const { return multiplier_; }
  int64_t LimitFrom() const { return limitFrom_; }
  int64_t LimitTo() const { return limitTo_; }

 private:
  friend class Fields;
  Query() = default;

  // Runs the query; env is never null.
  void execute(gen::GetValueEnv* env);
  // Puts rows into the order of the sort fields.
  void sortRows(gen::PartIDList& rows, gen::GetValueEnv* env) const;
  // Repeats each row as the multiplier says and records the repetition numbers.
  void multiply(gen::PartIDList& rows, gen::GetValueEnv* env);
  void applyLimits(gen::PartIDList& rows) const;

  Fields* fields_ = nullptr;                         // the registry; not owned
  std::shared_ptr<gen::PartIDs> partIDs_;            // the event's participant numbers
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;  // the event's log augmentor
  fields::Settings* settings_ = nullptr;             // collator source; not owned
  FieldPtr filter_;                                  // may be null: every participant
  std::vector<FieldPtr> sort_;                       // sort fields, most significant first
  std::vector<SortMode> sortMode_;                   // one per sort field
  FieldPtr multiplier_;                              // may be null: each row once
  int64_t limitFrom_ = 0;                            // first row kept, 1-based; <= 0: none
  int64_t limitTo_ = 0;                              // last row kept, 1-based; <= 0: none
  std::vector<int64_t> multiplierNs_;                // repetition number per multiplied row
  gen::PartIDList pids_;                             // the result
};

}  // namespace omnix::fields
