// What the server window shows, as texts and geometry: the cells of its
// tables, the lines of its log and job boxes, the status bar's texts and
// row layout, and the pace of its updaters. No toolkit here, so that every
// byte and every width can be checked without a display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/registry.h"
#include "omnixserver/pkg/gui/widgets/widgets.h"
#include "omnixserver/pkg/server/connections/connections.h"

namespace omnix::gui {

// Lines a box keeps; longer log messages and job parameters are cut.
inline constexpr int kBoxLines = 100;
inline constexpr size_t kCutBytes = 400;

// One log record as the log box reads it; other keys are ignored.
struct LogEntry {
  std::string Msg;        // "msg"
  std::string TimeStamp;  // "log_timestamp"
  std::string EventID;    // "eventID"
  std::string Env;        // "env": the calculation context that logged
};

// The entry of a JSON log text; empty when the text is not a JSON object
// whose known members are texts.
std::optional<LogEntry> ParseLogEntry(std::string_view text);

// The log box's line for a JSON log text (CR LF at the end); empty when the
// text is not valid JSON.
std::optional<std::string> LogLine(std::string_view text);

// The job box's line for a received job (CR LF at the end).
std::string JobLine(const connections::JobInfo& job);

// The first 400 bytes and " [...]" for a longer text.
std::string Cut(std::string_view text);

struct Column {
  const char* header;
  float width;
};
inline constexpr std::array<Column, 5> kEventColumns{
    {{"ID", 60}, {"Since", 100}, {"EventName", 100}, {"FileName", 100}, {"Path", 400}}};
inline constexpr std::array<Column, 6> kConnectionColumns{
    {{"ID", 40}, {"Host", 100}, {"Name", 100}, {"Jobs", 80}, {"Since", 80}, {"File", 80}}};

std::array<std::string, 5> EventCells(const events::FileItem& f);
std::array<std::string, 6> ConnectionCells(const connections::ConnectionData& c);

// What a tick of the events-and-connections updater refreshes besides the
// clock, for tick k (from 1).
enum class TickWork { None, Events, Connections, Memory };
TickWork TickAction(int64_t k, bool visible);

// ---- status bar ----

// "2024-05-17 14:03:09" in the local zone.
std::string ClockText(std::chrono::system_clock::time_point t);
std::string VersionText(std::string_view version);  // "Omnix v..."
std::string MemoryText(uint64_t bytes);             // "Memory Usage: N MB"
std::string PortText(int port);                     // "Listening on Port N"
std::string TaskCountText(int64_t tasks);           // "N routines", at least 1
// The process's memory in use: heap in use, mapped heap and stack.
uint64_t MemoryBytes();
// The process's threads.
int64_t TaskCount();

// A row: every visible object at its minimum width from the left, the last
// object of the list taking what is left.
class StatusBarLayout final : public widgets::ObjectLayout {
 public:
  void Layout(std::span<const widgets::ObjectPtr> objects, widgets::Size size) override;
  // The last object does not count toward the minimum size.
  widgets::Size MinSize(std::span<const widgets::ObjectPtr> objects) const override;
};

}  // namespace omnix::gui
