// The five entry kinds and their operations.
//
// An entry handle points at a Node. Field operations go to the plain entry's
// record (of every member, for several writers) and give back the same
// handle, so a kind keeps its behaviour through a chain of fields: a later
// Err on a no-error entry still hides the error, a later Msg on a done entry
// still ends the process, and a prefix is still put in front.

#include <arpa/inet.h>

#include <algorithm>
#include <any>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <utility>

#include "lib/log/event.h"
#include "lib/log/format_writers.h"
#include "lib/log/json_append.h"
#include "lib/log/log.h"
#include "lib/log/record_time.h"

namespace omnix::log {

using detail::EntryAccess;
using detail::Event;
using detail::Filler;
using detail::Kind;
using detail::Node;

namespace {

// The message of a record that has neither a message nor an error.
constexpr std::string_view kMissingMessage = "MISSING MESSAGE AND NIL ERROR";

// Room for a typical record, so that most records never grow their buffer.
constexpr size_t kRecordCapacity = 500;
// Buffers grown beyond this by a huge record are freed rather than pooled.
constexpr size_t kMaxPooledCapacity = 64 * 1024;
// Buffers kept per thread: more than the records one thread has in progress
// at a time (one per writer).
constexpr size_t kMaxPooledBuffers = 16;

// The calling thread's record buffers. It is reached through a plain
// thread-local pointer, which costs a load, where a thread-local object with
// a destructor costs a call on every use. Records made while the thread ends,
// after the pool is gone, get fresh buffers.
struct BufferPool {
  std::vector<detail::Buffer> free;  // buffers ready for reuse
  ~BufferPool();
};
thread_local BufferPool* t_pool = nullptr;
thread_local bool t_pool_gone = false;

BufferPool::~BufferPool() {
  t_pool = nullptr;
  t_pool_gone = true;
}

BufferPool* Pool() {
  if (t_pool != nullptr || t_pool_gone) return t_pool;
  thread_local BufferPool pool;
  t_pool = &pool;
  return t_pool;
}

void GiveBack(detail::Buffer&& buf) {
  BufferPool* pool = Pool();
  if (pool == nullptr || buf.capacity() > kMaxPooledCapacity ||
      pool->free.size() >= kMaxPooledBuffers) {
    return;
  }
  buf.clear();
  pool->free.push_back(std::move(buf));
}

// Calls f with the record of every member that is still in progress.
template <class F>
void ForEachEvent(const Entry& e, F&& f) {
  Node* n = EntryAccess::Get(e).get();
  if (n == nullptr) return;
  if (n->kind == Kind::kEntries) {
    for (const Entry& m : detail::MembersOf(n)) ForEachEvent(m, f);
    return;
  }
  Event& ev = n->plain->event;
  if (!ev.finished) f(ev);
}

// The plain entry inside a kind other than kEntries.
Entry PlainOf(const Entry& e) {
  const std::shared_ptr<Node>& n = EntryAccess::Get(e);
  if (n->kind == Kind::kEntry) return e;
  return EntryAccess::Make(std::shared_ptr<Node>(n, n->plain));
}

void AppendTimestamp(Event& ev) {
  if (ev.finished) return;
  ev.buf += R"(,"log_timestamp":")";
  detail::AppendTime(ev.buf, std::chrono::system_clock::now());
  ev.buf.push_back('"');
}

// Closes the record with its message and hands it to the writer in one write.
void WriteRecord(Event& ev, std::string_view msg) {
  if (ev.finished) return;
  if (!msg.empty()) {
    ev.buf += std::string_view(R"(,"msg":)");
    json::AppendString(ev.buf, msg);
  }
  ev.buf += "}\n";
  auto [n, err] = ev.writer->WriteLevel(ev.level, ev.buf.view());
  (void)n;
  if (err) {
    // The caller is not told; the record is lost.
    std::fprintf(stderr, "log: could not write event: %s\n", errors::Text(err).c_str());
  }
  ev.finished = true;
  GiveBack(std::move(ev.buf));
  ev.buf = detail::Buffer();
}

// setTime: stamps the record; gives the entry back.
Entry SetTime(const Entry& e) {
  Node* n = EntryAccess::Get(e).get();
  if (n != nullptr && n->kind != Kind::kEntries) AppendTimestamp(n->plain->event);
  return e;
}

// msg: writes the record with the message (the prefix in front for kPrefix).
void WriteMsg(const Entry& e, std::string_view msg) {
  Node* n = EntryAccess::Get(e).get();
  if (n == nullptr || n->kind == Kind::kEntries) return;
  if (n->kind == Kind::kPrefix) {
    WriteRecord(n->plain->event, detail::PrefixOf(n) + std::string(msg));
  } else {
    WriteRecord(n->plain->event, msg);
  }
}

// Puts an error into the record: its fields (when asked), its stack (when
// the stack flag is on) and its text.
void PutError(Event& ev, const errors::Error& err, bool with_fields) {
  if (!err || ev.finished) return;
  if (with_fields) {
    if (auto fields = errors::GetFields(err)) {
      for (const auto& [k, v] : *fields) {
        json::AppendKey(ev.buf, k);
        json::AppendFieldValue(ev.buf, v);
      }
    }
  }
  const errors::Error adopted = errors::Wrap(err);
  if (ev.stack) {
    if (auto stack = detail::MarshalStack(adopted)) {
      json::AppendKey(ev.buf, "stack");
      json::AppendString(ev.buf, *stack);
    }
  }
  json::AppendKey(ev.buf, "error");
  json::AppendString(ev.buf, errors::Text(adopted));
}

std::string ChooseMessage(const errors::Error& err, std::string_view msg) {
  if (!msg.empty()) return std::string(msg);
  if (err) return errors::Text(err);
  return std::string(kMissingMessage);
}

using Augmenters = std::span<const detail::AugmenterRef>;

void MsgOn(const Entry& e, std::string_view msg, Augmenters augs);
void MsgfOn(const Entry& e, std::string_view format, const Filler& fill);

Entry RunAugmenters(const Entry& e, Augmenters augs) {
  Entry cur = e;
  for (const auto& a : augs) cur = a.call(a.obj, cur);
  return cur;
}

void Finish(Node* n, std::string_view msg) {
  AppendTimestamp(n->plain->event);
  WriteRecord(n->plain->event, msg);
  if (auto done = static_cast<detail::WrapNode*>(n)->done) done();
}

void MsgOn(const Entry& e, std::string_view msg, Augmenters augs) {
  Node* n = EntryAccess::Get(e).get();
  if (n == nullptr) return;
  switch (n->kind) {
    case Kind::kEntry:
      if (augs.empty()) {
        AppendTimestamp(n->plain->event);
        WriteRecord(n->plain->event, msg);
        return;
      }
      // An augmenter may hand back another kind (a prefix entry); the
      // message goes through what the chain gives.
      WriteMsg(SetTime(RunAugmenters(e, augs)), msg);
      return;
    case Kind::kNoErr:
      MsgOn(PlainOf(e), msg, augs);
      return;
    case Kind::kDone:
      RunAugmenters(e, augs);
      Finish(n, msg);
      return;
    case Kind::kPrefix:
      MsgOn(PlainOf(e), detail::PrefixOf(n) + std::string(msg), augs);
      return;
    case Kind::kEntries: {
      const std::vector<Entry> members = detail::MembersOf(n);
      for (const Entry& m : members) MsgOn(m, msg, augs);
      return;
    }
  }
}

void MsgfOn(const Entry& e, std::string_view format, const Filler& fill) {
  Node* n = EntryAccess::Get(e).get();
  if (n == nullptr) return;
  switch (n->kind) {
    case Kind::kEntry:
      MsgOn(e, fill(format), {});
      return;
    case Kind::kNoErr:
      MsgfOn(PlainOf(e), format, fill);
      return;
    case Kind::kDone:
      Finish(n, fill(format));
      return;
    case Kind::kPrefix:
      // The prefix becomes the front of the format.
      MsgfOn(PlainOf(e), detail::PrefixOf(n) + std::string(format), fill);
      return;
    case Kind::kEntries: {
      const std::vector<Entry> members = detail::MembersOf(n);
      for (const Entry& m : members) MsgfOn(m, format, fill);
      return;
    }
  }
}

void ErrOn(const Entry& e, const errors::Error& err, std::string_view msg, Augmenters augs) {
  Node* n = EntryAccess::Get(e).get();
  if (n == nullptr) return;
  switch (n->kind) {
    case Kind::kEntry:
      PutError(n->plain->event, err, true);
      MsgOn(e, ChooseMessage(err, msg), augs);
      return;
    case Kind::kNoErr:
      MsgOn(PlainOf(e), ChooseMessage(err, msg), augs);
      return;
    case Kind::kDone:
      PutError(n->plain->event, err, false);
      MsgOn(e, ChooseMessage(err, msg), augs);
      return;
    case Kind::kPrefix:
      // With an empty message the prefix alone is the message.
      ErrOn(PlainOf(e), err, detail::PrefixOf(n) + std::string(msg), augs);
      return;
    case Kind::kEntries: {
      const std::vector<Entry> members = detail::MembersOf(n);
      for (const Entry& m : members) ErrOn(m, err, msg, augs);
      return;
    }
  }
}

void ErrfOn(const Entry& e, const errors::Error& err, std::string_view format, const Filler& fill) {
  Node* n = EntryAccess::Get(e).get();
  if (n == nullptr) return;
  switch (n->kind) {
    case Kind::kEntry:
      PutError(n->plain->event, err, true);
      MsgfOn(e, ChooseMessage(err, format), fill);
      return;
    case Kind::kNoErr:
      MsgfOn(PlainOf(e), ChooseMessage(err, format), fill);
      return;
    case Kind::kDone:
      PutError(n->plain->event, err, false);
      MsgfOn(e, ChooseMessage(err, format), fill);
      return;
    case Kind::kPrefix:
      ErrfOn(PlainOf(e), err, detail::PrefixOf(n) + std::string(format), fill);
      return;
    case Kind::kEntries: {
      const std::vector<Entry> members = detail::MembersOf(n);
      for (const Entry& m : members) ErrfOn(m, err, format, fill);
      return;
    }
  }
}

// Request-context keys and the record fields their values go to.
const std::array<std::pair<ContextKey, std::string_view>, 2>& LogKeys() {
  static const std::array<std::pair<ContextKey, std::string_view>, 2> keys = {{
      {ContextKey("X-Client-IP"), "remote_address"},
      {ContextKey("X-Unique-ID"), "unique_id"},
  }};
  return keys;
}

// The usual text form of an IP address: dotted quad for IPv4 (also when
// held as IPv4-mapped IPv6), RFC 5952 for IPv6.
std::string IPText(std::span<const uint8_t> ip) {
  constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (ip.empty()) return "<nil>";
  if (ip.size() == 16 && std::equal(ip.begin(), ip.begin() + 12, kMappedPrefix)) {
    ip = ip.subspan(12);
  }
  if (ip.size() == 4) {
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
  }
  constexpr char kHex[] = "0123456789abcdef";
  if (ip.size() != 16) {
    std::string s = "?";
    for (uint8_t b : ip) {
      s.push_back(kHex[b >> 4]);
      s.push_back(kHex[b & 0xF]);
    }
    return s;
  }
  // The longest run of at least two zero groups is written as "::".
  int best = -1, best_len = 0;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && ip[2 * j] == 0 && ip[2 * j + 1] == 0) ++j;
    if (j - i > best_len && j - i >= 2) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string s;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      s += "::";
      i += best_len - 1;
      continue;
    }
    if (!s.empty() && s.back() != ':') s.push_back(':');
    const unsigned g = static_cast<unsigned>(ip[2 * i]) << 8 | ip[2 * i + 1];
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", g);
    s += buf;
  }
  return s;
}

}  // namespace

