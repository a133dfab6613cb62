// What the files of the participant commands share.
#pragma once

#include <functional>

#include "lib/log/errors/errors.h"
#include "model/variant/variant_map.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine

namespace omnix::participantscmd::internal {

// Runs fn with the number of a temporary copy of the participant (0: a
// blank participant with the default custom values) to which the changes
// are applied: participant columns on the copy, custom values for the
// copy's number; other names and failing changes are ignored. The copy is
// removed afterwards, also when fn fails. The stored participant never
// changes.
errors::Error WithChangedCopy(engine::Engine& e, gen::PartID pid,
                              const variant::VariantMap& changes,
                              const std::function<errors::Error(gen::PartID)>& fn);

}  // namespace omnix::participantscmd::internal
