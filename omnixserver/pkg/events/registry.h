// The process-wide registry of open events.
//
// Every event file in use has one Event, found by the event ID stored in
// its file or by its file name (the canonical path, so two spellings of one
// file find one event), shared by all connections bound to it and closed
// when the last of them lets go. Binding a connection and letting one go
// both run under the registry's write lock, so an event that has begun
// closing is never bound again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/event.h"

namespace omnix::events {

// Called with the event and the error when an event's file fails fatally.
using EventFatalCallback = std::function<void(Event* event, const errors::Error& err)>;

// Only the first of several events closed within this time may compact its
// file, so a shutdown that closes many events is not held up by compaction.
inline constexpr std::chrono::seconds kCompactQuietTime{15};

// One row of the window's file table.
struct FileItem {
  int64_t Index = 0;      // position in the registry, from 0
  std::string EventID;    // event ID ("nil" without file)
  std::string OpenSince;  // "2026-10-07 11:46"
  std::string FileName;   // name after the last separator
  std::string FilePath;   // up to and including the last separator
  std::string EventName;  // the event's name in one language
};

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The first event whose event ID equals eventID, else whose file name
  // equals filename; null when none.
  std::shared_ptr<Event> GetEvent(const std::string& filename, const std::string& eventID) const;
  // Number of events.
  size_t GetEventCount() const;
  // Finds or makes the event, without binding it.
  std::shared_ptr<Event> GetOrCreateEvent(const std::string& filename, const std::string& eventID,
                                          EventFatalCallback cb);
  // Binds a connection: finds or makes the event and raises its count in
  // one step; null when no event was found and the file name is empty. When
  // the connection was bound to another event (previous), that one is let
  // go in the same step; binding the same event again changes nothing.
  std::shared_ptr<Event> Bind(const std::string& filename, const std::string& eventID,
                              EventFatalCallback cb, const std::shared_ptr<Event>& previous,
                              int64_t connectionID);
  // Lets a connection go; the last one closes the event.
  void Release(const std::shared_ptr<Event>& event, int64_t connectionID);
  // Removes the event with the registry ID and shuts it down.
  void CloseEvent(int64_t id);

  // The JSON text of the client file list.
  errors::Result<std::string> GetFileList(const std::string& eventID,
                                          const std::vector<std::string>& settings) const;
  // The rows of the file table.
  std::vector<FileItem> GetFiles() const;
  // A copy of the events in registry order.
  std::vector<std::shared_ptr<Event>> Events() const;

 private:
  std::shared_ptr<Event> lookup(const std::string& filename, const std::string& eventID) const;
  std::shared_ptr<Event> create(const std::string& filename, EventFatalCallback cb);
  // Removes the event (under the write lock); whether it may compact.
  bool removeLocked(int64_t id, std::shared_ptr<Event>& removed);

  mutable helpers::RWLock muxEvents_;                  // guards the fields below
  std::vector<std::shared_ptr<Event>> events_;         // in the order they were made
  int64_t maxID_ = 0;                                  // last registry ID given
  std::chrono::steady_clock::time_point lastClose_{};  // time of the last close
  bool closedBefore_ = false;                          // lastClose_ holds a close
};

// The registry of this process.
Registry& Events();

}  // namespace omnix::events