namespace detail {

Buffer TakeBuffer() {
  if (BufferPool* pool = Pool(); pool != nullptr && !pool->free.empty()) {
    Buffer b = std::move(pool->free.back());
    pool->free.pop_back();
    return b;
  }
  Buffer b;
  b.reserve(kRecordCapacity);
  return b;
}

void BeginRecord(Event& ev, const LevelWriter& w, Level level, const std::source_location& loc) {
  ev.buf = TakeBuffer();
  ev.writer = &w;
  ev.level = level;
  ev.loc = loc;
  ev.buf += R"({"log_level":")";
  ev.buf += LevelText(level);
  ev.buf.push_back('"');
  ev.buf += std::string_view(w.context);
  ev.buf += R"(,"level":)";
  json::AppendInt(ev.buf, level);
}

void AppendCaller(Event& ev) {
  json::AppendKey(ev.buf, "caller");
  std::string caller = ev.loc.file_name();
  caller.push_back(':');
  caller += std::to_string(ev.loc.line());
  json::AppendString(ev.buf, caller);
}

void ErrLiteral(Entry& e, const errors::Error& err, std::string_view msg);

}  // namespace detail

void Entry::DoAugment(Augmenters augs) {
  if (n_->kind == Kind::kEntries) {
    const std::vector<Entry> members = detail::MembersOf(n_.get());
    for (Entry m : members) m.DoAugment(augs);
    return;
  }
  const Entry plain = PlainOf(*this);
  for (const auto& a : augs) a.call(a.obj, plain);
}

