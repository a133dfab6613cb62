#include "omnixserver/pkg/events/api/registration.h"

#include <string>

#include "lib/helpers/general/http_params.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/registrationcmd/registration.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

registrationcmd::Registration& registrationOf(Commands& cmd) { return *cmd.hub->Registration(); }

errors::Result<model::RegistrationRequestResponse> request(Commands& cmd,
                                                           const helpers::HTTPParams* p,
                                                           const job::OmnixJob& j) {
  const std::string regID = Str(p, "regID");
  if (regID.empty()) return {{}, BadRequest("no regID given")};
  return registrationOf(cmd).Request(regID, j.DataBytes, Bool(p, "save"), j);
}

}  // namespace

std::unique_ptr<job::JobResult> RegistrationRequest(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Registration()) return NoEngine(j);
  auto [resp, err] = request(cmd, p, j);
  return JSON(j, resp.Records, err);
}

std::unique_ptr<job::JobResult> RegistrationRequest2(Commands& cmd, const helpers::HTTPParams* p,
                                                     const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Registration()) return NoEngine(j);
  auto [resp, err] = request(cmd, p, j);
  return JSON(j, resp, err);
}

std::unique_ptr<job::JobResult> RegistrationCount(Commands& cmd, const helpers::HTTPParams* p,
                                                  const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Registration()) return NoEngine(j);
  const int64_t n = registrationOf(cmd).CountParticipants(
      Int(p, "contest"), Bool(p, "countDummies"), Str(p, "stopAtRegID"));
  return JSON(j, n);
}

}  // namespace omnix::api
