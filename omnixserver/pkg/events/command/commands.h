// Commands: the command hub of one open event.
//
// When an event file is opened, the event registry builds the event's engine
// and then one Commands record over it with NewCommands. The record holds the
// event's Sync (its job lock and write path) and the command objects of the
// event API's areas, which the route table binds its routes to; every command
// object of the event shares the one Sync. NewCommands also defines the
// steps that every write job of the event runs under the exclusive job lock,
// also when the change failed. Inside the transaction, right after the change:
//
//   1. Solve of the dependency registry: every entity marked during the job
//      is recalculated, in dependency order;
//
// and after the commit of the job's group (see Sync), for each job of the
// group in the order the jobs ran, before any of them is answered:
//
//   2. IncModJobID of the change counters (the settings counter too when the
//      job changed definitions), which tells the counter listeners;
//   3. SendQueuedTriggers: new times and participants reach subscribers with
//      the recalculated values;
//   4. SendQueue of the web hooks;
//   5. ForwardJob of the forwarding link, then of the live backup link.
//
// So every write job raises the general change counter by exactly one.
//
// The engine is reached through the narrow interface Engine below, so that
// the engine's builder plugs in what it has: the web hooks and the forwarding
// links are optional until the event has them.
//
//   auto cmds = command::NewCommands(engine);
//   errors::Error err = cmds->Sync().WriteJob(false, jb, [&] { ... return err; });
//   ...
//   cmds->Close();   // before the engine closes
//
// Concurrency: NewCommands runs once, before any job of the event reaches the
// commands; the members are never replaced afterwards and may be read from
// any task without a lock.
#pragma once

#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "model/records/server_info.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"

namespace omnix::dependencies {
class Dependencies;
}  // namespace omnix::dependencies
namespace omnix::engine {
class Engine;
class ModJobIDs;
}  // namespace omnix::engine
namespace omnix::participantscmd {
class Participants;
}  // namespace omnix::participantscmd
namespace omnix::chat {
class Chat;
}  // namespace omnix::chat
namespace omnix::archives {
class Archives;
}  // namespace omnix::archives
namespace omnix::registrationcmd {
class Registration;
}  // namespace omnix::registrationcmd
namespace omnix::triggers {
class Triggers;
}  // namespace omnix::triggers

namespace omnix::command {

class AgeGroups;
class BibRanges;
class ChipFile;
class Contests;
class CustomFields;
class Dependencies;
class EntryFees;
class Exporters;
class OverwriteValues;
class Rankings;
class RawDataRules;
class Results;
class Splits;
class Table;
class TeamScores;
class Vouchers;
class WebHooks;

// The web hooks' queue of deferred actions, run after each write job.
class WebHookQueue {
 public:
  virtual ~WebHookQueue() = default;
  // Runs the actions queued during the job; never blocks on the network.
  virtual void SendQueue() = 0;
};

// A link that mirrors the event's write jobs onto another event server.
class ForwardLink {
 public:
  virtual ~ForwardLink() = default;
  // Queues a finished write job for the other server when the link runs.
  virtual void ForwardJob(const job::OmnixJob& jb) = 0;
  // Stops the link.
  virtual void Stop() = 0;
  // Stops a running link and starts it towards the host (a name or address,
  // optionally with ":port") and the event ID (forwarding) or file name
  // (live backup) there. The token is used for the login and not kept.
  // A link that only queues (tests) cannot start.
  virtual errors::Error Start(const std::string& hostname, const std::string& eventIDorFilename,
                              const std::string& authToken) {
    (void)hostname;
    (void)eventIDorFilename;
    (void)authToken;
    return errors::New("link cannot start");
  }
  // Start with the host and target of the last start.
  virtual errors::Error Restart(const std::string& authToken) { return Start("", "", authToken); }
  // The byte counters of the running link's connection; zeros when stopped.
  virtual model::ForwardingInfo Info() const { return {}; }
  virtual bool IsRunning() const { return false; }
  virtual bool IsBackup() const { return false; }
};

// What the hub needs of the event's engine. The engine outlives the hub.
class Engine {
 public:
  virtual ~Engine() = default;
  // The event file's store, which holds the write jobs' transactions.
  virtual std::shared_ptr<database::FileLifecycle> DB() = 0;
  virtual dependencies::Dependencies& Dependencies() = 0;
  virtual engine::ModJobIDs& ModJobIDs() = 0;
  virtual triggers::Triggers& Triggers() = 0;
  // None while the event has no web hooks.
  virtual WebHookQueue* WebHooks() { return nullptr; }
  // The forwarding (isBackup false) or live backup link over this engine and
  // the event's Sync; none while the event cannot forward.
  virtual std::shared_ptr<ForwardLink> NewForwardLink(jobsync::Sync& sync, bool isBackup) {
    (void)sync;
    (void)isBackup;
    return nullptr;
  }
  // The whole engine, which the hub's command objects work on; none for a
  // hub that only runs write jobs (then those are absent).
  virtual engine::Engine* Core() { return nullptr; }
};

class File;
class Settings;
class History;

class Commands {
 public:
  // Use NewCommands.
  explicit Commands(std::shared_ptr<Engine> engine);
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  Engine& GetEngine() { return *engine_; }
  jobsync::Sync& Sync() { return *sync_; }
  // The live backup and the forwarding link; may be null.
  const std::shared_ptr<ForwardLink>& Backup() const { return backup_; }
  const std::shared_ptr<ForwardLink>& Forwarding() const { return forwarding_; }
  // The participant commands; null when the engine has no Core.
  participantscmd::Participants* Participants() { return participants_.get(); }
  // The event's chat and participant archive; null without a whole engine.
  chat::Chat* Chat() const { return chat_.get(); }
  archives::Archives* Archives() const { return archives_.get(); }

