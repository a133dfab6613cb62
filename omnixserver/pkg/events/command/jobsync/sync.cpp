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

// Releases the exclusive or shared side on every way out.
struct unlockOnExit {
  PriorityRWMutex& mu;
  bool shared;
  ~unlockOnExit() { shared ? mu.RUnlock() : mu.Unlock(); }
};

// Ends the transaction level on every way out; the store commits at the
// outermost level.
struct commitOnExit {
  database::FileLifecycle* db;
  ~commitOnExit() {
    if (db) db->CommitTransaction();
  }
};

}  // namespace

Sync::Sync(std::shared_ptr<PriorityRWMutex> globalMux, std::shared_ptr<database::FileLifecycle> db,
           AfterWriteFunc afterWrite)
    : globalMux_(std::move(globalMux)), db_(std::move(db)), afterWrite_(std::move(afterWrite)) {}

errors::Error Sync::WriteJob(bool affectsSettings, const job::OmnixJob& jb,
                             const std::function<errors::Error()>& fn) {
  const rpanic::Handler guard(kWriteJobName);
  errors::Error err;
  globalMux_->Lock();
  unlockOnExit unlock{*globalMux_, false};
  {
    // A failed start is reported by the store itself; the change still runs
    // so that its memory side is not lost.
    if (db_) db_->StartTransaction();
    commitOnExit commit{db_.get()};
    try {
      err = fn();
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      // The writes made before the throw are committed like those of a
      // failed change, so the job must end like one: answered as an error,
      // with the after-write step run.
      err = errors::New("write job failed: " + currentExceptionText());
      guard.Recover();
    }
  }
  try {
    if (afterWrite_) afterWrite_(jb, affectsSettings);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    guard.Recover();
  }
  return err;
}

void Sync::ReadJobConsistent(const std::function<void()>& fn) {
  const rpanic::Handler guard(kReadJobConsistentName);
  try {
    globalMux_->RLock();
    unlockOnExit unlock{*globalMux_, true};
    fn();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    guard.Recover();  // the lock is released already
  }
}

}  // namespace omnix::jobsync
