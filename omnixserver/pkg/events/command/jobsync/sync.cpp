#include "omnixserver/pkg/events/command/jobsync/sync.h"

#include <exception>
#include <string>
#include <utility>

#include "lib/helpers/rpanic/rpanic.h"

namespace omnix::jobsync {

namespace {

// The text of the exception being handled.
std::string currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Releases the shared side on every way out.
struct runlockOnExit {
  PriorityRWMutex& mu;
  ~runlockOnExit() { mu.RUnlock(); }
};

// Releases the exclusive side when the job leaves by an exception it does
// not handle (a thread being cancelled); the open group is then committed by
// the next writer or by the waiting jobs of the group.
struct unlockUnlessReleased {
  PriorityRWMutex& mu;
  bool released = false;
  ~unlockUnlessReleased() {
    if (!released) mu.Unlock();
  }
};

// Runs a step of a job; a throwing step is logged under the write job's
// name and does not stop the others.
void runStep(const rpanic::Handler& guard, const AfterWriteFunc& step, const job::OmnixJob& jb,
             bool affectsSettings) {
  if (!step) return;
  try {
    step(jb, affectsSettings);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    guard.Recover();
  }
}

}  // namespace

Sync::Sync(std::shared_ptr<PriorityRWMutex> globalMux, std::shared_ptr<database::FileLifecycle> db,
           AfterWriteFunc settle, AfterWriteFunc afterCommit)
    : globalMux_(std::move(globalMux)),
      db_(std::move(db)),
      settle_(std::move(settle)),
      afterCommit_(std::move(afterCommit)) {}

Sync::Sync(std::shared_ptr<PriorityRWMutex> globalMux, std::shared_ptr<database::FileLifecycle> db,
           AfterWriteFunc afterCommit)
    : Sync(std::move(globalMux), std::move(db), nullptr, std::move(afterCommit)) {}

int64_t Sync::Commits() const {
  std::lock_guard lk(groupMu_);
  return commits_;
}

errors::Error Sync::WriteJob(bool affectsSettings, const job::OmnixJob& jb,
                             const std::function<errors::Error()>& fn) {
  const rpanic::Handler guard(kWriteJobName);
  errors::Error err;
  globalMux_->Lock();
  unlockUnlessReleased unlock{*globalMux_};
  if (!open_) {
    // A failed start is reported by the store itself; the change still runs
    // so that its memory side is not lost.
    if (db_) db_->StartTransaction();
    open_ = std::make_shared<group>();
  }
  const std::shared_ptr<group> g = open_;
  try {
    err = fn();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    // The writes made before the throw are committed like those of a failed
    // change, so the job must end like one: answered as an error, with the
    // following steps run.
    err = errors::New("write job failed: " + currentExceptionText());
    guard.Recover();
  }
  runStep(guard, settle_, jb, affectsSettings);
  g->members.push_back({&jb, affectsSettings});

  if (static_cast<int>(g->members.size()) < kMaxGroupJobs && globalMux_->HandToWaitingWriter()) {
    unlock.released = true;
    awaitCommit(g);
  } else {
    commitOpenGroup();
    unlock.released = true;
    globalMux_->Unlock();
  }
  if (err) return err;
  if (g->commitErr) return errors::WithMsg(g->commitErr, "write job not saved");
  return nullptr;
}

void Sync::commitOpenGroup() {
  if (!open_) return;
  const rpanic::Handler guard(kWriteJobName);
  std::shared_ptr<group> g = std::move(open_);
  open_.reset();
  // The jobs of the group are let go on every way out, also when a thread
  // being cancelled unwinds through here.
  struct letGo {
    Sync& s;
    group& g;
    ~letGo() {
      {
        std::lock_guard lk(s.groupMu_);
        ++s.commits_;
        g.done = true;
      }
      s.committed_.notify_all();
    }
  } release{*this, *g};
  g->commitErr = db_ ? db_->CommitTransactionChecked() : nullptr;
  for (const member& m : g->members) runStep(guard, afterCommit_, *m.jb, m.affectsSettings);
}

void Sync::awaitCommit(const std::shared_ptr<group>& g) {
  std::unique_lock lk(groupMu_);
  while (!committed_.wait_for(lk, kGroupCommitCheck, [&] { return g->done; })) {
    // Nobody came to end the group: end it here. Whoever holds the lock
    // meanwhile either commits it or hands the lock on with it open, and
    // then this job's turn comes with the group still open.
    lk.unlock();
    globalMux_->Lock();
    commitOpenGroup();
    globalMux_->Unlock();
    lk.lock();
  }
}

void Sync::ReadJobConsistent(const std::function<void()>& fn) {
  const rpanic::Handler guard(kReadJobConsistentName);
  try {
    globalMux_->RLock();
    runlockOnExit unlock{*globalMux_};
    fn();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    guard.Recover();  // the lock is released already
  }
}

}  // namespace omnix::jobsync
