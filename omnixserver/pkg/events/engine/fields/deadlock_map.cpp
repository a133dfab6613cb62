#include "omnixserver/pkg/events/engine/fields/deadlock_map.h"

namespace omnix::fields {

void DeadlockMap::SetCalculating(int64_t id, bool calculating) {
  std::lock_guard lock(mux_);
  if (calculating) {
    calculatingMuxesToWaitingFor_[id].clear();
  } else {
    calculatingMuxesToWaitingFor_.erase(id);
  }
}

bool DeadlockMap::AddWaitAndCheck(const std::vector<int64_t>& chain, int64_t waitFor) {
  std::lock_guard lock(mux_);
  for (int64_t id : chain) {
    if (auto it = calculatingMuxesToWaitingFor_.find(id);
        it != calculatingMuxesToWaitingFor_.end()) {
      it->second.insert(waitFor);
    }
  }
  if (calculatingMuxesToWaitingFor_.empty()) return false;
  for (const auto& [id, waitingFor] : calculatingMuxesToWaitingFor_) {
    bool blocked = false;
    for (int64_t other : waitingFor) {
      const auto it = calculatingMuxesToWaitingFor_.find(other);
      if (it != calculatingMuxesToWaitingFor_.end() && !it->second.empty()) {
        blocked = true;
        break;
      }
    }
    if (!blocked) return false;  // this calculation can still make progress
  }
  return true;
}

void DeadlockMap::RemoveWait(const std::vector<int64_t>& chain, int64_t waitFor) {
  std::lock_guard lock(mux_);
  for (int64_t id : chain) {
    if (auto it = calculatingMuxesToWaitingFor_.find(id);
        it != calculatingMuxesToWaitingFor_.end()) {
      it->second.erase(waitFor);
    }
  }
}

}  // namespace omnix::fields
