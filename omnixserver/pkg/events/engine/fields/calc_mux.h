// CalcMux: the calculate-once guard of a calculator (results, rankings,
// splits, team scores, entry fees).
//
// A calculator computes its data lazily on the first read and afterwards
// takes incremental updates. The guard makes sure that
//   - exactly one thread calculates while the others wait for it;
//   - reads run in parallel, but never during a calculation or an update;
//   - a calculation that reads its own calculator again (directly, or through
//     formulas evaluated in worker threads that carry a copy of the context)
//     does not wait for itself: such reads are told readWhileCalculating and
//     compute what they need themselves;
//   - two calculations waiting for each other are noticed through the event's
//     DeadlockMap, logged as "possible deadlock detected" and broken by letting
//     the waiter read without the calculation.
//
// The calculators use it in one pattern: reads go through TryCalc; an update
// for some participants does nothing while GetCalculated is false, calls
// Recalc when it concerns everyone or the calculator's own definition changed,
// and otherwise runs through TryUpdate.
//
// Waiting polls (5 ms in TryCalc, 1 ms in GetCalculated) instead of sleeping
// on a condition: the wait-cycle check has to run again and again while a
// thread waits, and waits are rare once a calculator is calculated.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/engine/fields/deadlock_map.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"

namespace omnix::fields {

// The last guard ID handed out in this process (the first guard gets 1).
// Calculators of all open events create guards concurrently.
extern std::atomic<int32_t> maxID;

class CalcMux {
 public:
  // A guard that is not calculated yet, with the next process-wide ID, on the
  // event's wait map (which must outlive the guard and must not be null).
  explicit CalcMux(std::shared_ptr<DeadlockMap> dlm);
  CalcMux(const CalcMux&) = delete;
  CalcMux& operator=(const CalcMux&) = delete;

  // Makes sure the calculation has run (running `calculate` on this thread
  // when nobody has), then calls `read` with readWhileCalculating. A missing
  // context is created and stored in env, so the caller sees it afterwards.
  // An exception from `calculate` still leaves the guard calculated and then
  // travels on to the caller.
  void TryCalc(std::shared_ptr<gen::GetValueEnv>& env, const std::function<void()>& calculate,
               const std::function<void(bool readWhileCalculating)>& read);

  // Runs `update` exclusively when the guard is calculated; otherwise does
  // nothing, because a later read calculates everything anyway. A missing
  // context is created and stored in env.
  void TryUpdate(std::shared_ptr<gen::GetValueEnv>& env,
                 const std::function<void(gen::GetValueEnv*)>& update);

  // Waits while a calculation or update runs, then tells whether the guard
  // is calculated.
  bool GetCalculated() const;

  // The next TryCalc calculates from scratch.
  void Recalc();

  int32_t ID() const { return id_; }

 private:
  // calcStatus_ values.
  static constexpr int32_t kNotCalculated = 0;
  static constexpr int32_t kCalculating = -1;  // a calculation or an update runs
  static constexpr int32_t kCalculated = 1;

  std::atomic<int32_t> calcStatus_{kNotCalculated};  // kNotCalculated, kCalculating or kCalculated
  const int32_t id_;                                 // unique in the process
  helpers::RWLock noReadWhileUpdateMux_;             // exclusive: calculation, update; shared: read
  std::shared_ptr<DeadlockMap> dlm_;                 // the event's wait map
};

}  // namespace omnix::fields
