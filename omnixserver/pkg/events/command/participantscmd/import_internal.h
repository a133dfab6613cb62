// What the two imports share (import_table.cpp, import_omnix.cpp).
#pragma once

#include <cstdint>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine

namespace omnix::participantscmd::importing {

// Gives each participant the age group of the set (1 to 3; 0: every set)
// that fits its sex, date of birth and contest (0 when none fits); with
// addOnly only where it has none, or one that no longer exists. Runs inside
// the caller's write job. The first error ends it.
errors::Error AssignAgeGroups(engine::Engine& e, const gen::PartIDList& pids, int64_t agSet,
                              bool addOnly, bool noHistory, const job::OmnixJob& jb);

}  // namespace omnix::participantscmd::importing
