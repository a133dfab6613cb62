// DeadlockMap: who waits for whom among the running calculations of one event.
//
// Every calculate-once guard (CalcMux) of an event registers here while its
// calculation runs, and a thread that has to wait for another guard's
// calculation records that wait against every calculation enclosing it (its
// context chain). When every running calculation waits for another one that
// is itself blocked, nobody can make progress: the check reports a deadlock
// and the guard breaks it by letting the waiter read without the calculation.
//
// The check is global per event on purpose: as long as any calculation is
// free to progress, the waiters keep polling, because that calculation may
// still finish and release them.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace omnix::fields {

class DeadlockMap {
 public:
  DeadlockMap() = default;
  DeadlockMap(const DeadlockMap&) = delete;
  DeadlockMap& operator=(const DeadlockMap&) = delete;

  // calculating: enters id with an empty wait set (replacing one it had);
  // otherwise removes id.
  void SetCalculating(int64_t id, bool calculating);

  // Records that every running calculation in chain now waits for waitFor,
  // then answers whether every running calculation waits for another running
  // calculation that waits itself. No running calculation answers false.
  bool AddWaitAndCheck(const std::vector<int64_t>& chain, int64_t waitFor);

  // Takes the wait for waitFor back from every running calculation in chain.
  void RemoveWait(const std::vector<int64_t>& chain, int64_t waitFor);

 private:
  std::mutex mux_;  // guards calculatingMuxesToWaitingFor_; never held while a callback runs
  // Guard ID of every running calculation -> IDs of the guards it waits for.
  std::unordered_map<int64_t, std::unordered_set<int64_t>> calculatingMuxesToWaitingFor_;
};

}  // namespace omnix::fields