Entry& Entry::DoBool(std::string_view key, bool v) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendBool(ev.buf, v);
  });
  return *this;
}

Entry& Entry::DoBytes(std::string_view key, std::span<const uint8_t> v) {
  const std::string_view text(reinterpret_cast<const char*>(v.data()), v.size());
  return DoStr(key, text);
}

Entry& Entry::DoCaller() {
  ForEachEvent(*this, [](Event& ev) { detail::AppendCaller(ev); });
  return *this;
}

Entry& Entry::DoCustomers(std::span<const int64_t> ids) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, "customers");
    ev.buf.push_back('[');
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i != 0) ev.buf.push_back(',');
      json::AppendInt(ev.buf, ids[i]);
    }
    ev.buf.push_back(']');
  });
  return *this;
}

Entry& Entry::DoDuration(std::string_view key, std::chrono::nanoseconds d) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendDuration(ev.buf, d);
  });
  return *this;
}

void Entry::DoErr(const errors::Error& err, std::string_view msg, Augmenters augs) {
  ErrOn(*this, err, msg, augs);
}

void Entry::DoErrf(const errors::Error& err, std::string_view format, const Filler& fill) {
  ErrfOn(*this, err, format, fill);
}

Entry& Entry::DoFields(const errors::FieldMap& fields) {
  ForEachEvent(*this, [&](Event& ev) {
    for (const auto& [k, v] : fields) {
      json::AppendKey(ev.buf, k);
      json::AppendFieldValue(ev.buf, v);
    }
  });
  return *this;
}

