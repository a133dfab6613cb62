// The routes of the areas "backup" and "forwarding": start, restart, stop
// and watch the links that mirror the event onto another event server.
#include "lib/log/log.h"
#include "omnixserver/pkg/events/api/mirror_handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

command::ForwardLink* backupOf(Commands& cmd) {
  return cmd.hub ? cmd.hub->Backup().get() : nullptr;
}
command::ForwardLink* forwardingOf(Commands& cmd) {
  return cmd.hub ? cmd.hub->Forwarding().get() : nullptr;
}

std::unique_ptr<job::JobResult> active(command::ForwardLink* l, const job::OmnixJob& j) {
  if (!l) return NoEngine(j);
  return j.RespondJSON(l->IsRunning() ? "true" : "false");
}

std::unique_ptr<job::JobResult> info(command::ForwardLink* l, const job::OmnixJob& j) {
  if (!l) return NoEngine(j);
  return JSON(j, l->Info());
}

}  // namespace

std::unique_ptr<job::JobResult> BackupActive(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  return active(backupOf(cmd), j);
}

std::unique_ptr<job::JobResult> BackupStart(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  auto* l = backupOf(cmd);
  if (!l) return NoEngine(j);
  return Done(j, l->Start(Str(p, "hostname"), Str(p, "filename"), ""));
}

std::unique_ptr<job::JobResult> BackupRestart(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  auto* l = backupOf(cmd);
  if (!l) return NoEngine(j);
  return Done(j, l->Restart(""));
}

std::unique_ptr<job::JobResult> BackupStop(Commands& cmd, const helpers::HTTPParams*,
                                           const job::OmnixJob& j) {
  auto* l = backupOf(cmd);
  if (!l) return NoEngine(j);
  log::Info().Msg("stopping backup externally");
  l->Stop();
  log::Info().Msg("backup stopped externally");
  return Done(j, nullptr);
}

std::unique_ptr<job::JobResult> BackupInfo(Commands& cmd, const helpers::HTTPParams*,
                                           const job::OmnixJob& j) {
  return info(backupOf(cmd), j);
}

std::unique_ptr<job::JobResult> ForwardingActive(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  return active(forwardingOf(cmd), j);
}

std::unique_ptr<job::JobResult> ForwardingStart(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  auto* l = forwardingOf(cmd);
  if (!l) return NoEngine(j);
  // The job's own token first; the query's only for clients that send it
  // there.
  std::string token = j.AuthToken.empty() ? Str(p, "authToken") : j.AuthToken;
  return Done(j, l->Start(Str(p, "hostname"), Str(p, "eventid"), token));
}

std::unique_ptr<job::JobResult> ForwardingRestart(Commands& cmd, const helpers::HTTPParams*,
                                                  const job::OmnixJob& j) {
  auto* l = forwardingOf(cmd);
  if (!l) return NoEngine(j);
  return Done(j, l->Restart(j.AuthToken));
}

std::unique_ptr<job::JobResult> ForwardingStop(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  auto* l = forwardingOf(cmd);
  if (!l) return NoEngine(j);
  log::Info().Msg("stopping forwarding externally");
  l->Stop();
  log::Info().Msg("forwarding stopped externally");
  return Done(j, nullptr);
}

std::unique_ptr<job::JobResult> ForwardingInfo(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  return info(forwardingOf(cmd), j);
}

}  // namespace omnix::api
