// The records behind entries and the writers they go to. Internal to the log
// library: shared by the logging core (log.cpp) and the entries (entry.cpp).
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "lib/log/buffer.h"
#include "lib/log/entry.h"
#include "lib/log/level.h"
#include "lib/log/writer.h"

namespace omnix::log::detail {

// A registered writer: its format writer, output level and default fields.
struct LevelWriter {
  std::shared_ptr<log::Writer> format_writer;  // the format's writer (the stream itself for JSON)
  std::string context;             // the default fields, as members each preceded by a comma
  Level outputLevel = TraceLevel;  // the lowest level admitted

  // Hands the bytes to the format writer in one write. The level has been
  // checked when the record was begun.
  errors::Result<size_t> Write(std::string_view bytes) const { return format_writer->Write(bytes); }
  errors::Result<size_t> WriteLevel(Level, std::string_view bytes) const { return Write(bytes); }
};

// One record in progress for one writer.
struct Event {
  Buffer buf;  // the JSON object so far: "{" and its members, no closing brace
  const LevelWriter* writer = nullptr;  // where the record goes (never freed, see log.cpp)
  std::source_location loc;             // the logging call site, for "caller"
  Level level = InfoLevel;              // the record's level
  bool stack = false;                   // an error given later also writes its "stack"
  bool finished = false;                // the record has been written; later operations do nothing
};

enum class Kind : uint8_t {
  kEntry,    // one writer's record
  kEntries,  // the members of several writers
  kNoErr,    // a record that does not show errors (writers at info or higher)
  kDone,     // a record whose message ends the process
  kPrefix,   // a record whose message gets a prefix
};

struct PlainNode;

// One entry of any kind; the kind tells which of the structs below it is.
struct Node {
  Kind kind = Kind::kEntry;
  PlainNode* plain = nullptr;  // the plain entry: itself for kEntry, the wrapped one otherwise;
                               // null for kEntries
};

// kEntry: one writer's record.
struct PlainNode : Node {
  Event event;  // the record
};

// kNoErr and kDone, allocated together with the plain entry they wrap.
struct WrapNode : Node {
  void (*done)() = nullptr;  // kDone: runs once the record is written
};

// kPrefix: shares the plain entry with the entry it was made from.
struct PrefixNode : Node {
  std::shared_ptr<Node> keep;  // owns the shared plain entry
  std::string prefix;          // put in front of the message
};

// kEntries: one member per admitting writer, in registry order.
struct EntriesNode : Node {
  std::vector<Entry> members;
};

inline const std::string& PrefixOf(const Node* n) {
  return static_cast<const PrefixNode*>(n)->prefix;
}
inline std::vector<Entry>& MembersOf(Node* n) { return static_cast<EntriesNode*>(n)->members; }

struct EntryAccess {
  static Entry Make(std::shared_ptr<Node> n) { return Entry(std::move(n)); }
  static const std::shared_ptr<Node>& Get(const Entry& e) { return e.n_; }
};

// A record buffer from the calling thread's pool.
Buffer TakeBuffer();

// Begins one writer's record: level text, default fields, numeric level.
void BeginRecord(Event& ev, const LevelWriter& w, Level level, const std::source_location& loc);

// Appends "caller" with the call site.
void AppendCaller(Event& ev);

}  // namespace omnix::log::detail
