#include "omnixserver/pkg/gui/view.h"

#include <malloc.h>
#include <strings.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "lib/json/reader.h"

namespace omnix::gui {

namespace {

bool sameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<LogEntry> ParseLogEntry(std::string_view text) {
  json::Reader r;
  if (r.Parse(text)) return std::nullopt;
  if (r.Kind() != json::TokenKind::kObjectBegin) return std::nullopt;
  r.Next();
  LogEntry e;
  while (r.Kind() == json::TokenKind::kKey) {
    std::string_view key = r.Text();
    r.Next();
    std::string* into = nullptr;
    if (sameKey(key, "msg")) {
      into = &e.Msg;
    } else if (sameKey(key, "log_timestamp")) {
      into = &e.TimeStamp;
    } else if (sameKey(key, "eventID")) {
      into = &e.EventID;
    } else if (sameKey(key, "env")) {
      into = &e.Env;
    }
    if (!into) {
      r.Skip();
      continue;
    }
    if (r.Kind() == json::TokenKind::kString) {
      *into = std::string(r.Text());
    } else if (r.Kind() != json::TokenKind::kNull) {
      return std::nullopt;  // a known member that is no text: not a log record
    }
    r.Skip();
  }
  return e;
}

std::string Cut(std::string_view text) {
  if (text.size() <= kCutBytes) return std::string(text);
  std::string out(text.substr(0, kCutBytes));
  out += " [...]";
  return out;
}

std::optional<std::string> LogLine(std::string_view text) {
  auto e = ParseLogEntry(text);
  if (!e) return std::nullopt;
  // The time of day with five fractional digits, from the fixed layout
  // 2024-05-17T14:03:09.507213+02:00; a shorter stamp gives what it has.
  std::string t = e->TimeStamp.size() > 11 ? e->TimeStamp.substr(11, 14) : "";
  std::string line = t + "\t";
  if (!e->EventID.empty()) line += e->EventID + "\t";
  if (!e->Env.empty()) {
    if (e->Env.size() < 30) {
      line += e->Env + std::string(30 - e->Env.size(), ' ') + "\t\t";
    } else {
      line += e->Env + "\t";
    }
  }
  line += Cut(e->Msg);
  line += "\r\n";
  return line;
}

std::string JobLine(const connections::JobInfo& job) {
  std::string params;
  for (size_t i = 0; i < job.Param.size(); ++i) {
    if (i) params += ", ";
    params += job.Param[i];
  }
  return std::to_string(job.ID) + ":\t" + std::to_string(job.Category) + "/" +
         std::to_string(job.SubCategory) + " \t" + Cut(params) + "\r\n";
}

std::array<std::string, 5> EventCells(const events::FileItem& f) {
  return {f.EventID, f.OpenSince, f.EventName, f.FileName, f.FilePath};
}

std::array<std::string, 6> ConnectionCells(const connections::ConnectionData& c) {
  return {std::to_string(c.ID),   c.Host,   c.Name, c.JobsFormatted(),
          c.OpenSinceFormatted(), c.EventID};
}

TickWork TickAction(int64_t k, bool visible) {
  const int64_t n = visible ? 4 : 100;
  switch (k % n) {
    case 0:
      return TickWork::Events;
    case 1:
    case 3:
      return TickWork::Connections;
    case 2:
      return TickWork::Memory;
    default:
      return TickWork::None;
  }
}

std::string ClockText(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string VersionText(std::string_view version) { return "Omnix v" + std::string(version); }

std::string MemoryText(uint64_t bytes) {
  return "Memory Usage: " + std::to_string(bytes / 1048576) + " MB";
}

std::string PortText(int port) { return "Listening on Port " + std::to_string(port); }

std::string TaskCountText(int64_t tasks) {
  return std::to_string(std::max<int64_t>(tasks, 1)) + " routines";
}

namespace {

// A "Name:   123 kB" figure of /proc/self/status, in bytes (or a count).
int64_t statusField(std::string_view name, int64_t scale) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == ':') {
      return std::atoll(line.c_str() + name.size() + 1) * scale;
    }
  }
  return 0;
}

}  // namespace

uint64_t MemoryBytes() {
  // Live heap objects and the heap's own use are one figure in glibc's
  // allocator (bytes handed out, from the arenas and from mappings); the
  // stack is the main stack's size.
  struct mallinfo2 mi = mallinfo2();
  uint64_t heap = static_cast<uint64_t>(mi.uordblks) + static_cast<uint64_t>(mi.hblkhd);
  // An allocator that keeps its own books (a sanitizer's) reports nothing
  // here; the resident size then stands in for the heap.
  if (heap == 0) heap = static_cast<uint64_t>(statusField("VmRSS", 1024));
  return heap + static_cast<uint64_t>(statusField("VmStk", 1024));
}

int64_t TaskCount() { return statusField("Threads", 1); }

void StatusBarLayout::Layout(std::span<const widgets::ObjectPtr> objects, widgets::Size size) {
  const float p = widgets::CurrentTheme().Size("padding");
  int visible = 0;
  float total = 0;
  for (const auto& o : objects) {
    if (!o || !o->Visible()) continue;
    ++visible;
    total += o->MinSize().Width;
  }
  float x = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    const auto& o = objects[i];
    if (!o || !o->Visible()) continue;
    float w = o->MinSize().Width;
    if (i + 1 == objects.size()) {
      // A window narrower than the other labels leaves the last one nothing.
      w = std::max(0.0f, size.Width - total - (visible - 1) * p);
    }
    o->Move({x, 0});
    o->Resize({w, size.Height});
    x += w + p;
  }
}

widgets::Size StatusBarLayout::MinSize(std::span<const widgets::ObjectPtr> objects) const {
  const float p = widgets::CurrentTheme().Size("padding");
  widgets::Size min;
  int counted = 0;
  for (size_t i = 0; i + 1 < objects.size(); ++i) {
    const auto& o = objects[i];
    if (!o || !o->Visible()) continue;
    widgets::Size m = o->MinSize();
    if (counted++) min.Width += p;
    min.Width += m.Width;
    min.Height = std::max(min.Height, m.Height);
  }
  return min;
}

}  // namespace omnix::gui
