// The routes of the area "chat": the messages of the event's chat and the
// users present.
#include "omnixserver/pkg/events/command/chat/chat.h"

#include "omnixserver/pkg/events/api/mirror_handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

chat::Chat* chatOf(Commands& cmd) { return cmd.hub ? cmd.hub->Chat() : nullptr; }

}  // namespace

std::unique_ptr<job::JobResult> ChatGetMessages(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  auto* c = chatOf(cmd);
  if (!c) return NoEngine(j);
  auto [msgs, err] = c->GetMessages(Int(p, "minid"));
  return JSON(j, msgs, err);
}

std::unique_ptr<job::JobResult> ChatGetUsers(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  auto* c = chatOf(cmd);
  if (!c) return NoEngine(j);
  std::string user = Str(p, "username");
  if (user.empty()) return j.RespondError(BadRequest("no username given"));
  auto [users, err] = c->GetUsers(user);
  return JSON(j, users, err);
}

std::unique_ptr<job::JobResult> ChatPostMessage(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  auto* c = chatOf(cmd);
  if (!c) return NoEngine(j);
  if (j.DataBytes.empty()) return j.RespondError(BadRequest("no message given"));
  std::string user = Str(p, "username");
  if (user.empty()) return j.RespondError(BadRequest("no username given"));
  return Done(j, c->PostMessage(user, j.DataBytes));
}

}  // namespace omnix::api
