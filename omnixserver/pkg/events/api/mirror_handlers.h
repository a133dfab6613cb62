// The route handlers of the areas "archives", "chat", "backup" and
// "forwarding": the participant archive, the event chat, and the links that
// mirror the event onto another event server.
#pragma once

#include <memory>

#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::api {

// archives.cpp
std::unique_ptr<job::JobResult> ArchivesCreateNewRegNo(Commands& cmd,
                                                       const helpers::HTTPParams* params,
                                                       const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesGetMatches(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesGetEntry(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesGetParticipations(Commands& cmd,
                                                          const helpers::HTTPParams* params,
                                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesDownload(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesRemove(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesCreate(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesWrite(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ArchivesImport(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);

// chat.cpp
std::unique_ptr<job::JobResult> ChatGetMessages(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ChatGetUsers(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ChatPostMessage(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);

// forwarding.cpp: the live backup ("backup/...") and the forwarding
// ("forwarding/...") link.
std::unique_ptr<job::JobResult> BackupActive(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BackupStart(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BackupRestart(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BackupStop(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BackupInfo(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ForwardingActive(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ForwardingStart(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ForwardingRestart(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ForwardingStop(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ForwardingInfo(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);

}  // namespace omnix::api
