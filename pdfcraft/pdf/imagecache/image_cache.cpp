#include "pdfcraft/pdf/imagecache/image_cache.h"

#include <xxhash.h>

#include <algorithm>
#include <vector>

namespace omnix::pdfcraft::imagecache {

uint64_t Key(std::string_view data) { return XXH64(data.data(), data.size(), 0); }

errors::Result<ItemPtr> ImageCache::Process(std::string_view data, const Processor& processor) {
  const uint64_t key = Key(data);
  {
    std::shared_lock lock(mux_);
    if (auto it = items_.find(key); it != items_.end()) return {it->second.item, nullptr};
  }
  auto [made, err] = processor(data);
  if (err) return {nullptr, err};
  made.size = (made.Data ? static_cast<int64_t>(made.Data->size()) : 0) +
              (made.Mask ? static_cast<int64_t>(made.Mask->size()) : 0);
  auto item = std::make_shared<const Item>(std::move(made));

  std::unique_lock lock(mux_);
  Entry& e = items_[key];
  // A replacing store (another thread converted the same picture meanwhile)
  // takes the place of the old item, so its size counts once.
  if (e.item) currSize_ -= e.item->size;
  e.item = item;
  e.age = nextAge_++;
  currSize_ += item->size;
  if (currSize_ > maxSize_) {
    std::vector<std::pair<uint64_t, uint64_t>> byAge;  // age, key
    byAge.reserve(items_.size());
    for (const auto& [k, v] : items_) byAge.emplace_back(v.age, k);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [age, k] : byAge) {
      if (currSize_ <= maxSize_) break;
      auto it = items_.find(k);
      currSize_ -= it->second.item->size;
      items_.erase(it);
    }
  }
  return {item, nullptr};
}

int64_t ImageCache::Size() const {
  std::shared_lock lock(mux_);
  return currSize_;
}

size_t ImageCache::Count() const {
  std::shared_lock lock(mux_);
  return items_.size();
}

}  // namespace omnix::pdfcraft::imagecache
