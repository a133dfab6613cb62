#include "omnixserver/pkg/events/engine/fields/parse_cache.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace omnix::fields {

ParseCache::ParseCache(size_t maxEntries, size_t maxTextBytes)
    : generationEntries_(std::max<size_t>(maxEntries / 2, 1)),
      generationBytes_(std::max<size_t>(maxTextBytes / 2, 1)) {}

FieldPtr ParseCache::Get(std::string_view text) {
  FieldPtr field;
  {
    std::shared_lock lock(mux_);
    if (auto it = current_.find(text); it != current_.end()) return it->second;
    auto it = previous_.find(text);
    if (it == previous_.end()) return nullptr;
    field = it->second;
  }
  // A text still in use: move it into the current generation so that it
  // survives the next turn.
  Map dropped;
  {
    std::unique_lock lock(mux_);
    if (auto it = previous_.find(text); it != previous_.end() && it->second == field) {
      previousBytes_ -= it->first.size();
      previous_.erase(it);
    }
    if (current_.find(text) == current_.end()) putLocked(text, field, &dropped);
  }
  return field;
}

void ParseCache::Put(std::string_view text, FieldPtr field) {
  Map dropped;
  std::unique_lock lock(mux_);
  putLocked(text, std::move(field), &dropped);
  lock.unlock();
  // dropped is freed here, outside the lock: releasing many formula trees
  // takes a while and must not hold up readers.
}

void ParseCache::putLocked(std::string_view text, FieldPtr field, Map* dropped) {
  if (auto it = current_.find(text); it != current_.end()) {
    it->second = std::move(field);
    return;
  }
  if (auto it = previous_.find(text); it != previous_.end()) {
    previousBytes_ -= it->first.size();
    previous_.erase(it);
  }
  current_.emplace(std::string(text), std::move(field));
  currentBytes_ += text.size();
  if (current_.size() >= generationEntries_ || currentBytes_ >= generationBytes_) {
    *dropped = std::exchange(previous_, std::move(current_));
    previousBytes_ = currentBytes_;
    current_ = Map();
    currentBytes_ = 0;
  }
}

size_t ParseCache::Size() const {
  std::shared_lock lock(mux_);
  return current_.size() + previous_.size();
}

size_t ParseCache::TextBytes() const {
  std::shared_lock lock(mux_);
  return currentBytes_ + previousBytes_;
}

}  // namespace omnix::fields
