// A queue between threads, bounded or not, that can be closed.
//
//   auto ch = std::make_shared<helpers::Channel<std::string>>(10);
//   ch->TrySend("record");               // never blocks; false when full or closed
//   while (auto v = ch->Receive()) ...;  // blocks; empty once closed and drained
//
// Contract:
//   - A bounded channel holds at most Cap() values; Send waits for room,
//     TrySend gives up at once. An unbounded channel (kUnbounded) never waits.
//   - Close is final. After it no value enters the channel: Send and TrySend
//     give false and drop their value. Values already queued stay and are
//     received in order; after the last one Receive gives the empty optional.
//   - Closing twice is harmless (the second call gives false).
//   - Every operation may be called from any thread at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace omnix::helpers {

template <class T>
class Channel {
 public:
  // The capacity of a channel that never fills up.
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  // A channel that holds up to `capacity` values. A queue needs room for at
  // least one value to hand anything over, so 0 counts as 1.
  explicit Channel(size_t capacity = kUnbounded) : cap_(capacity == 0 ? 1 : capacity) {}

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues the value, waiting while the channel is full. False (and the value
  // dropped) when the channel is or becomes closed.
  bool Send(T value) {
    std::unique_lock lock(mu_);
    notFull_.wait(lock, [&] { return closed_ || items_.size() < cap_; });
    if (closed_) return false;
    items_.push_back(std::move(value));
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }

  // Queues the value when there is room and the channel is open; otherwise
  // drops it and gives false. Never waits for room.
  bool TrySend(T value) {
    std::unique_lock lock(mu_);
    if (closed_ || items_.size() >= cap_) return false;
    items_.push_back(std::move(value));
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }

  // The oldest value, waiting for one while the channel is open; empty once
  // the channel is closed and drained.
  std::optional<T> Receive() {
    std::unique_lock lock(mu_);
    notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    return PopLocked(lock);
  }

  // The oldest value, or empty when none is waiting (open or closed).
  std::optional<T> TryReceive() {
    std::unique_lock lock(mu_);
    return PopLocked(lock);
  }

  // Closes the channel and wakes every waiting sender and receiver. True for
  // the call that closed it.
  bool Close() {
    {
      std::lock_guard lock(mu_);
      if (closed_) return false;
      closed_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
    return true;
  }

  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  // The number of values waiting.
  size_t Len() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  // The capacity (kUnbounded for an unbounded channel).
  size_t Cap() const { return cap_; }

 private:
  std::optional<T> PopLocked(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return std::nullopt;
    std::optional<T> v(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    return v;
  }

  const size_t cap_;                  // most values held at once
  mutable std::mutex mu_;             // guards items_ and closed_
  std::condition_variable notEmpty_;  // signalled when a value arrives or on close
  std::condition_variable notFull_;   // signalled when room frees up or on close
  std::deque<T> items_;               // waiting values, oldest first
  bool closed_ = false;               // set once by Close
};

}  // namespace omnix::helpers
