// Sync: the job lock and write path of one open event.
//
// Every command that changes the event runs its change as one write job:
//
//   std::vector<int64_t> ids;
//   errors::Error err = sync.WriteJob(false, jb, [&]() -> errors::Error {
//     auto [id, err] = participants->Save(p);
//     ids.push_back(id);
//     return err;
//   });
//
// A write job holds the exclusive side of the event's PriorityRWMutex and
// runs inside the event file's transaction. After its change comes the
// settle step (dependency solving; set by the command hub), still inside the
// transaction. There is no roll-back: what a failing change wrote before it
// failed stays written and is committed with the rest, so memory and the
// file stay in step, and the steps after the change run for it too.
//
// Group commit. A commit syncs the disk several times, which costs far more
// than a change of a few rows, so jobs that arrive together share one
// commit. A job that finds other writers waiting leaves the transaction open
// and hands the lock straight to the oldest of them (readers are not let in
// between, so a consistent read never sees a group half applied); the job
// that finds nobody waiting, or the kMaxGroupJobs-th of a group, commits.
// Then, still under the lock and in the order the jobs ran, the after-commit
// step (change counters, triggers, web hooks, forwarding; set by the command
// hub) runs for every job of the group, and only then are the jobs answered:
// no job is acknowledged before its change is durable, and a failed commit
// fails every job of the group. A job of a group that waited kGroupCommitCheck
// for its commit takes the lock itself and commits whatever is open, so a
// group whose next writer never comes to the end is committed anyway.
// Single-table reads take no job lock and may see a group's changes before
// its commit, as they see a single job's changes before it.
//
// A change function that throws is treated like one that failed: its writes
// stay, the following steps run, and WriteJob returns an error naming the
// exception, so the client is never told that a broken change succeeded. The
// exception is logged as a panic ("Panic recover in Sync.WriteJob:").
//
// Commands that must see many tables in one consistent state run through
// ReadJobConsistent under the shared side. Single-table reads take no job
// lock; the in-memory tables have their own locks.
//
// Nothing inside a write job or a consistent read may call WriteJob or
// ReadJobConsistent of the same event again: the lock is not re-entrant.
// Lock order: the event's dispatch lock, this lock, then the store's
// transaction lock and the tables' locks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/command/jobsync/priority_rw_mutex.h"

namespace omnix::jobsync {

// A step run for each write job under the exclusive lock: the job record of
// the request and whether the job changed definitions.
using AfterWriteFunc = std::function<void(const job::OmnixJob& jb, bool affectsSettings)>;

// The task names under which panics are logged.
inline constexpr const char* kWriteJobName = "Sync.WriteJob";
inline constexpr const char* kReadJobConsistentName = "Sync.ReadJobConsistent";

// Most jobs that share one commit: enough to cover every client that sends
// at the same time, few enough that the first of a group is not kept waiting
// for a long run of others.
inline constexpr int kMaxGroupJobs = 8;
// How long a job of a group waits for its commit before it takes the lock
// and commits the open group itself.
inline constexpr std::chrono::milliseconds kGroupCommitCheck{100};

class Sync {
 public:
  // globalMux and db are the event's; db may be null (no file), the steps
  // may be empty. settle runs inside the transaction after each job's
  // change; afterCommit after the commit of the job's group.
  Sync(std::shared_ptr<PriorityRWMutex> globalMux, std::shared_ptr<database::FileLifecycle> db,
       AfterWriteFunc settle, AfterWriteFunc afterCommit);
  // Without a settle step.
  Sync(std::shared_ptr<PriorityRWMutex> globalMux, std::shared_ptr<database::FileLifecycle> db,
       AfterWriteFunc afterCommit);
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  // Runs fn as a write job and returns its error, or else the failure of the
  // commit (see above). affectsSettings and jb are handed to the steps only.
  errors::Error WriteJob(bool affectsSettings, const job::OmnixJob& jb,
                         const std::function<errors::Error()>& fn);
  // Runs fn under the shared side of the lock. A panic in fn is logged after
  // the lock is released; the caller goes on as if fn had returned.
  void ReadJobConsistent(const std::function<void()>& fn);

  PriorityRWMutex& Mutex() { return *globalMux_; }

  // Commits counted so far, for tests and diagnostics.
  int64_t Commits() const;

 private:
  // A job of a group, as its after-commit step needs it.
  struct member {
    const job::OmnixJob* jb;  // the job's record; lives until the job is answered
    bool affectsSettings;     // handed to the step
  };
  // The jobs that share one transaction.
  struct group {
    std::vector<member> members;  // in the order the jobs ran
    bool done = false;            // committed and after-commit steps run; guarded by groupMu_
    errors::Error commitErr;      // the failure of the commit; set before done
  };

  // Commits the open group, runs its after-commit steps and wakes its jobs.
  // The exclusive lock is held; nothing happens when no group is open.
  void commitOpenGroup();
  // Waits until g is committed, committing it after kGroupCommitCheck when
  // nobody else has.
  void awaitCommit(const std::shared_ptr<group>& g);

  std::shared_ptr<PriorityRWMutex> globalMux_;   // the event's job lock
  std::shared_ptr<database::FileLifecycle> db_;  // the event file's store; may be null in tests
  AfterWriteFunc settle_;                        // set by the command hub
  AfterWriteFunc afterCommit_;                   // set by the command hub
  std::shared_ptr<group> open_;  // the group whose transaction is open; under the exclusive lock
  mutable std::mutex groupMu_;   // guards group::done and commits_
  std::condition_variable committed_;  // signalled when a group is done
  int64_t commits_ = 0;                // commits so far
};

}  // namespace omnix::jobsync
