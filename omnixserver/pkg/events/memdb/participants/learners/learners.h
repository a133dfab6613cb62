// The name and address learners: the server learns from the participant data
// that users type.
//
// When an update of a saved participant changes the first name or the sex,
// the pair goes to the name learner, which counts the first name once more as
// a female or male name; when it changes the ZIP, city or country, the triple
// goes to the address learner, which raises the frequency of that ZIP and
// city in that country. The reference data then proposes the learned sex for
// a first name and the learned city for a ZIP, in every event of the server.
//
// Learning must never delay or fail a participant update: add only appends to
// a queue, and a background worker of the learner hands the items on one
// after the other, oldest first. At most one worker per learner runs; it ends
// when it finds the queue empty and the next add starts a new one.
//
// One learner of each kind exists per process (nameProcessor() and
// addressProcessor()), shared by all open events. Items still queued when a
// learner goes away (at the end of the process) are dropped; the item being
// handed on at that moment is finished first.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace omnix::learners {

// One item of the name learner.
struct name {
  std::string firstname;  // the participant's first name
  std::string sex;        // the participant's sex, as the record holds it
};

// One item of the address learner.
struct address {
  std::string zip;     // postal code
  std::string city;    // city name
  std::string coutry;  // the country as the participant record holds it
};

// Whether the address may be learned: its city holds no "@" (an e-mail
// address typed into the wrong field).
bool addressIsValid(const address& a);

namespace detail {

// The queue and the worker of one learner.
template <class Item>
class Worker {
 public:
  using Handler = std::function<void(const Item&)>;

  Worker(Handler handler, const char* taskName)
      : handler_(std::move(handler)), taskName_(taskName) {}
  // Drops what is still queued and waits for the item in hand.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void add(Item item);
  bool running() const { return running_.load(); }

 private:
  void process();

  const Handler handler_;             // hands one item to the reference data
  const char* const taskName_;        // names the worker in panic records
  std::mutex mux_;                    // guards toProcess_, worker_ and starting or ending a worker
  std::deque<Item> toProcess_;        // items waiting, oldest first
  std::atomic<bool> running_{false};  // a worker runs
  std::thread worker_;                // the last worker started; joined before the next one
};

}  // namespace detail

class NameProcessor {
 public:
  using Handler = std::function<void(const name&)>;

  // A learner that hands its items to the reference data's first names.
  NameProcessor();
  // A learner that hands its items to handler instead.
  explicit NameProcessor(Handler handler);

  // Queues the pair and starts a worker when none runs; never waits for the
  // reference data.
  void add(std::string_view firstname, std::string_view sex);
  // Whether a worker runs.
  bool running() const { return worker_.running(); }

 private:
  detail::Worker<name> worker_;  // queue and worker
};

class AddressProcessor {
 public:
  using Handler = std::function<void(const address&)>;

  // A learner that hands its items to the reference data's cities.
  AddressProcessor();
  // A learner that hands its items to handler instead.
  explicit AddressProcessor(Handler handler);

  // Drops the triple when addressIsValid says no; otherwise queues it and
  // starts a worker when none runs; never waits for the reference data.
  void add(std::string_view zip, std::string_view city, std::string_view country);
  // Whether a worker runs.
  bool running() const { return worker_.running(); }

 private:
  detail::Worker<address> worker_;  // queue and worker
};

// The learners of the process, made on first use.
NameProcessor& nameProcessor();
AddressProcessor& addressProcessor();

}  // namespace omnix::learners
