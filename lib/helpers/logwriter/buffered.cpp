#include "lib/helpers/logwriter/buffered.h"

#include <time.h>

#include <algorithm>
#include <utility>

namespace omnix::logwriter {

namespace {

// The monotonic clock that steady_clock reads, at the resolution of the
// scheduler's tick (a few milliseconds): plenty for a quiet time of a
// second, and read in a fraction of the time of the exact clock, which a
// virtual machine may have to ask the host for. Every record reads it.
std::chrono::steady_clock::time_point coarseNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                               std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace

BufferedLogWriter::BufferedLogWriter(std::shared_ptr<log::Writer> file)
    : file_(std::move(file)), task_([this] { run(); }) {}

BufferedLogWriter::~BufferedLogWriter() { Close(); }

std::shared_ptr<BufferedLogWriter> NewBufferedLogWriter(std::shared_ptr<log::Writer> file) {
  return std::make_shared<BufferedLogWriter>(std::move(file));
}

errors::Result<size_t> BufferedLogWriter::Write(std::string_view bytes) {
  size_t queued = 0;
  {
    std::unique_lock lock(mu_);
    roomFree_.wait(lock, [this] { return closed_ || ends_.size() < kQueueRoom; });
    if (closed_) return {bytes.size(), nullptr};
    queued_.append(bytes);
    ends_.push_back(queued_.size());
    newest_ = coarseNow();
    queued = ends_.size();
  }
  // The task sleeps until the first record starts its quiet time, or until
  // a block is full; the records in between need not wake it.
  if (queued == 1 || queued == kBlockRecords) taskWake_.notify_one();
  return {bytes.size(), nullptr};
}

void BufferedLogWriter::Close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
  }
  taskWake_.notify_one();
  roomFree_.notify_all();
  if (task_.joinable()) task_.join();
}

void BufferedLogWriter::run() {
  // Taken records are written from these; swapping them with the queue's
  // keeps both allocations in use instead of making new ones.
  std::string block;
  std::vector<size_t> ends;
  std::unique_lock lock(mu_);
  for (;;) {
    if (ends_.empty()) {
      if (closed_) return;
      taskWake_.wait(lock);
      continue;
    }
    if (ends_.size() < kBlockRecords && !closed_) {
      const auto due = newest_ + kIdleWrite;
      if (coarseNow() < due) {
        taskWake_.wait_until(lock, due);
        continue;
      }
    }
    block.swap(queued_);
    ends.swap(ends_);
    queued_.clear();
    ends_.clear();
    lock.unlock();
    roomFree_.notify_all();
    save(block, ends);
    lock.lock();
  }
}

void BufferedLogWriter::save(const std::string& block, const std::vector<size_t>& ends) {
  size_t begin = 0;
  for (size_t first = 0; first < ends.size(); first += kBlockRecords) {
    const size_t last = std::min(first + kBlockRecords, ends.size()) - 1;
    // A failed write is not reported: the log file is where it would go.
    (void)file_->Write(std::string_view(block).substr(begin, ends[last] - begin));
    begin = ends[last];
  }
}

}  // namespace omnix::logwriter
