#include "omnixserver/pkg/events/engine/times/time_store.h"

#include <atomic>

#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::times {
namespace {

bool Valid(int32_t index, size_t slots) { return index > 0 && static_cast<size_t>(index) < slots; }

}  // namespace

std::optional<Time> TimeStoreReader::GetItem(int32_t index, bool format,
                                             const datetime::DateTime* utcDate) const {
  if (!Valid(index, store->items_.size())) return std::nullopt;
  Time& rec = store->items_[static_cast<size_t>(index)];
  std::atomic_ref<bool> formatted(rec.isFormatted);
  // Once formatted, a record changes only under the exclusive lock.
  if (formatted.load(std::memory_order_acquire)) return rec;

  std::lock_guard lock(store->formatMux_[static_cast<size_t>(index) % TimeStore::kFormatLocks]);
  if (format && !formatted.load(std::memory_order_relaxed)) {
    rec.TimeText = FormatTime(rec.RoundedTime, rec.TimeText, utcDate);
    formatted.store(true, std::memory_order_release);
  }
  return rec;
}

int32_t TimeStoreWriter::AddItem(Time t) {
  TimeStore& s = *writable_;
  if (!s.freeIndexes_.empty()) {
    const int32_t index = s.freeIndexes_.back();
    s.freeIndexes_.pop_back();
    s.items_[static_cast<size_t>(index)] = std::move(t);
    return index;
  }
  s.items_.push_back(std::move(t));
  return static_cast<int32_t>(s.items_.size() - 1);
}

int32_t TimeStoreWriter::UpdateItem(int32_t index, Time t) {
  TimeStore& s = *writable_;
  if (!Valid(index, s.items_.size())) return AddItem(std::move(t));
  s.items_[static_cast<size_t>(index)] = std::move(t);
  return index;
}

int32_t TimeStoreWriter::RemoveItem(int32_t index) {
  TimeStore& s = *writable_;
  if (Valid(index, s.items_.size())) {
    s.items_[static_cast<size_t>(index)] = Time();
    s.freeIndexes_.push_back(index);
  }
  return 0;
}

void TimeStoreWriter::RemoveAll() {
  TimeStore& s = *writable_;
  s.items_.assign(1, Time());
  s.freeIndexes_.clear();
}

int32_t TimeStore::AddItem(Time t) {
  return Write([&](TimeStoreWriter& w) { return w.AddItem(std::move(t)); });
}

int32_t TimeStore::UpdateItem(int32_t index, Time t) {
  return Write([&](TimeStoreWriter& w) { return w.UpdateItem(index, std::move(t)); });
}

int32_t TimeStore::RemoveItem(int32_t index) {
  if (index <= 0) return 0;
  return Write([&](TimeStoreWriter& w) { return w.RemoveItem(index); });
}

void TimeStore::RemoveAll() {
  Write([](TimeStoreWriter& w) { w.RemoveAll(); });
}

std::optional<Time> TimeStore::GetItem(int32_t index, bool format,
                                       const datetime::DateTime* utcDate) const {
  return Read([&](const TimeStoreReader& r) { return r.GetItem(index, format, utcDate); });
}

}  // namespace omnix::times
