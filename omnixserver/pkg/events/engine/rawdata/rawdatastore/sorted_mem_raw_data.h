// SortedMemRawData: the detections of one participant (or the markers) at one
// timing point, in ascending time.
//
// A store holds one of these per participant, and most participants have one
// or two detections at a timing point, so the first kInlineReads live inside
// the list itself: loading an event with tens of thousands of participants
// then allocates nothing per participant. Longer lists (laps) move to one
// heap block that doubles when full.
//
// Detections with equal times keep the order in which they were added: an
// insert appends and moves the new entry towards the front only past entries
// with a strictly greater time. Detections mostly arrive in time order, so
// that step rarely moves anything.
//
// Not locked: the store's lock guards every list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "model/decimal/decimal.h"

namespace omnix::rawdatastore {

// One detection as the calculation needs it.
struct MemRawData {
  decimal::Decimal Time;  // the detection time, ten-thousandths of a second
  int8_t RSSI = 0;        // signal strength (the low 8 bits of the passing's value)
  bool IsManual = false;  // entered by hand

  friend bool operator==(const MemRawData&, const MemRawData&) = default;
};

class SortedMemRawData {
 public:
  // Detections held without a heap block.
  static constexpr uint32_t kInlineReads = 2;

  SortedMemRawData() = default;
  SortedMemRawData(const SortedMemRawData& o);
  SortedMemRawData(SortedMemRawData&& o) noexcept;
  SortedMemRawData& operator=(const SortedMemRawData& o);
  SortedMemRawData& operator=(SortedMemRawData&& o) noexcept;
  ~SortedMemRawData() = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const MemRawData* data() const { return heap_ ? heap_.get() : inline_; }
  const MemRawData* begin() const { return data(); }
  const MemRawData* end() const { return data() + size_; }
  const MemRawData& operator[](size_t i) const { return data()[i]; }
  const MemRawData& back() const { return data()[size_ - 1]; }
  std::span<const MemRawData> view() const { return {data(), size_}; }

  // Adds the detection after every entry whose time is not greater.
  void Insert(const MemRawData& r);
  // Removes the first entry with this time; whether there was one.
  bool RemoveTime(decimal::Decimal t);
  // Drops every entry and any heap block.
  void Clear();
  // Room the list has without allocating (tests and benchmarks).
  size_t capacity() const { return capacity_; }

 private:
  MemRawData* mutableData() { return heap_ ? heap_.get() : inline_; }

  std::unique_ptr<MemRawData[]> heap_;  // the entries once more than kInlineReads; else null
  MemRawData inline_[kInlineReads];     // the entries while they fit
  uint32_t size_ = 0;                   // entries held
  uint32_t capacity_ = kInlineReads;    // entries that fit where they are kept
};

}  // namespace omnix::rawdatastore
