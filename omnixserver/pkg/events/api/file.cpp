// The routes of the area "file": the open event file as a whole (change
// counters, recalculation, clocks, compaction, formula checks, file
// information, several reads in one request, version, check-out state and
// rights), answered by the hub's File command.
#include "omnixserver/pkg/events/command/file.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lib/helpers/general/general.h"
#include "model/records/definitions.h"
#include "model/records/user_rights.h"
#include "omnixserver/pkg/config/config.h"
#include "omnixserver/pkg/events/api/access.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

command::File* fileCmd(Commands& cmd) { return cmd.hub ? cmd.hub->File() : nullptr; }

std::vector<std::string> splitComma(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t at = s.find(',');
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::string ServerTimeText(const date::Time& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.Year(), t.Month(), t.Day(),
                t.Hour(), t.Minute(), t.Second(), t.Nanosecond() / 10'000'000);
  return buf;
}

std::unique_ptr<job::JobResult> FileModJobID(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  return j.RespondText(std::to_string(f->ModJobIDs().first));
}

std::unique_ptr<job::JobResult> FileModJobIDs(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  auto [general, settings] = f->ModJobIDs();
  return j.RespondText(std::to_string(general) + ";" + std::to_string(settings));
}

std::unique_ptr<job::JobResult> FileRescore(Commands& cmd, const helpers::HTTPParams*,
                                            const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  return Done(j, f->Rescore(j));
}

std::unique_ptr<job::JobResult> FileServerTime(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  return j.RespondText(ServerTimeText(f->ServerTime()));
}

std::unique_ptr<job::JobResult> FileTimeInfo(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  auto [ti, err] = f->GetTimeInfo();
  return JSON(j, ti, err);
}

std::unique_ptr<job::JobResult> FileCompactRepair(Commands& cmd, const helpers::HTTPParams*,
                                                  const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  return Done(j, f->CompactRepair());
}

std::unique_ptr<job::JobResult> FileCheckExpression(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  return j.RespondText(f->CheckExpression(Str(p, "expression"), Bool(p, "returntree")));
}

std::unique_ptr<job::JobResult> FileInfo(Commands& cmd, const helpers::HTTPParams* p,
                                         const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  std::string add = Str(p, "addsettings");
  auto [text, err] = f->Info(add.empty() ? std::vector<std::string>{} : splitComma(add));
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::move(text));
}

std::unique_ptr<job::JobResult> FileSetDecoderTime(Commands& cmd, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  f->SetDecoderTime(helpers::GetDeciTimeFromString(Str(p, "time")), j);
  return Done(j, nullptr);
}

std::unique_ptr<job::JobResult> FileDecoderTime(Commands& cmd, const helpers::HTTPParams*,
                                                const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  return j.RespondText(f->DecoderTime());
}

std::unique_ptr<job::JobResult> FileMultiRequest(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  std::vector<std::string> requests;
  if (errors::Error err = json::Unmarshal(j.DataBytes, requests); err) {
    return j.RespondError(BadRequest("could not unmarshall JSON"));
  }
  auto [m, err] = f->MultiRequest(requests);
  if (err) return j.RespondError(err);
  auto [text, merr] = m.MarshalJSON();
  if (merr) return j.RespondError(merr);
  return j.RespondJSON(std::move(text));
}

std::unique_ptr<job::JobResult> FileOmnixVersion(Commands&, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  const config::Config c = config::Get();
  model::Version v;
  v.Major = c.VersionMajor;
  v.Minor = c.VersionMinor;
  v.Revision = c.VersionRev;
  v.Tag = c.VersionTag;
  v.Hash = c.VersionHash;
  return JSON(j, v);
}

std::unique_ptr<job::JobResult> FileSetCheckedOut(Commands& cmd, const helpers::HTTPParams*,
                                                  const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  f->SetCheckedOut(true);
  return Done(j, nullptr);
}

std::unique_ptr<job::JobResult> FileSetCheckedIn(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  command::File* f = fileCmd(cmd);
  if (!f) return NoEngine(j);
  f->SetCheckedOut(false);
  return Done(j, nullptr);
}

std::unique_ptr<job::JobResult> FileRights(Commands&, const helpers::HTTPParams*,
                                           const job::OmnixJob& j) {
  if (errors::Error err = RequireAPIKey(j)) return j.RespondError(err);
  model::UserRights rights;
  rights["*"] = {"*"};
  return JSON(j, rights);
}

}  // namespace omnix::api
