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
//
// A rendezvous channel (Channel<T>(kRendezvous)) holds nothing: a value goes
// from sender to receiver only while both are there. Send waits until a
// receiver takes the value; SendFor offers it for a while and gives false
// (the value dropped) when nobody took it in time; TrySend succeeds only when
// a receiver is waiting already. A value offered while a receiver waits
// counts as handed over at once. Cap() is 0.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace omnix::helpers {

// Selects the rendezvous mode of Channel.
struct RendezvousTag {};
inline constexpr RendezvousTag kRendezvous{};

template <class T>
class Channel {
 public:
  // The capacity of a channel that never fills up.
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  // A channel that holds up to `capacity` values. A queue needs room for at
  // least one value to hand anything over, so 0 counts as 1.
  explicit Channel(size_t capacity = kUnbounded) : cap_(capacity == 0 ? 1 : capacity) {}
  // A channel without room: every value is handed from sender to receiver.
  explicit Channel(RendezvousTag) : cap_(0), rendezvous_(true) {}

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues the value, waiting while the channel is full. False (and the value
  // dropped) when the channel is or becomes closed.
  bool Send(T value) {
    std::unique_lock lock(mu_);
    if (rendezvous_) return OfferLocked(lock, value, nullptr);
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
    if (rendezvous_) {
      // Only a receiver that waits now (and is not promised another value)
      // can take it.
      if (closed_ || slot_ || waitingReceivers_ == 0) return false;
      return OfferLocked(lock, value, nullptr);
    }
    if (closed_ || items_.size() >= cap_) return false;
    items_.push_back(std::move(value));
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }

  // Queues the value like Send, but waits at most `limit` for room (for a
  // receiver, in rendezvous mode). False, and the value dropped, when the
  // time passed or the channel is closed.
  template <class Rep, class Period>
  bool SendFor(T value, std::chrono::duration<Rep, Period> limit) {
    return OfferFor(value, limit);
  }

  // As SendFor, but a value that did not go in stays with the caller, so
  // that it can be offered again.
  template <class Rep, class Period>
  bool OfferFor(T& value, std::chrono::duration<Rep, Period> limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mu_);
    if (rendezvous_) return OfferLocked(lock, value, &deadline);
    if (!notFull_.wait_until(lock, deadline, [&] { return closed_ || items_.size() < cap_; })) {
      return false;
    }
    if (closed_) return false;
    items_.push_back(std::move(value));
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }

  // The oldest value, waiting for one while the channel is open; empty once
  // the channel is closed and drained.
  std::optional<T> Receive() {
    std::unique_lock lock(mu_);
    return ReceiveLocked(lock, nullptr);
  }

  // As Receive, but waits at most `limit`; empty when nothing came in time.
  template <class Rep, class Period>
  std::optional<T> ReceiveFor(std::chrono::duration<Rep, Period> limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mu_);
    return ReceiveLocked(lock, &deadline);
  }

  // The oldest value, or empty when none is waiting (open or closed).
  std::optional<T> TryReceive() {
    std::unique_lock lock(mu_);
    if (rendezvous_) return TakeSlotLocked(lock);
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
    taken_.notify_all();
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
  // The capacity (kUnbounded for an unbounded channel, 0 for a rendezvous).
  size_t Cap() const { return cap_; }

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  std::optional<T> ReceiveLocked(std::unique_lock<std::mutex>& lock, const Deadline* deadline) {
    auto ready = [&] { return closed_ || (rendezvous_ ? slot_.has_value() : !items_.empty()); };
    ++waitingReceivers_;
    if (rendezvous_ && !slot_) notFull_.notify_all();  // a TrySend may look for us
    if (deadline) {
      notEmpty_.wait_until(lock, *deadline, ready);
    } else {
      notEmpty_.wait(lock, ready);
    }
    --waitingReceivers_;
    // A value offered at the last moment is still taken, also after a close:
    // its sender sees it taken.
    if (rendezvous_) return TakeSlotLocked(lock);
    return PopLocked(lock);
  }

  std::optional<T> TakeSlotLocked(std::unique_lock<std::mutex>& lock) {
    if (!slot_) return std::nullopt;
    std::optional<T> v(std::move(*slot_));
    slot_.reset();
    takenSeq_ = offerSeq_;
    lock.unlock();
    taken_.notify_all();
    notFull_.notify_all();
    return v;
  }

  // Puts the value into the one slot and waits until a receiver took it.
  // Without a deadline it waits as long as the channel is open.
  bool OfferLocked(std::unique_lock<std::mutex>& lock, T& value, const Deadline* deadline) {
    auto slotFree = [&] { return closed_ || !slot_; };
    if (deadline) {
      if (!notFull_.wait_until(lock, *deadline, slotFree)) return false;
    } else {
      notFull_.wait(lock, slotFree);
    }
    if (closed_) return false;
    slot_.emplace(std::move(value));
    const uint64_t mine = ++offerSeq_;
    notEmpty_.notify_one();
    // A receiver already waits: the value is its own, however long the
    // scheduler takes to wake it, since only receivers empty the slot.
    if (waitingReceivers_ > 0) return true;
    auto takenOrClosed = [&] { return takenSeq_ >= mine || closed_; };
    if (deadline) {
      taken_.wait_until(lock, *deadline, takenOrClosed);
    } else {
      taken_.wait(lock, takenOrClosed);
    }
    if (takenSeq_ >= mine) return true;
    // Nobody took it: the slot still holds this value, as no other sender
    // can fill an occupied slot.
    value = std::move(*slot_);
    slot_.reset();
    lock.unlock();
    notFull_.notify_all();
    return false;
  }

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
  std::condition_variable taken_;     // rendezvous: a receiver took the offered value
  std::deque<T> items_;               // waiting values, oldest first
  bool closed_ = false;               // set once by Close
  const bool rendezvous_ = false;     // hand-over without room (kRendezvous)
  std::optional<T> slot_;             // rendezvous: the value on offer
  uint64_t offerSeq_ = 0;             // rendezvous: number of the latest offer
  uint64_t takenSeq_ = 0;             // rendezvous: number of the latest offer taken
  size_t waitingReceivers_ = 0;       // receivers waiting right now
};

}  // namespace omnix::helpers
