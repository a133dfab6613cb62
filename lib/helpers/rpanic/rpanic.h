// The panic guard of tasks, listeners and job handlers.
//
// A panic is an exception that nobody below the task caught (an index out of
// range from at(), a bad variant access, an explicit throw). The guard stops
// it from ending the process: it writes one info-level log record
//
//   Panic recover in <task name>:
//   <stack trace><the exception's text>
//
// calls the follow-up function (HandlerWithAfterFunc only) and lets the
// guarded code return normally to its caller. Without a panic it does nothing.
//
// Installed at the top of a task, in one of two forms:
//
//   rpanic::Guard("connection.run", [&] { ReadLoop(); });
//
//   void Event::ProcessJob(Job& job) try {
//     ...
//   } catch (...) {
//     rpanic::HandlerWithAfterFunc("Event.ProcessJob", [&] { job.Fail(...); }).Recover();
//   }
//
// The stack trace is the one of the throw: every exception the process
// allocates records the return addresses of its thrower (a few microseconds
// per throw), and the guard shows them when it catches that same exception on
// the thread that threw it. An exception carried over from another thread
// (std::exception_ptr) shows the guard's own stack instead.
#pragma once

#include <cxxabi.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace omnix::rpanic {

// A guard for one named task.
class Handler {
 public:
  // taskName: a short name of the guarded code ("connection.run", "Ranking.Update").
  explicit Handler(std::string taskName, std::function<void()> afterFunc = nullptr)
      : taskName_(std::move(taskName)), afterFunc_(std::move(afterFunc)) {}

  // Runs fn under the guard and gives its result; when fn panics, the value
  // that a result has by default (void, 0, empty) after the guard's work.
  template <class F>
  std::invoke_result_t<F&> Run(F&& fn) const {
    using R = std::invoke_result_t<F&>;
    static_assert(std::is_void_v<R> || std::is_default_constructible_v<R>,
                  "a guarded function's result needs a default to fall back on");
    try {
      return std::invoke(fn);
    } catch (abi::__forced_unwind&) {
      throw;  // a thread being cancelled must finish unwinding
    } catch (...) {
      Recover();
    }
    if constexpr (!std::is_void_v<R>) return R{};
  }

  // Inside a catch handler: writes the record for the exception being handled
  // and calls the follow-up function. Outside one it does nothing. An
  // exception of the follow-up function leaves Recover.
  void Recover() const;

  const std::string& TaskName() const { return taskName_; }

 private:
  std::string taskName_;             // names the task in the record
  std::function<void()> afterFunc_;  // called after a panic; may be empty
};

// A guard that also calls afterFunc after it has caught a panic.
inline Handler HandlerWithAfterFunc(std::string taskName, std::function<void()> afterFunc) {
  return Handler(std::move(taskName), std::move(afterFunc));
}

// Runs fn under a guard with the task name (see Handler::Run).
template <class F>
std::invoke_result_t<F&> Guard(std::string taskName, F&& fn) {
  return Handler(std::move(taskName)).Run(std::forward<F>(fn));
}

}  // namespace omnix::rpanic
