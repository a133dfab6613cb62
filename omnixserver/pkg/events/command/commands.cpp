#include "omnixserver/pkg/events/command/commands.h"

#include <utility>

#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/command/registrationcmd/registration.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/mod_job_ids.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"

namespace omnix::command {

Commands::Commands(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Commands::~Commands() = default;

std::unique_ptr<Commands> NewCommands(std::shared_ptr<Engine> engine) {
  auto c = std::make_unique<Commands>(std::move(engine));
  Commands* self = c.get();
  auto mu = std::make_shared<jobsync::PriorityRWMutex>(jobsync::kMaxWritersInRow);
  c->sync_ = std::make_shared<jobsync::Sync>(mu, c->engine_->DB(),
                                             [self](const job::OmnixJob& jb, bool affectsSettings) {
                                               self->afterWrite(jb, affectsSettings);
                                             });
  c->backup_ = c->engine_->NewForwardLink(*c->sync_, true);
  c->forwarding_ = c->engine_->NewForwardLink(*c->sync_, false);
  if (engine::Engine* core = c->engine_->Core()) {
    c->participants_ = std::make_unique<participantscmd::Participants>(*core, *c->sync_);
    c->registration_ = std::make_unique<registrationcmd::Registration>(*core, *c->sync_);
  }
  return c;
}

void Commands::afterWrite(const job::OmnixJob& jb, bool affectsSettings) {
  engine_->Dependencies().Solve();
  engine_->ModJobIDs().IncModJobID(affectsSettings);
  engine_->Triggers().SendQueuedTriggers();
  if (WebHookQueue* w = engine_->WebHooks()) w->SendQueue();
  if (forwarding_) forwarding_->ForwardJob(jb);
  if (backup_) backup_->ForwardJob(jb);
}

void Commands::Close() {
  if (forwarding_) forwarding_->Stop();
  if (backup_) backup_->Stop();
}

}  // namespace omnix::command
