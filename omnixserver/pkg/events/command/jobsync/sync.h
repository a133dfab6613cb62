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
// A write job holds the exclusive side of the event's PriorityRWMutex, runs
// inside one transaction of the event file, and ends with the after-write
// step (dependency solving, change counters, triggers, web hooks, forwarding;
// set by the command hub). The transaction is committed on every way out;
// there is no roll-back, so what a failing change wrote before it failed
// stays written, and the after-write step runs for it too: memory, the file
// and the clients' change counters stay in step.
//
// A change function that throws is treated like one that failed: its writes
// stay, the after-write step runs, and WriteJob returns an error naming the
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

#include <cstdint>
#include <functional>
#include <memory>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/command/jobsync/priority_rw_mutex.h"

namespace omnix::jobsync {

// Runs after every write job, under the exclusive lock: the job record of
// the request and whether the job changed definitions.
using AfterWriteFunc = std::function<void(const job::OmnixJob& jb, bool affectsSettings)>;

// The task names under which panics are logged.
inline constexpr const char* kWriteJobName = "Sync.WriteJob";
inline constexpr const char* kReadJobConsistentName = "Sync.ReadJobConsistent";

class Sync {
 public:
  // globalMux and db are the event's; afterWrite may be empty.
  Sync(std::shared_ptr<PriorityRWMutex> globalMux, std::shared_ptr<database::FileLifecycle> db,
       AfterWriteFunc afterWrite);
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  // Runs fn as a write job and returns its error (see above). affectsSettings
  // and jb are handed to the after-write step only.
  errors::Error WriteJob(bool affectsSettings, const job::OmnixJob& jb,
                         const std::function<errors::Error()>& fn);
  // Runs fn under the shared side of the lock. A panic in fn is logged after
  // the lock is released; the caller goes on as if fn had returned.
  void ReadJobConsistent(const std::function<void()>& fn);

  PriorityRWMutex& Mutex() { return *globalMux_; }

 private:
  std::shared_ptr<PriorityRWMutex> globalMux_;   // the event's job lock
  std::shared_ptr<database::FileLifecycle> db_;  // the event file's store; may be null in tests
  AfterWriteFunc afterWrite_;                    // set by the command hub
};

}  // namespace omnix::jobsync
