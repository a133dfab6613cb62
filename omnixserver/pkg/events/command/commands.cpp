#include "omnixserver/pkg/events/command/commands.h"

#include <utility>

#include "omnixserver/pkg/events/command/archives/archives.h"
#include "omnixserver/pkg/events/command/chat/chat.h"
#include "omnixserver/pkg/events/command/entities.h"
#include "omnixserver/pkg/events/command/file.h"
#include "omnixserver/pkg/events/command/history.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/command/registrationcmd/registration.h"
#include "omnixserver/pkg/events/command/settings.h"
#include "omnixserver/pkg/events/command/vouchers.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/mod_job_ids.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"

namespace omnix::command {

Commands::Commands(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Commands::~Commands() = default;

void Commands::ReduceMem() {
  if (chat_) chat_->ReduceMem();
  if (archives_) archives_->ReduceMem();
}

std::unique_ptr<Commands> NewCommands(std::shared_ptr<Engine> engine) {
  auto c = std::make_unique<Commands>(std::move(engine));
  Commands* self = c.get();
  auto mu = std::make_shared<jobsync::PriorityRWMutex>(jobsync::kMaxWritersInRow);
  c->sync_ = std::make_shared<jobsync::Sync>(
      mu, c->engine_->DB(),
      [self](const job::OmnixJob& jb, bool affectsSettings) { self->settle(jb, affectsSettings); },
      [self](const job::OmnixJob& jb, bool affectsSettings) {
        self->afterCommit(jb, affectsSettings);
      });
  c->backup_ = c->engine_->NewForwardLink(*c->sync_, true);
  c->forwarding_ = c->engine_->NewForwardLink(*c->sync_, false);
  if (engine::Engine* e = c->engine_->Core()) {
    jobsync::Sync& s = *c->sync_;
    c->AgeGroups = std::make_unique<command::AgeGroups>(*e, s);
    c->BibRanges = std::make_unique<command::BibRanges>(*e, s);
    c->Chipfile = std::make_unique<command::ChipFile>(*e, s);
    c->Contests = std::make_unique<command::Contests>(*e, s);
    c->CustomFields = std::make_unique<command::CustomFields>(*e, s);
    c->Dependencies = std::make_unique<command::Dependencies>(*e, s);
    c->EntryFees = std::make_unique<command::EntryFees>(*e, s);
    c->Exporters = std::make_unique<command::Exporters>(*e, s);
    c->OverwriteValues = std::make_unique<command::OverwriteValues>(*e, s);
    c->Rankings = std::make_unique<command::Rankings>(*e, s);
    c->RawDataRules = std::make_unique<command::RawDataRules>(*e, s);
    c->Results = std::make_unique<command::Results>(*e, s);
    c->Splits = std::make_unique<command::Splits>(*e, s);
    c->Table = std::make_unique<command::Table>(*e, s);
    c->TeamScores = std::make_unique<command::TeamScores>(*e, s);
    c->Vouchers = std::make_unique<command::Vouchers>(*e, s);
    c->WebHooks = std::make_unique<command::WebHooks>(*e, s);
    c->file_ = std::make_unique<command::File>(*e, *c->sync_, c->forwarding_.get());
    c->settings_ = std::make_unique<command::Settings>(*e, *c->sync_);
    c->history_ = std::make_unique<command::History>(*e, *c->sync_);
    c->participants_ = std::make_unique<participantscmd::Participants>(*e, *c->sync_);
    c->chat_ = std::make_unique<chat::Chat>(e->Settings, e->Triggers);
    c->archives_ = std::make_unique<archives::Archives>(*e, *c->sync_);
    c->registration_ = std::make_unique<registrationcmd::Registration>(*e, *c->sync_);
    // Frequent clubs count the archived persons of each club too.
    c->participants_->SetArchiveClubs([a = c->archives_.get()](std::string_view wildcard) {
      return a->FrequentClubs(std::string(wildcard));
    });
  }
  return c;
}

void Commands::settle(const job::OmnixJob&, bool) { engine_->Dependencies().Solve(); }

void Commands::afterCommit(const job::OmnixJob& jb, bool affectsSettings) {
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
