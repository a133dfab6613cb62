// The writer registry and the fan-out of a log call.
//
// The registry is an immutable snapshot behind an atomic pointer. Registering
// builds a new snapshot and publishes it; a log call reads whichever snapshot
// is current with one acquire load and takes no lock. Snapshots and their
// writers are never freed, because entries in progress on other threads may
// still point at them; the programs register a handful of writers at start,
// so what is kept is small.

#include "lib/log/log.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include "lib/log/event.h"
#include "lib/log/format_writers.h"
#include "lib/log/json_append.h"
#include "lib/log/testing.h"

namespace omnix::log {

using detail::EntryAccess;
using detail::Kind;
using detail::LevelWriter;
using detail::Node;

// Room reserved for a writer's default fields.
constexpr size_t kContextCapacity = 500;

struct ContextAccess {
  static const std::string& Fields(const Context& c) { return c.fields_; }
};

Context::Context() { fields_.reserve(kContextCapacity); }

Context& Context::LogType(std::string_view type) { return LogInfo("log_type", type); }

Context& Context::LogInfo(std::string_view name, std::string_view value) {
  detail::Buffer b;
  json::AppendKey(b, name);
  json::AppendString(b, value);
  fields_ += b.view();
  return *this;
}

void Option::apply(writerOptions& o) const {
  if (const auto* l = std::get_if<Level>(&v_)) {
    o.outputLevel = *l;
  } else if (const auto* f = std::get_if<Format>(&v_)) {
    o.format = *f;
  } else if (const auto& fn = std::get<WriterOptionFunc>(v_)) {
    fn(o);
  }
}

Option WithOutput(std::shared_ptr<Writer> out) {
  return WriterOptionFunc([out = std::move(out)](writerOptions& o) {
    if (out) o.writer = out;
  });
}

Option WithDefaults(std::function<Context(Context)> defaults) {
  return WriterOptionFunc([defaults = std::move(defaults)](writerOptions& o) {
    if (defaults) o.defaults = defaults;
  });
}

namespace {

struct Registry {
  // The writers by name, in ascending order of the names: the order in which
  // a call's members are made.
  std::vector<std::pair<std::string, std::shared_ptr<const LevelWriter>>> writers;
  Level min_level = static_cast<Level>(std::numeric_limits<int8_t>::max());
};

std::atomic<const Registry*> g_registry{nullptr};
std::mutex g_register_mu;  // serializes registrations, never taken by a log call

// Every snapshot ever published, kept alive for the entries that use them.
std::vector<std::unique_ptr<const Registry>>& Published() {
  static auto* all = new std::vector<std::unique_ptr<const Registry>>();
  return *all;
}

std::shared_ptr<const LevelWriter> BuildWriter(std::span<const Option> options) {
  writerOptions o;
  o.writer = Stdout();
  o.defaults = [](Context c) { return c; };
  for (const Option& opt : options) opt.apply(o);

  auto w = std::make_shared<LevelWriter>();
  w->format_writer = detail::NewFormatWriter(o.format, o.writer);
  w->outputLevel = o.outputLevel;
  Context c;
  if (o.defaults) c = o.defaults(std::move(c));
  w->context = ContextAccess::Fields(c);
  return w;
}

// Publishes a snapshot; g_register_mu is held.
void Publish(std::unique_ptr<Registry> r) {
  for (const auto& [name, w] : r->writers) r->min_level = std::min(r->min_level, w->outputLevel);
  const Registry* p = r.get();
  Published().push_back(std::move(r));
  g_registry.store(p, std::memory_order_release);
  detail::g_min_level.store(p->min_level, std::memory_order_relaxed);
}

// The registry at package start: "default" with the default options.
void PublishInitial() {
  auto r = std::make_unique<Registry>();
  r->writers.emplace_back("default", BuildWriter({}));
  Publish(std::move(r));
}

const Registry& Current() {
  if (const Registry* r = g_registry.load(std::memory_order_acquire)) return *r;
  std::lock_guard lock(g_register_mu);
  if (g_registry.load(std::memory_order_acquire) == nullptr) PublishInitial();
  return *g_registry.load(std::memory_order_acquire);
}

[[noreturn]] void ExitAfterPanic() { std::_Exit(1); }

// One member for one admitting writer, of the kind the call and the writer's
// output level ask for.
Entry MakeMember(const LevelWriter& w, Level level, bool panic, const std::source_location& loc) {
  if (panic || w.outputLevel > DebugLevel) {
    // The wrapping kind and its plain entry in one allocation.
    struct Wrapped {
      detail::WrapNode outer;   // the entry handed out
      detail::PlainNode inner;  // the record it wraps
    };
    auto p = std::make_shared<Wrapped>();
    p->outer.plain = &p->inner;
    p->inner.plain = &p->inner;
    detail::Event& ev = p->inner.event;
    detail::BeginRecord(ev, w, level, loc);
    if (panic) {
      p->outer.kind = Kind::kDone;
      p->outer.done = &ExitAfterPanic;
      if (w.outputLevel < DebugLevel) detail::AppendCaller(ev);
      if (w.outputLevel < WarnLevel) ev.stack = true;
    } else {
      // A writer at info or higher shows no errors.
      p->outer.kind = Kind::kNoErr;
    }
    return EntryAccess::Make(std::shared_ptr<Node>(p, &p->outer));
  }
  auto n = std::make_shared<detail::PlainNode>();
  n->plain = n.get();
  detail::BeginRecord(n->event, w, level, loc);
  if (w.outputLevel < DebugLevel) detail::AppendCaller(n->event);
  n->event.stack = true;
  return EntryAccess::Make(std::move(n));
}

}  // namespace

void SetWriter(std::string_view name, std::span<const Option> options) {
  std::shared_ptr<const LevelWriter> w = BuildWriter(options);
  Current();  // the initial registry exists before it is copied
  std::lock_guard lock(g_register_mu);
  auto r = std::make_unique<Registry>(*g_registry.load(std::memory_order_acquire));
  r->min_level = static_cast<Level>(std::numeric_limits<int8_t>::max());
  auto it = std::lower_bound(r->writers.begin(), r->writers.end(), name,
                             [](const auto& e, std::string_view n) { return e.first < n; });
  if (it != r->writers.end() && it->first == name) {
    it->second = std::move(w);
  } else {
    r->writers.emplace(it, std::string(name), std::move(w));
  }
  Publish(std::move(r));
}

Entry detail::BeginSlow(Level level, bool panic, const std::source_location& loc) {
  const Registry& r = Current();
  Entry first;
  std::vector<Entry> more;
  for (const auto& [name, w] : r.writers) {
    if (level < w->outputLevel) continue;
    Entry m = MakeMember(*w, level, panic, loc);
    if (!first) {
      first = std::move(m);
    } else {
      more.push_back(std::move(m));
    }
  }
  if (more.empty()) return first;
  auto n = std::make_shared<detail::EntriesNode>();
  n->kind = Kind::kEntries;
  n->members.reserve(more.size() + 1);
  n->members.push_back(std::move(first));
  for (Entry& m : more) n->members.push_back(std::move(m));
  return EntryAccess::Make(std::move(n));
}

void testhook::ResetWriters() {
  std::lock_guard lock(g_register_mu);
  PublishInitial();
}

}  // namespace omnix::log
