// LogAugmentor: the per-event log augmenter that tags every log line of an
// event with the event's ID (the log field "eventID").
//
// The event's engine creates one empty when it opens the event and hands the
// same one to every table and calculator of the event; the settings table
// sets the ID when it loads and whenever the event ID changes. Because those
// changes happen while other tasks of the event are logging, the ID is an
// immutable text whose pointer is swapped under a small mutex (libstdc++'s
// std::atomic<std::shared_ptr> unlocks its internal spin bit with relaxed
// order on loads, which ThreadSanitizer reports as a race).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/log/entry.h"
#include "lib/log/errors/errors.h"

namespace omnix::gen {

class LogAugmentor {
 public:
  // An augmentor with the empty event ID.
  LogAugmentor();
  LogAugmentor(const LogAugmentor&) = delete;
  LogAugmentor& operator=(const LogAugmentor&) = delete;

  void SetEventID(std::string_view eventID);
  // The entry with its event ID set.
  log::Entry AugmentLog(log::Entry e) const;
  // The error with the event ID as its field "eventID"; none stays none.
  errors::Error AugmentErr(const errors::Error& err) const;
  // The current event ID.
  std::string EventID() const;

 private:
  mutable std::mutex mux_;                      // guards eventID_ (the pointer only)
  std::shared_ptr<const std::string> eventID_;  // the event's ID (its "FileGUID")
};

std::shared_ptr<LogAugmentor> NewLogAugmentor();

}  // namespace omnix::gen
