#include "omnixserver/pkg/events/memdb/gen/bib_index.h"

#include <algorithm>
#include <boost/unordered/unordered_flat_map.hpp>
#include <limits>

namespace omnix::gen {

struct BibOrIDIndex::ItemsMap {
  boost::unordered_flat_map<int64_t, PartID> m;  // key to number; a number 0 counts as absent
};

BibOrIDIndex::BibOrIDIndex() = default;
BibOrIDIndex::~BibOrIDIndex() = default;

std::pair<PartID, bool> BibOrIDIndex::LookupMap(int64_t value) const {
  const auto it = itemsMap_->m.find(value);
  if (it == itemsMap_->m.end() || it->second == 0) return {0, false};
  return {it->second, true};
}

int64_t BibOrIDIndex::Highest() const {
  if (itemsMap_ != nullptr) {
    int64_t max = 0;
    for (const auto& [key, pid] : itemsMap_->m) {
      if (pid != 0 && key > max) max = key;
    }
    return max;
  }
  for (size_t i = items_.size(); i-- > 1;) {
    if (items_[i] != 0) return static_cast<int64_t>(i);
  }
  return 0;
}

void BibOrIDIndex::Store(int64_t value, PartID pid) {
  // The array has no slot for a negative key (and a negative size would
  // grow nothing); only the map can hold one.
  if (itemsMap_ == nullptr && value < 0) return;
  // Saturate instead of overflowing: a key this large always means map form.
  const int64_t size = value > std::numeric_limits<int64_t>::max() - kSetHeadroom
                           ? std::numeric_limits<int64_t>::max()
                           : value + kSetHeadroom;
  Grow(size, count_ + 1);
  if (itemsMap_ != nullptr) {
    PartID& slot = itemsMap_->m[value];
    if (slot == 0) ++count_;
    slot = pid;
    return;
  }
  PartID& slot = items_[static_cast<size_t>(value)];
  if (slot == 0) ++count_;
  slot = pid;
}

void BibOrIDIndex::Grow(int64_t size, int64_t expectedNumberOfItems) {
  if (itemsMap_ != nullptr || size <= static_cast<int64_t>(items_.size())) return;
  if (size > kMapMinSlots && expectedNumberOfItems < size / kMapMaxFillDivisor) {
    SwitchToMap();
    return;
  }
  // The length is exactly `size`; the vector's capacity grows geometrically,
  // so a series of ever higher keys does not copy the array every time.
  items_.resize(static_cast<size_t>(size), 0);
}

void BibOrIDIndex::SwitchToMap() {
  auto map = std::make_unique<ItemsMap>();
  // Empty slots are left out: in the map a missing key and a key with
  // number 0 mean the same, and the map exists to save their memory.
  map->m.reserve(static_cast<size_t>(count_));
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] != 0) map->m.emplace(static_cast<int64_t>(i), items_[i]);
  }
  itemsMap_ = std::move(map);
  std::vector<PartID>().swap(items_);
}

void BibOrIDIndex::Erase(int64_t value) {
  if (itemsMap_ != nullptr) {
    const auto it = itemsMap_->m.find(value);
    if (it == itemsMap_->m.end()) return;
    if (it->second != 0) --count_;
    itemsMap_->m.erase(it);
    return;
  }
  if (value < 0 || value >= static_cast<int64_t>(items_.size())) return;
  PartID& slot = items_[static_cast<size_t>(value)];
  if (slot != 0) {
    slot = 0;
    --count_;
  }
}

void BibOrIDIndex::Reset() {
  std::vector<PartID>().swap(items_);
  itemsMap_.reset();
  count_ = 0;
}

int64_t IndexReader::MaxExisting() const { return index_->Highest(); }

void IndexWriter::Set(int64_t value, PartID pid) const { index_->Store(value, pid); }
void IndexWriter::Resize(int64_t size, int64_t expectedNumberOfItems) const {
  index_->Grow(size, expectedNumberOfItems);
}
void IndexWriter::Remove(int64_t value) const { index_->Erase(value); }
void IndexWriter::Clear() const { index_->Reset(); }

void BibOrIDIndex::Set(int64_t value, PartID pid) {
  std::unique_lock lock(itemsMux_);
  Store(value, pid);
}

void BibOrIDIndex::Resize(int64_t size, int64_t expectedNumberOfItems) {
  std::unique_lock lock(itemsMux_);
  Grow(size, expectedNumberOfItems);
}

void BibOrIDIndex::Remove(int64_t value) {
  std::unique_lock lock(itemsMux_);
  Erase(value);
}

void BibOrIDIndex::Clear() {
  std::unique_lock lock(itemsMux_);
  Reset();
}

int64_t BibOrIDIndex::MaxExisting() const {
  std::shared_lock lock(itemsMux_);
  return Highest();
}

}  // namespace omnix::gen
