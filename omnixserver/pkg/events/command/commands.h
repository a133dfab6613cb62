// Commands: the command hub of one open event.
//
// When an event file is opened, the event registry builds the event's engine
// and then one Commands record over it with NewCommands. The record holds the
// event's Sync (its job lock and write path) and the command objects of the
// event API's areas, which the route table binds its routes to; every command
// object of the event shares the one Sync. NewCommands also defines the
// after-write step that every write job of the event runs, after its commit
// and still under the exclusive job lock, also when the change failed:
//
//   1. Solve of the dependency registry: every entity marked during the job
//      is recalculated, in dependency order;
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
namespace omnix::registrationcmd {
class Registration;
}  // namespace omnix::registrationcmd
namespace omnix::triggers {
class Triggers;
}  // namespace omnix::triggers

namespace omnix::command {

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
  // The full engine, which the participant commands work on; none for a
  // hub over a bare store (then the hub has no participant commands).
  virtual engine::Engine* Core() { return nullptr; }
};

class Commands {
 public:
  // Use NewCommands.
  explicit Commands(std::shared_ptr<Engine> engine);
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;
  ~Commands();

  Engine& GetEngine() { return *engine_; }
  jobsync::Sync& Sync() { return *sync_; }
  // The live backup and the forwarding link; may be null.
  const std::shared_ptr<ForwardLink>& Backup() const { return backup_; }
  const std::shared_ptr<ForwardLink>& Forwarding() const { return forwarding_; }
  // The participant commands; null when the engine has no Core.
  participantscmd::Participants* Participants() { return participants_.get(); }
  // The online registration requests; null when the engine has no Core.
  registrationcmd::Registration* Registration() { return registration_.get(); }

  // Stops the forwarding link, then the live backup link.
  void Close();

 private:
  friend std::unique_ptr<Commands> NewCommands(std::shared_ptr<Engine> engine);

  // The after-write step (see above).
  void afterWrite(const job::OmnixJob& jb, bool affectsSettings);

  std::shared_ptr<Engine> engine_;           // the event's engine
  std::shared_ptr<jobsync::Sync> sync_;      // job lock and write path
  std::shared_ptr<ForwardLink> backup_;      // live backup link; may be null
  std::shared_ptr<ForwardLink> forwarding_;  // forwarding link; may be null

  // The participant commands; null when the engine has no Core.
  std::unique_ptr<participantscmd::Participants> participants_;
  // The online registration requests; null when the engine has no Core.
  std::unique_ptr<registrationcmd::Registration> registration_;
};

// The hub of a newly opened event: its job lock (ten writers in a row at
// most while readers wait), its Sync with the after-write step, and its
// links. Cannot fail.
std::unique_ptr<Commands> NewCommands(std::shared_ptr<Engine> engine);

}  // namespace omnix::command