  // Drops the chat and the archive when they were not used for a while.
  void ReduceMem();
  // The online registration requests; null when the engine has no Core.
  registrationcmd::Registration* Registration() { return registration_.get(); }

  // Stops the forwarding link, then the live backup link.
  void Close();

  // The command objects of the event's areas; null while the hub has no
  // whole engine (Engine::Core).
  command::File* File() const { return file_.get(); }
  command::Settings* Settings() const { return settings_.get(); }
  command::History* History() const { return history_.get(); }
  // The command objects of the event's definitions, over the whole engine
  // and this hub's Sync; null when the engine has no Core.
  std::unique_ptr<command::AgeGroups> AgeGroups;
  std::unique_ptr<command::BibRanges> BibRanges;
  std::unique_ptr<command::ChipFile> Chipfile;
  std::unique_ptr<command::Contests> Contests;
  std::unique_ptr<command::CustomFields> CustomFields;
  std::unique_ptr<command::Dependencies> Dependencies;
  std::unique_ptr<command::EntryFees> EntryFees;
  std::unique_ptr<command::Exporters> Exporters;
  std::unique_ptr<command::OverwriteValues> OverwriteValues;
  std::unique_ptr<command::Rankings> Rankings;
  std::unique_ptr<command::RawDataRules> RawDataRules;
  std::unique_ptr<command::Results> Results;
  std::unique_ptr<command::Splits> Splits;
  std::unique_ptr<command::Table> Table;
  std::unique_ptr<command::TeamScores> TeamScores;
  std::unique_ptr<command::Vouchers> Vouchers;
  std::unique_ptr<command::WebHooks> WebHooks;

 private:
  friend std::unique_ptr<Commands> NewCommands(std::shared_ptr<Engine> engine);

  // The steps of every write job (see above): inside the transaction, and
  // after the commit.
  void settle(const job::OmnixJob& jb, bool affectsSettings);
  void afterCommit(const job::OmnixJob& jb, bool affectsSettings);

  std::shared_ptr<Engine> engine_;               // the event's engine
  std::shared_ptr<jobsync::Sync> sync_;          // job lock and write path
  std::shared_ptr<ForwardLink> backup_;          // live backup link; may be null
  std::shared_ptr<ForwardLink> forwarding_;      // forwarding link; may be null
  std::unique_ptr<command::File> file_;          // file-wide reads and actions
  std::unique_ptr<command::Settings> settings_;  // settings reads and writes
  std::unique_ptr<command::History> history_;    // the change history

  // The participant commands; null when the engine has no Core.
  std::unique_ptr<participantscmd::Participants> participants_;
  std::unique_ptr<chat::Chat> chat_;              // the event's chat; may be null
  std::unique_ptr<archives::Archives> archives_;  // participant archive; may be null
  // The online registration requests; null when the engine has no Core.
  std::unique_ptr<registrationcmd::Registration> registration_;
};

// The hub of a newly opened event: its job lock (ten writers in a row at
// most while readers wait), its Sync with the steps of every write job, and its
// links. Cannot fail.
std::unique_ptr<Commands> NewCommands(std::shared_ptr<Engine> engine);

}  // namespace omnix::command
