// The routes of the area "grouptimes": the start time offsets and finish
// time limits of contests, bib ranges and waves.
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/group_times.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

std::unique_ptr<job::JobResult> GroupTimesGet(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [g, err] = command::GroupTimes(*cmd.engine, cmd.hub->Sync()).Get(Str(p, "type"));
  return JSON(j, g, err);
}

std::unique_ptr<job::JobResult> GroupTimesSave(Commands& cmd, const helpers::HTTPParams* p,
                                               const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  model::GroupTimes g;
  if (errors::Error err = Decode(j.DataBytes, g)) return j.RespondError(err);
  return Done(j, command::GroupTimes(*cmd.engine, cmd.hub->Sync()).Save(g, Str(p, "type"), j));
}

}  // namespace omnix::api
