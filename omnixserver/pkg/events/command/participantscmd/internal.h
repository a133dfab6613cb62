// What the files of the participant commands share.
#pragma once

#include <functional>
#include <optional>

#include "lib/log/errors/errors.h"
#include "model/variant/variant_map.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/participants/participants.h"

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

// The participant columns that UpdateParticipant would write for the values,
// converted as it converts them, or nothing when a value is no plain
// participant column (custom fields, times, derived, country and age-group
// fields need the stored participant or other tables).
std::optional<participants::FieldChanges> PlainColumnChanges(engine::Engine& e,
                                                             const FieldValues& values);

}  // namespace omnix::participantscmd::internal
