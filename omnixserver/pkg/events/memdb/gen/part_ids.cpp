#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace omnix::gen {

PartIDs::PartIDs(Participants* participants)
    : BibIndex(std::make_shared<BibOrIDIndex>()),
      IDIndex(std::make_shared<BibOrIDIndex>()),
      participants_(participants) {}

std::shared_ptr<PartIDs> NewPartIDs(Participants* participants) {
  return std::make_shared<PartIDs>(participants);
}

PartID PartIDs::GetNew() {
  std::unique_lock lock(mux_);
  items_.push_back(++maxPID_);
  return maxPID_;
}

PartIDList PartIDs::GetNewMulti(int64_t n) {
  PartIDList out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  std::unique_lock lock(mux_);
  items_.reserve(items_.size() + static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    items_.push_back(++maxPID_);
    out.push_back(maxPID_);
  }
  return out;
}

void PartIDs::Remove(PartID pid) {
  if (pid < 0) return;
  std::unique_lock lock(mux_);
  if (items_.empty()) return;
  // items_ is ascending and starts at 1, so a number never sits at an index
  // above its own value: the downward search starts there.
  size_t i = std::min(static_cast<size_t>(pid), items_.size() - 1);
  for (;; --i) {
    if (items_[i] == pid) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    if (i == 0) return;
  }
}

void PartIDs::RemoveAll() {
  std::unique_lock lock(mux_);
  items_.clear();
}

PartID PartIDs::MaxPID() const {
  std::shared_lock lock(mux_);
  return maxPID_;
}

PartIDList PartIDs::AllPIDs() const {
  std::shared_lock lock(mux_);
  return PartIDList(items_.begin(), items_.end());
}

errors::Result<int64_t> PartIDs::BibByPID(PartID pid) const { return participants_->BibByPID(pid); }

errors::Result<int64_t> PartIDs::IDByPID(PartID pid) const { return participants_->IDByPID(pid); }

}  // namespace omnix::gen
