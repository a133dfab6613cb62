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
  it->second->touch();
  return {it->second, true};
}

std::shared_ptr<Index> Indexes::GetIndex(const fields::FieldPtr& field) {
  const std::string key = keyOf(*field);
  {
    std::shared_lock lock(itemsMux_);
    if (auto it = items_.find(key); it != items_.end()) {
      it->second->touch();
      return it->second;
    }
  }
  std::shared_ptr<Index> idx;
  std::unique_lock<helpers::RWLock> building;  // the new index's lock until it is built
  {
    std::unique_lock lock(itemsMux_);
    // Another task may have made it meanwhile.
    if (auto it = items_.find(key); it != items_.end()) {
      it->second->touch();
      return it->second;
    }
    log::Info().Msg("Creating index on " + key, *la_);
    idx = std::make_shared<Index>(field, key, partIDs_, deps_, la_, clock_);
    // Locked before anyone can reach it, so that its first readers and its
    // first updates wait for the build.
    building = std::unique_lock(idx->mux_);
    idx->registerSelf(idx);
    items_.emplace(key, idx);
    std::erase_if(items_, [](const auto& kv) { return kv.second->DestroyIfUnused(); });
  }
  // Built outside the collection's lock: the field may itself read other
  // indexes (a count of values inside a user field), which must not wait for
  // this one.
  idx->recalc();
  idx->touch();
  return idx;
}

size_t Indexes::Size() const {
  std::shared_lock lock(itemsMux_);
  return items_.size();
}

}  // namespace omnix::engine
