#include "omnixserver/pkg/events/memdb/gen/part_id.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace omnix::gen {
namespace {

std::pair<PartID, PartID> MinMaxOf(std::span<const PartID> list) {
  PartID min = std::numeric_limits<PartID>::max();
  PartID max = 0;
  for (PartID v : list) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
  return {min, max};
}

// One bit per value of the range [min, max] of a list. The range is computed
// in 64 bits so that no pair of 32-bit numbers can overflow it.
class ValueFlags {
 public:
  explicit ValueFlags(std::span<const PartID> values) {
    const auto [min, max] = MinMaxOf(values);
    min_ = min;
    size_ = static_cast<int64_t>(max) - min + 1;
    words_ = std::make_unique<uint64_t[]>(static_cast<size_t>((size_ + 63) / 64));
    for (PartID v : values) {
      const uint64_t i = static_cast<uint64_t>(v - min_);
      words_[i >> 6] |= uint64_t{1} << (i & 63);
    }
  }

  // False for every value outside the range.
  bool Has(PartID v) const {
    const int64_t i = v - min_;
    if (i < 0 || i >= size_) return false;
    return (words_[static_cast<uint64_t>(i) >> 6] >> (i & 63)) & 1;
  }

 private:
  int64_t min_ = 0;                    // the value of bit 0
  int64_t size_ = 0;                   // number of values covered, max - min + 1
  std::unique_ptr<uint64_t[]> words_;  // the bits, value min + i at bit i
};

PartIDList SubOf(std::span<const PartID> list, std::span<const PartID> a2) {
  const ValueFlags flags(a2);
  PartIDList out;
  out.reserve(list.size());
  for (PartID v : list) {
    if (!flags.Has(v)) out.push_back(v);
  }
  return out;
}

}  // namespace

std::pair<PartID, PartID> PartIDList::MinMax() const { return MinMaxOf(*this); }

PartIDList PartIDList::Intersect(std::span<const PartID> a2) const {
  if (empty() || a2.empty()) return {};
  const ValueFlags flags(*this);
  PartIDList out;
  out.reserve(std::min(size(), a2.size()));
  for (PartID v : a2) {
    if (flags.Has(v)) out.push_back(v);
  }
  return out;
}

PartIDList PartIDList::Sub(std::span<const PartID> a2) const& {
  if (empty() || a2.empty()) return *this;
  return SubOf(*this, a2);
}

PartIDList PartIDList::Sub(std::span<const PartID> a2) && {
  if (empty() || a2.empty()) return std::move(*this);
  return SubOf(*this, a2);
}

bool PartIDList::Contains(PartID pid) const { return std::find(begin(), end(), pid) != end(); }

}  // namespace omnix::gen
