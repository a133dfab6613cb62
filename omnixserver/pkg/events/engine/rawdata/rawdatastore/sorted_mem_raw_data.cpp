#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/sorted_mem_raw_data.h"

#include <algorithm>
#include <utility>

namespace omnix::rawdatastore {

SortedMemRawData::SortedMemRawData(const SortedMemRawData& o) : size_(o.size_) {
  if (o.size_ > kInlineReads) {
    capacity_ = o.size_;
    heap_ = std::make_unique_for_overwrite<MemRawData[]>(capacity_);
  }
  std::copy(o.begin(), o.end(), mutableData());
}

SortedMemRawData::SortedMemRawData(SortedMemRawData&& o) noexcept
    : heap_(std::move(o.heap_)), size_(o.size_), capacity_(o.capacity_) {
  if (!heap_) std::copy(o.inline_, o.inline_ + size_, inline_);
  o.size_ = 0;
  o.capacity_ = kInlineReads;
}

SortedMemRawData& SortedMemRawData::operator=(const SortedMemRawData& o) {
  if (this != &o) *this = SortedMemRawData(o);
  return *this;
}

SortedMemRawData& SortedMemRawData::operator=(SortedMemRawData&& o) noexcept {
  if (this != &o) {
    heap_ = std::move(o.heap_);
    size_ = o.size_;
    capacity_ = o.capacity_;
    if (!heap_) std::copy(o.inline_, o.inline_ + size_, inline_);
    o.size_ = 0;
    o.capacity_ = kInlineReads;
  }
  return *this;
}

void SortedMemRawData::Insert(const MemRawData& r) {
  if (size_ == capacity_) {
    const uint32_t cap = capacity_ * 2;
    auto grown = std::make_unique_for_overwrite<MemRawData[]>(cap);
    std::copy(begin(), end(), grown.get());
    heap_ = std::move(grown);
    capacity_ = cap;
  }
  MemRawData* d = mutableData();
  size_t i = size_;
  // Past strictly greater times only, so equal times keep their arrival order.
  while (i > 0 && r.Time < d[i - 1].Time) {
    d[i] = d[i - 1];
    --i;
  }
  d[i] = r;
  ++size_;
}

bool SortedMemRawData::RemoveTime(decimal::Decimal t) {
  MemRawData* d = mutableData();
  MemRawData* it = std::find_if(d, d + size_, [t](const MemRawData& r) { return r.Time == t; });
  if (it == d + size_) return false;
  std::copy(it + 1, d + size_, it);
  --size_;
  return true;
}

void SortedMemRawData::Clear() {
  heap_.reset();
  size_ = 0;
  capacity_ = kInlineReads;
}

}  // namespace omnix::rawdatastore
