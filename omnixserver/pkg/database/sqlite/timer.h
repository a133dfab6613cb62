// Deadlines: functions that run once on a background thread when their time
// has come, unless they are released first.
//
// One Timer serves one store: its thread starts with the first deadline and
// ends with the Timer. A function runs without any lock of the Timer held,
// so it may take the store's locks; releasing its deadline meanwhile does not
// wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace omnix::sqlite {

class Timer {
 public:
  using Clock = std::chrono::steady_clock;

  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  // Drops the deadlines that have not come and waits for a running function.
  ~Timer();

  // Runs fn at `when`; the result releases the deadline (it may be called
  // any number of times, also after fn ran).
  std::function<void()> At(Clock::time_point when, std::function<void()> fn);

 private:
  void Run();

  struct Entry {
    Clock::time_point when;    // when fn is due
    std::function<void()> fn;  // what runs then
  };

  std::mutex mu_;                    // guards the fields below
  std::condition_variable cond_;     // wakes the thread on a change
  std::map<uint64_t, Entry> armed_;  // deadlines not yet due, by id
  uint64_t nextID_ = 0;              // id of the next deadline
  bool stop_ = false;                // the Timer is going away
  std::thread thread_;               // runs the due functions; started on first use
};

}  // namespace omnix::sqlite
