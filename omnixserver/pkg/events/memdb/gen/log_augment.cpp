#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::gen {

LogAugmentor::LogAugmentor() : eventID_(std::make_shared<const std::string>()) {}

std::shared_ptr<LogAugmentor> NewLogAugmentor() { return std::make_shared<LogAugmentor>(); }

void LogAugmentor::SetEventID(std::string_view eventID) {
  auto id = std::make_shared<const std::string>(eventID);
  std::lock_guard lock(mux_);
  eventID_.swap(id);
}

log::Entry LogAugmentor::AugmentLog(log::Entry e) const {
  // An entry that no writer admits needs no ID.
  if (!e) return e;
  std::shared_ptr<const std::string> id;
  {
    std::lock_guard lock(mux_);
    id = eventID_;
  }
  e.EventID(*id);
  return e;
}

errors::Error LogAugmentor::AugmentErr(const errors::Error& err) const {
  if (!err) return err;
  return errors::Fields{{"eventID", EventID()}}.AugmentErr(err);
}

std::string LogAugmentor::EventID() const {
  std::lock_guard lock(mux_);
  return *eventID_;
}

}  // namespace omnix::gen
