// One open event of the registry and the dispatch of its jobs.
//
// An Event is made without file when a client first names the file, gets its
// file from the first open or new-file job, and lives until the last bound
// connection lets go. Every job of a bound connection passes ProcessJob,
// which takes the event's own reader/writer lock in the job's mode:
//
//   open (while the event has no file)   exclusive
//   new file, file synchronisation       exclusive
//   category-1 engine jobs, event API    shared
//
// so whole-file operations (opening, creating, replacing the file) never
// run beside any other job of the event. A fault inside a job is caught and
// answered -500 "Panic handled in Event.ProcessJob".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"

namespace omnix::job {
struct OmnixJob;
struct JobResult;
}  // namespace omnix::job
namespace omnix::api {
class HTTPAPI;
}

namespace omnix::events {

class EventFile;

// How often an open event gives idle memory back.
inline constexpr std::chrono::seconds kMemSaverPeriod{60};
// The pause between closing a replaced file and renaming it, so that the
// store's last writes and the lock file are gone before the swap.
inline constexpr std::chrono::milliseconds kOverwritePause{100};
// The smallest body that can be an event file upload.
inline constexpr size_t kMinUploadBody = 100;

class Event {
 public:
  // Called with the error when the event's file fails fatally.
  using FatalCallback = std::function<void(const errors::Error&)>;

  // A new event without file; starts its memory saver.
  Event(int64_t id, std::string filename, FatalCallback cbFatalError);
  // Stops the memory saver and closes the file without compaction when the
  // event was not shut down.
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  int64_t ID() const { return id_; }
  std::chrono::system_clock::time_point OpenSince() const { return openSince_; }
  const std::string& FileName() const { return filename_; }
  // The event ID stored in the file; "nil" while the event has no file.
  std::string EventID() const;
  // The setting "EventName" reduced to one language; empty without file.
  std::string EventName() const;
  bool HasFile() const;
  // Whether the file was marked a backup copy.
  bool IsBackupFile() const;

  // Connections bound to the event (the registry changes it under its lock).
  int32_t AddConnection() { return connectionCount_.fetch_add(1) + 1; }
  // Drops the connection's trigger subscriptions and lowers the count.
  int32_t RemoveConnection(int64_t connectionID);
  int32_t GetConnectionCount() const { return connectionCount_.load(); }

  // The single entry of every job of the event; may run in many tasks at once.
  std::unique_ptr<job::JobResult> ProcessJob(job::OmnixJob& j);

  // Opens the file into the event: the file, a new event ID when it has none
  // or shares another open event's, the route table.
  errors::Error startFile(const std::string& name);
  // Stops the memory saver; closes the file (compacting when allowed).
  void ShutDown(bool allowCompact);

  // The file list item with the additional settings, or the JSON form for
  // the diagnostic interface; "File not set" without file.
  errors::Result<std::string> FileListItem(const std::vector<std::string>& settings) const;
  errors::Result<std::string> MarshalJSON() const;

  // Called by the registry to learn whether another open event already
  // carries an event ID; set once by the registry that made the event.
  std::function<bool(const Event* self, const std::string& eventID)> idTakenByOther;

 private:
  std::unique_ptr<job::JobResult> dispatch(job::OmnixJob& j);
  std::unique_ptr<job::JobResult> openFile(const job::OmnixJob& j);
  std::unique_ptr<job::JobResult> newFile(const job::OmnixJob& j);
  // content: the uploaded file of a replacement (subcategory 1), decoded
  // before the exclusive lock was taken.
  std::unique_ptr<job::JobResult> processJobSynchronization(const job::OmnixJob& j,
                                                            std::string content);
  std::unique_ptr<job::JobResult> overwrite(const job::OmnixJob& j, std::string content);
  // The file and the route table, read together.
  std::shared_ptr<EventFile> file() const;
  std::shared_ptr<api::HTTPAPI> httpAPI() const;
  void setFile(std::shared_ptr<EventFile> f, std::shared_ptr<api::HTTPAPI> a);
  void memSaver();

  const int64_t id_;                                       // registry ID
  const std::string filename_;                             // the file as it was named
  const std::chrono::system_clock::time_point openSince_;  // when the event was made
  const FatalCallback cbFatalError_;                       // the event's fatal-error callback
  std::atomic<int32_t> connectionCount_{0};                // bound connections
  helpers::RWLock localMux_;                               // the job dispatch lock

  // file_ and httpAPI_ change only under both localMux_ (exclusive) and
  // fileMu_; jobs read them under localMux_, everything else under fileMu_.
  mutable std::mutex fileMu_;
  std::atomic<bool> hasFile_{false};       // file_ is set
  std::shared_ptr<EventFile> file_;        // the open file; none before start and after shutdown
  std::shared_ptr<api::HTTPAPI> httpAPI_;  // the route table over file_

  std::mutex saverMu_;               // guards saverStop_
  std::condition_variable saverCv_;  // wakes the memory saver to stop
  bool saverStop_ = false;           // the saver should end
  std::thread saver_;                // the memory saver
};

}  // namespace omnix::events
