// Scheduler: the delayed work of one trigger subscription.
//
// Exporters with a processing delay hand their data over some seconds after
// the detection arrived; each such delayed send is an entry (instant,
// function). Entries run in the order in which they were added, each not
// before its instant: an entry waits behind an earlier-added entry with a
// later instant. One task runs while entries wait and ends when none is left.
//
// Stop ends the task at once and for good: waiting entries are dropped and
// nothing added afterwards runs. The destructor stops and waits for the task.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace omnix::triggers {

class Scheduler {
 public:
  using Clock = std::chrono::system_clock;

  // One delayed call.
  struct scheduledTrigger {
    Clock::time_point At;      // not before this instant
    std::function<void()> Fn;  // what to run
  };

  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  // Appends an entry and starts the task when it does not run.
  void AddTrigger(Clock::time_point at, std::function<void()> fn);
  // Cancels: the task ends at once, waiting entries never run.
  void Stop();
  // Entries waiting.
  size_t Pending();

 private:
  // Shared with the task, which may outlive the scheduler by the end of a
  // delayed send that dropped the last reference to the subscription.
  struct state {
    std::mutex listAndRunningMux;           // guards the members below
    std::condition_variable wake;           // new entry or stop
    std::deque<scheduledTrigger> itemList;  // in order of adding
    bool running = false;                   // the task runs
    bool stopped = false;                   // Stop was called
    std::thread task;                       // the task, or the last one that ran
  };
  static void run(const std::shared_ptr<state>& st);

  std::shared_ptr<state> st_ = std::make_shared<state>();
};

}  // namespace omnix::triggers
