#include "omnixserver/pkg/events/registry.h"

#include <ctime>
#include <mutex>
#include <shared_mutex>

#include "omnixserver/pkg/events/eventfile/eventfile.h"

namespace omnix::events {

Registry& Events() {
  static Registry* registry = new Registry();  // lives as long as the process
  return *registry;
}

std::shared_ptr<Event> Registry::lookup(const std::string& filename,
                                        const std::string& eventID) const {
  if (!eventID.empty()) {
    for (const auto& e : events_) {
      if (e->HasFile() && e->EventID() == eventID) return e;
    }
  }
  if (!filename.empty()) {
    for (const auto& e : events_) {
      if (e->FileName() == filename) return e;
    }
  }
  return nullptr;
}

std::shared_ptr<Event> Registry::GetEvent(const std::string& filename,
                                          const std::string& eventID) const {
  std::shared_lock lock(muxEvents_);
  return lookup(filename, eventID);
}

size_t Registry::GetEventCount() const {
  std::shared_lock lock(muxEvents_);
  return events_.size();
}

std::shared_ptr<Event> Registry::create(const std::string& filename, EventFatalCallback cb) {
  ++maxID_;
  // The callback names the event by its raw pointer: a shared one would keep
  // the event alive from inside itself.
  auto holder = std::make_shared<Event*>(nullptr);
  auto event = std::make_shared<Event>(maxID_, filename, [holder, cb](const errors::Error& err) {
    if (*holder && cb) cb(*holder, err);
  });
  *holder = event.get();
  event->idTakenByOther = [this](const Event* self, const std::string& id) {
    std::shared_lock lock(muxEvents_);
    for (const auto& e : events_) {
      if (e.get() == self) return false;  // the first with this ID is the event itself
      if (e->HasFile() && e->EventID() == id) return true;
    }
    return false;
  };
  events_.push_back(event);
  return event;
}

std::shared_ptr<Event> Registry::GetOrCreateEvent(const std::string& filename,
                                                  const std::string& eventID,
                                                  EventFatalCallback cb) {
  if (auto e = GetEvent(filename, eventID)) return e;
  if (filename.empty()) return nullptr;
  std::unique_lock lock(muxEvents_);
  if (auto e = lookup(filename, eventID)) return e;
  return create(filename, std::move(cb));
}

std::shared_ptr<Event> Registry::Bind(const std::string& filename, const std::string& eventID,
                                      EventFatalCallback cb, const std::shared_ptr<Event>& previous,
                                      int64_t connectionID) {
  std::shared_ptr<Event> removed;
  bool allowCompact = false;
  std::shared_ptr<Event> event;
  {
    std::unique_lock lock(muxEvents_);
    event = lookup(filename, eventID);
    if (!event && !filename.empty()) event = create(filename, std::move(cb));
    if (!event || event == previous) return event ? event : previous;
    if (previous && previous->RemoveConnection(connectionID) == 0) {
      allowCompact = removeLocked(previous->ID(), removed);
    }
    event->AddConnection();
  }
  if (removed) removed->ShutDown(allowCompact);
  return event;
}

void Registry::Release(const std::shared_ptr<Event>& event, int64_t connectionID) {
  if (!event) return;
  std::shared_ptr<Event> removed;
  bool allowCompact = false;
  {
    std::unique_lock lock(muxEvents_);
    if (event->RemoveConnection(connectionID) == 0)
      allowCompact = removeLocked(event->ID(), removed);
  }
  if (removed) removed->ShutDown(allowCompact);
}

bool Registry::removeLocked(int64_t id, std::shared_ptr<Event>& removed) {
  auto now = std::chrono::steady_clock::now();
  bool allowCompact = !closedBefore_ || now - lastClose_ > kCompactQuietTime;
  lastClose_ = now;
  closedBefore_ = true;
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if ((*it)->ID() == id) {
      removed = *it;
      events_.erase(it);
      break;
    }
  }
  return allowCompact;
}

void Registry::CloseEvent(int64_t id) {
  std::shared_ptr<Event> removed;
  bool allowCompact;
  {
    std::unique_lock lock(muxEvents_);
    allowCompact = removeLocked(id, removed);
  }
  if (removed) removed->ShutDown(allowCompact);
}

errors::Result<std::string> Registry::GetFileList(const std::string& eventID,
                                                  const std::vector<std::string>& settings) const {
  if (!eventID.empty()) {
    auto e = GetEvent("", eventID);
    if (!e) return {"null", nullptr};
    auto [item, err] = e->FileListItem(settings);
    if (err) return {"", err};
    return {"[" + item + "]", nullptr};
  }
  std::shared_lock lock(muxEvents_);
  std::string out;
  for (const auto& e : events_) {
    if (!e->HasFile() || e->IsBackupFile()) continue;
    auto [item, err] = e->FileListItem(settings);
    if (err) return {"", err};
    out += out.empty() ? "[" : ",";
    out += item;
  }
  if (out.empty()) return {"null", nullptr};
  return {out + "]", nullptr};
}

std::vector<std::shared_ptr<Event>> Registry::Events() const {
  std::shared_lock lock(muxEvents_);
  return events_;
}

std::vector<FileItem> Registry::GetFiles() const {
  std::vector<FileItem> items;
  auto events = Events();
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    FileItem item;
    item.Index = static_cast<int64_t>(i);
    item.EventID = e->EventID();
    std::time_t t = std::chrono::system_clock::to_time_t(e->OpenSince());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    item.OpenSince = buf;
    std::string folder = FolderOf(e->FileName());
    item.FileName = FileNameOf(e->FileName());
    item.FilePath = folder.empty() ? "" : folder + "/";
    item.EventName = e->EventName();
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace omnix::events
