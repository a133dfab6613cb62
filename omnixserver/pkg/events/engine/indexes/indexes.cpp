#include "omnixserver/pkg/events/engine/indexes/indexes.h"

#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lib/log/log.h"

namespace omnix::engine {

Indexes::Indexes(std::shared_ptr<gen::PartIDs> partIDs, dependencies::Dependencies* deps,
                 std::shared_ptr<gen::LogAugmentor> la, IndexClock clock)
    : partIDs_(std::move(partIDs)),
      deps_(deps),
      la_(la != nullptr ? std::move(la) : gen::NewLogAugmentor()),
      clock_(clock) {}

Indexes::Existing Indexes::GetExistingIndex(const fields::Field& field) {
  const std::string key = keyOf(field);
  std::shared_lock lock(itemsMux_);
  auto it = items_.find(key);
  if (it == items_.end()) return {};
  // Handed out means about to be used: no sweep may take it meanwhile.
  it->second->noteUse();
  return {it->second, true};
}

std::shared_ptr<Index> Indexes::GetIndex(const fields::FieldPtr& field) {
  const std::string key = keyOf(*field);
  {
    std::shared_lock lock(itemsMux_);
    if (auto it = items_.find(key); it != items_.end()) {
      it->second->noteUse();
      return it->second;
    }
  }
  // An index's lock comes before the collection's: the evaluation of an
  // indexed field may ask for other indexes while its index is locked, so the
  // collection's lock is never held while waiting for an index. The new index
  // is locked before anyone can reach it, so that its first readers and its
  // first updates wait for the build.
  auto idx = std::make_shared<Index>(field, key, partIDs_, deps_, la_, clock_);
  std::unique_lock<ReadMostlyLock> building(idx->mux_);
  std::vector<std::shared_ptr<Index>> idle;  // taken out by the sweep, destroyed at the end
  {
    std::unique_lock lock(itemsMux_);
    // Another task may have made it meanwhile; ours was never published.
    if (auto it = items_.find(key); it != items_.end()) {
      it->second->noteUse();
      return it->second;
    }
    log::Info().Msg("Creating index on " + key, *la_);
    idx->registerSelf(idx);
    items_.emplace(key, idx);
    for (auto it = items_.begin(); it != items_.end();) {
      if (it->second->idle()) {
        idle.push_back(std::move(it->second));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Built outside the collection's lock: the field may itself read other
  // indexes (a count of values inside a user field).
  idx->recalc();
  idx->touch();
  building.unlock();
  // Out of the collection, nobody can be handed them any more.
  for (const std::shared_ptr<Index>& gone : idle) gone->Destroy();
  return idx;
}

size_t Indexes::Size() const {
  std::shared_lock lock(itemsMux_);
  return items_.size();
}

}  // namespace omnix::engine
