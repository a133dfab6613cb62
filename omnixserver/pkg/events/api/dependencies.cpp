#include "lib/helpers/general/http_params.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/entities.h"

namespace omnix::api {

std::unique_ptr<job::JobResult> DependenciesShow(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  if (cmd.hub == nullptr || cmd.hub->Dependencies == nullptr)
    return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
  return j.RespondText(cmd.hub->Dependencies->Show());
}

std::unique_ptr<job::JobResult> DependenciesCircularReferences(Commands& cmd,
                                                               const helpers::HTTPParams*,
                                                               const job::OmnixJob& j) {
  if (cmd.hub == nullptr || cmd.hub->Dependencies == nullptr)
    return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
  return j.RespondText(cmd.hub->Dependencies->CircularReferences());
}

}  // namespace omnix::api
