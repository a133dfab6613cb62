// Forwarding: the link that mirrors an open event onto another event server.
//
// In the forwarding role (isBackup false) the link opens the event of the
// same ID on the other server (as a rule the online event server: TLS,
// port 10024, with a login by the caller's token when that server is a
// public one). In the live backup role it creates a new event file on
// another event server of this kind (plain TCP, port 1023). A host given
// with ":port" is reached on that port instead.
//
// A run uploads the complete event file first (taken under the shared side
// of the job lock, so no write job is half in it), then sends every write
// job that the command hub's after-write step hands to ForwardJob, in
// commit order, without waiting for answers. Nothing is retried: a failed
// send or a lost connection stops the link, and the next start uploads the
// whole file again.
//
// The auth token goes into the login request only: it is neither kept nor
// logged, and the queued jobs carry no token, user or connection name.
//
// Start, Restart and Stop come from event API jobs and are serialised by
// the link; ForwardJob runs on the write job's task under the exclusive job
// lock. One sender task per run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/log/errors/errors.h"
#include "model/records/server_info.h"
#include "omnixbase/job/job.h"
#include "omnixbase/omnixconn/omnixconn.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"

namespace omnix::engine {
class Engine;
}

namespace omnix::forwarding {

// The ports of the two roles.
inline constexpr int kForwardingPort = 10024;
inline constexpr int kBackupPort = 1023;
// Queue lengths: warned about at every kQueueWarnStep above kQueueWarnFrom;
// above kQueueStopFrom the link stops when nothing was taken for kQueueStall.
inline constexpr size_t kQueueWarnFrom = 100;
inline constexpr size_t kQueueWarnStep = 50;
inline constexpr size_t kQueueStopFrom = 500;
inline constexpr std::chrono::seconds kQueueStall{900};
// How long an idle sender sleeps before it looks at the queue again.
inline constexpr std::chrono::milliseconds kIdlePoll{100};

// How the link reaches the other server.
struct Options {
  // The forwarding role's transport; TLS unless a test talks to a plain
  // server.
  bool forwardingTLS = true;
};

class Forwarding final : public command::ForwardLink {
 public:
  Forwarding(engine::Engine& e, jobsync::Sync& sync, bool isBackup, Options opts = {});
  ~Forwarding() override;
  Forwarding(const Forwarding&) = delete;
  Forwarding& operator=(const Forwarding&) = delete;

  errors::Error Start(const std::string& hostname, const std::string& eventIDorFilename,
                      const std::string& authToken) override;
  errors::Error Restart(const std::string& authToken) override;
  void Stop() override;
  void ForwardJob(const job::OmnixJob& j) override;
  model::ForwardingInfo Info() const override;
  bool IsRunning() const override { return started_.load(); }
  bool IsBackup() const override { return isBackup_; }

  // Host and target of the last start.
  std::string LastHostName() const;
  std::string LastEvent() const;
  // Jobs waiting to be sent.
  size_t QueueLength() const;

 private:
  // A write job as it waits in the queue: what goes to the other server.
  struct queued {
    job::Category category{};
    int64_t subCategory = 0;
    std::vector<std::string> params;
    std::string body;
  };
  // One run: its connection and whether it was stopped.
  struct run {
    std::shared_ptr<omnixconn::OmnixConn> conn;
    std::atomic<bool> stopped{false};
  };

  errors::Error startForwarding(const std::string& authToken);
  errors::Error startBackup();
  errors::Error uploadComplete();
  void runForwarder();
  // Sends one job of the run's queue; false when the queue was empty or the
  // run is over.
  bool sendJobFromQueue(const std::shared_ptr<run>& r);
  // Ends the current run.
  void stop();
  // Ends run r when it is still the current one (from its own tasks).
  void stopRun(const std::shared_ptr<run>& r, bool closeConn);
  void log(const std::string& s) const;

  engine::Engine& engine_;  // the event's engine
  jobsync::Sync& sync_;     // the event's job lock
  const bool isBackup_;     // the role
  const Options opts_;      // transport

  std::mutex lifeMu_;  // serialises Start, Restart and Stop

  mutable std::mutex mu_;                               // guards the members below
  std::condition_variable wake_;                        // a job was queued or the run ended
  std::deque<std::shared_ptr<const queued>> jobQueue_;  // oldest first
  std::shared_ptr<run> run_;                            // the current run; null when stopped
  std::thread sender_;                                  // the current run's sender
  std::string lastHostName_;                            // host of the last start
  std::string lastEvent_;                               // target of the last start

  std::atomic<bool> started_{false};                                 // jobs are queued and sent
  std::atomic<std::chrono::steady_clock::rep> lastStartJobSent_{0};  // steady ticks
};

}  // namespace omnix::forwarding
