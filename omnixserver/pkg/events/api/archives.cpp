// The routes of the area "archives": the participant archive of the event.
#include "omnixserver/pkg/events/command/archives/archives.h"

#include "omnixserver/pkg/events/api/mirror_handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

archives::Archives* archivesOf(Commands& cmd) { return cmd.hub ? cmd.hub->Archives() : nullptr; }

}  // namespace

std::unique_ptr<job::JobResult> ArchivesCreateNewRegNo(Commands& cmd, const helpers::HTTPParams*,
                                                       const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  auto [n, err] = a->CreateNewRegNo();
  return JSON(j, n, err);
}

std::unique_ptr<job::JobResult> ArchivesGetMatches(Commands& cmd, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  std::string prefix = Str(p, "prefix");
  if (prefix.empty()) return j.RespondError(BadRequest("no prefix given"));
  auto [list, err] = a->GetMatches(prefix, Int(p, "maxnumber"));
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> ArchivesGetEntry(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  int64_t id = Int(p, "id");
  std::string regNo = Str(p, "regNo");
  if (id <= 0 && regNo.empty()) return j.RespondError(BadRequest("no id or regNo given"));
  auto [entry, err] = a->GetEntry(id, regNo);
  return JSON(j, entry, err);
}

std::unique_ptr<job::JobResult> ArchivesGetParticipations(Commands& cmd,
                                                          const helpers::HTTPParams* p,
                                                          const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  auto [pid, perr] = PIDFromBibOrID(cmd, p, "bib", "pid", true);
  if (perr) return j.RespondError(perr);
  auto [list, err] = a->GetParticipations(pid);
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> ArchivesDownload(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  auto [text, err] = a->Download();
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::move(text));
}

std::unique_ptr<job::JobResult> ArchivesRemove(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  return Done(j, a->Remove(j));
}

std::unique_ptr<job::JobResult> ArchivesCreate(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  return Done(j, a->Create(j));
}

std::unique_ptr<job::JobResult> ArchivesWrite(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  return Done(j, a->WriteData(j));
}

std::unique_ptr<job::JobResult> ArchivesImport(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  auto* a = archivesOf(cmd);
  if (!a) return NoEngine(j);
  return Done(j, a->Import(j.DataBytes, j));
}

}  // namespace omnix::api