Entry& Entry::DoFloat32(std::string_view key, float v) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendFloat32(ev.buf, v);
  });
  return *this;
}

Entry& Entry::DoFloat64(std::string_view key, double v) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendFloat64(ev.buf, v);
  });
  return *this;
}

Entry& Entry::DoCoords(std::string_view key, const Coords& c) {
  return DoStr(key, c.CoordsString());
}

Entry& Entry::DoIPAddr(std::string_view key, std::span<const uint8_t> ip) {
  return DoStr(key, IPText(ip));
}

Entry& Entry::DoInt(std::string_view key, int64_t v) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendInt(ev.buf, v);
  });
  return *this;
}

Entry& Entry::DoUint(std::string_view key, uint64_t v) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendUint(ev.buf, v);
  });
  return *this;
}

void Entry::DoMsg(std::string_view msg, Augmenters augs) { MsgOn(*this, msg, augs); }

void Entry::DoMsgf(std::string_view format, const Filler& fill) { MsgfOn(*this, format, fill); }

Entry Entry::DoPrefix(std::string_view prefix) {
  if (n_->kind == Kind::kEntries) {
    // The members become prefix entries, so the prefix survives later field
    // operations on this same handle.
    for (Entry& m : detail::MembersOf(n_.get())) m = m.Prefix(prefix);
    return *this;
  }
  auto p = std::make_shared<detail::PrefixNode>();
  p->kind = Kind::kPrefix;
  p->keep = n_->kind == Kind::kPrefix ? static_cast<detail::PrefixNode*>(n_.get())->keep
                                      : std::shared_ptr<Node>(n_, n_->plain);
  p->plain = n_->plain;
  p->prefix = prefix;
  return Entry(std::move(p));
}

Entry& Entry::DoReqCtx(const RequestContext& ctx) {
  for (const auto& [key, field] : LogKeys()) {
    const std::any* v = ctx.Value(key);
    if (v == nullptr || v->type() != typeid(std::string)) continue;
    const auto& text = std::any_cast<const std::string&>(*v);
    if (!text.empty()) DoStr(field, text);
  }
  return *this;
}

Entry& Entry::DoStack() {
  ForEachEvent(*this, [](Event& ev) { ev.stack = true; });
  return *this;
}

Entry& Entry::DoStr(std::string_view key, std::string_view value) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    json::AppendString(ev.buf, value);
  });
  return *this;
}

Entry& Entry::DoTime(std::string_view key, std::chrono::system_clock::time_point t) {
  ForEachEvent(*this, [&](Event& ev) {
    json::AppendKey(ev.buf, key);
    ev.buf.push_back('"');
    detail::AppendTime(ev.buf, t);
    ev.buf.push_back('"');
  });
  return *this;
}

void detail::ErrLiteral(Entry& e, const errors::Error& err, std::string_view msg) {
  ErrfOn(e, err, msg, Filler{});
}

Augment String(std::string key, std::string value) {
  return Augment(
      [key = std::move(key), value = std::move(value)](Entry e) { return e.String(key, value); });
}

}  // namespace omnix::log
