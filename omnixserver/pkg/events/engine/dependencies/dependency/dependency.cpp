#include "omnixserver/pkg/events/engine/dependencies/dependency/dependency.h"

#include <algorithm>

namespace omnix::dependency {

bool Dependency::AddEntity(int64_t id) {
  if (existing(id)) return false;
  entityIDs_.push_back(id);
  return true;
}

void Dependency::AddEntities(std::span<const int64_t> ids) {
  for (int64_t id : ids) AddEntity(id);
}

bool Dependency::HasEntityID(int64_t id) const {
  return std::find(entityIDs_.begin(), entityIDs_.end(), id) != entityIDs_.end();
}

bool Dependency::existing(int64_t id) {
  // Entity IDs are never negative; should one appear, the scan answers
  // correctly without touching the array.
  if (id < 0) return HasEntityID(id);
  if (id > maxEntityID_) {
    maxEntityID_ = id;
    if (!hasCache_) return false;
  }
  if (hasCache_) {
    const size_t slot = static_cast<size_t>(id);
    if (slot < existingCache_.size()) {
      if (existingCache_[slot]) return true;
      existingCache_[slot] = true;
      return false;
    }
    existingCache_.resize(slot + kArraySlack, false);
    existingCache_[slot] = true;
    return false;
  }
  if (entityIDs_.size() > kScanLimit) {
    existingCache_.assign(static_cast<size_t>(maxEntityID_ + kArraySlack), false);
    bool listed = false;
    for (int64_t e : entityIDs_) {
      if (e < 0) continue;
      if (e == id) listed = true;
      existingCache_[static_cast<size_t>(e)] = true;
    }
    existingCache_[static_cast<size_t>(id)] = true;
    hasCache_ = true;
    return listed;
  }
  return HasEntityID(id);
}

}  // namespace omnix::dependency
