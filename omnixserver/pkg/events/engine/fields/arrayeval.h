// Helpers of column evaluation and queries, shared by their sources and
// tests; callers use the operations of Fields (fields.h).
#pragma once

#include <cstdint>
#include <span>

#include "lib/log/entry.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::fields {

// The positions of the rows of pids for a position column grouping by the
// first n columns (results of the columns before it; an absent list is a
// column not computed). The numbering restarts at 1 wherever one of the n
// columns' values changes from the row before (same kind and value, texts
// byte for byte), or on every row while one of them is absent; for n = 0 it
// runs 1, 2, 3 ... A participant on several rows keeps its first row's
// number. Empty when fewer than n columns exist.
gen::PositionMap PositionMapFor(std::span<const variant::RList> columns, int64_t n,
                                const gen::PartIDList& pids);

// The registry's log augmentor, which may be missing, as a log augmenter.
struct RegistryAugmenter {
  const gen::LogAugmentor* augmentor;  // may be null
  log::Entry AugmentLog(log::Entry e) const;
};

}  // namespace omnix::fields
