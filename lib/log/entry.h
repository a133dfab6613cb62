// Log entries: one log call in progress.
//
// A level call (log::Info(), log::Warn(), ...) hands back an Entry; the caller
// sets typed fields on it, one call after another, and finishes it with
// exactly one of Msg, Msgf, Err or Errf, which writes the record:
//
//   log::Warn().EventID(id).String("file", path).Err(err, "cannot open event file");
//
// An Entry is a handle: copies refer to the same record. Behind it stands one
// member per writer that admits the call's level; a call that no writer
// admits gets the empty entry, on which every operation does nothing (the
// arguments are still evaluated by the caller). After its finishing call an
// entry must not be used again; further operations on it do nothing.
//
// An entry belongs to the thread that made it.
#pragma once

#include <any>
#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "lib/helpers/format/format.h"
#include "lib/log/errors/errors.h"

namespace omnix::log {

class Entry;

namespace detail {
struct Node;
struct EntryAccess;
}  // namespace detail

// A geographic position (the timing side's device position implements it).
class Coords {
 public:
  virtual ~Coords() = default;
  // Latitude, a comma and longitude; "0,0" for an absent position.
  virtual std::string CoordsString() const = 0;
};

// The key of a value in a request's value store.
class ContextKey {
 public:
  explicit ContextKey(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  friend bool operator==(const ContextKey&, const ContextKey&) = default;
  friend auto operator<=>(const ContextKey&, const ContextKey&) = default;

 private:
  std::string name_;  // the header name under which the web server stores the value
};

// The per-request value store of the HTTP server, as entries read it. The web
// server stores the request headers "X-Client-IP" and "X-Unique-ID" under the
// ContextKeys of the same names when a request comes in.
class RequestContext {
 public:
  virtual ~RequestContext() = default;
  // The value stored under `key` (of any type), or null when there is none.
  virtual const std::any* Value(const ContextKey& key) const = 0;
};

// Something that adds to a log entry (an event's identification, a device's
// readings, ...): anything with Entry AugmentLog(Entry) const.
template <class A>
concept Augmenter = requires(const A& a, const Entry& e) {
  { a.AugmentLog(e) } -> std::convertible_to<Entry>;
};

namespace detail {

// An augmenter, erased, for the non-template work behind Msg and Augment.
struct AugmenterRef {
  const void* obj;                               // the augmenter
  Entry (*call)(const void* obj, const Entry&);  // its AugmentLog
};
template <class A>
Entry CallAugmenter(const void* obj, const Entry& e);

// Fills a format with arguments captured by a Msgf or Errf call; with no
// function the format is taken as the finished message.
struct Filler {
  const void* args = nullptr;  // the captured arguments
  std::string (*fill)(const void* args, std::string_view format) = nullptr;

  std::string operator()(std::string_view format) const {
    return fill != nullptr ? fill(args, format) : std::string(format);
  }
};
template <class... Args>
std::string FillFormat(const void* args, std::string_view format) {
  const auto& t = *static_cast<const std::tuple<const Args&...>*>(args);
  return std::apply([format](const Args&... a) { return helpers::Sprintf(format, a...); }, t);
}

}  // namespace detail

class Entry {
 public:
  // The empty entry: every operation does nothing.
  Entry() = default;

  // False for the empty entry.
  explicit operator bool() const { return n_ != nullptr; }

  // Calls AugmentLog of each augmenter with this entry; their results are not used.
  template <Augmenter... A>
  Entry& Augment(const A&... augmenters) {
    if (n_) {
      const std::array<detail::AugmenterRef, sizeof...(A)> refs = {
          detail::AugmenterRef{&augmenters, &detail::CallAugmenter<A>}...};
      DoAugment(refs);
    }
    return *this;
  }

  Entry& Bool(std::string_view key, bool value) { return n_ ? DoBool(key, value) : *this; }
  // The bytes as a JSON string.
  Entry& Bytes(std::string_view key, std::span<const uint8_t> value) {
    return n_ ? DoBytes(key, value) : *this;
  }
  // Adds "caller": the source file and line of the level call.
  Entry& Caller() { return n_ ? DoCaller() : *this; }
  Entry& Category(std::string_view c) { return n_ ? DoStr("category", c) : *this; }
  Entry& Customer(int64_t id) { return n_ ? DoInt("customer", id) : *this; }
  // "customers" as an array; an empty list gives [].
  Entry& Customers(std::span<const int64_t> ids) { return n_ ? DoCustomers(ids) : *this; }
  Entry& DeviceID(std::string_view id) { return n_ ? DoStr("device", id) : *this; }
  // The span in milliseconds (1.5 s gives 1500, 250 us gives 0.25).
  Entry& Duration(std::string_view key, std::chrono::nanoseconds d) {
    return n_ ? DoDuration(key, d) : *this;
  }

  // Finishes the entry with an error (may be none) and a message. Writers at
  // debug or trace show the error's fields, its stack and its text; others
  // only the message. An empty message gives the error's text, and with no
  // error "MISSING MESSAGE AND NIL ERROR".
  template <Augmenter... A>
  void Err(const errors::Error& err, std::string_view msg, const A&... augmenters) {
    if (n_) {
      const std::array<detail::AugmenterRef, sizeof...(A)> refs = {
          detail::AugmenterRef{&augmenters, &detail::CallAugmenter<A>}...};
      DoErr(err, msg, refs);
    }
  }
  // As Err, the message filled from a printf-style format (see helpers::Sprintf).
  template <class... Args>
  void Errf(const errors::Error& err, std::string_view format, const Args&... args) {
    if (n_) {
      const std::tuple<const Args&...> captured(args...);
      DoErrf(err, format, detail::Filler{&captured, &detail::FillFormat<Args...>});
    }
  }

  Entry& EventID(std::string_view id) { return n_ ? DoStr("eventID", id) : *this; }
  Entry& ExporterID(int64_t id) { return n_ ? DoInt("exporterID", id) : *this; }
  // One member per key, in ascending byte order of the keys.
  Entry& Fields(const errors::FieldMap& fields) { return n_ ? DoFields(fields) : *this; }
  // Plain decimal notation; NaN and the infinities as the strings "NaN", "+Inf", "-Inf".
  Entry& Float32(std::string_view key, float v) { return n_ ? DoFloat32(key, v) : *this; }
  Entry& Float64(std::string_view key, double v) { return n_ ? DoFloat64(key, v) : *this; }
  Entry& GeoCoords(std::string_view key, const Coords& c) { return n_ ? DoCoords(key, c) : *this; }
  // An IP address (4 or 16 bytes) in its usual text form.
  Entry& IPAddr(std::string_view key, std::span<const uint8_t> ip) {
    return n_ ? DoIPAddr(key, ip) : *this;
  }
  Entry& Int(std::string_view key, int64_t v) { return n_ ? DoInt(key, v) : *this; }
  Entry& Int16(std::string_view key, int16_t v) { return n_ ? DoInt(key, v) : *this; }
  Entry& Int32(std::string_view key, int32_t v) { return n_ ? DoInt(key, v) : *this; }
  Entry& Int64(std::string_view key, int64_t v) { return n_ ? DoInt(key, v) : *this; }
  Entry& Int8(std::string_view key, int8_t v) { return n_ ? DoInt(key, v) : *this; }
  Entry& LinkID(int64_t id) { return n_ ? DoInt("linkID", id) : *this; }
  Entry& LogType(std::string_view t) { return n_ ? DoStr("log_type", t) : *this; }

  // Finishes the entry with a message (written unchanged), after applying each
  // augmenter in turn to the entry the previous one gave.
  template <Augmenter... A>
  void Msg(std::string_view msg, const A&... augmenters) {
    if (n_) {
      const std::array<detail::AugmenterRef, sizeof...(A)> refs = {
          detail::AugmenterRef{&augmenters, &detail::CallAugmenter<A>}...};
      DoMsg(msg, refs);
    }
  }
  // Finishes the entry with a printf-style message; nothing is formatted when
  // no writer admits the entry.
  template <class... Args>
  void Msgf(std::string_view format, const Args&... args) {
    if (n_) {
      const std::tuple<const Args&...> captured(args...);
      DoMsgf(format, detail::Filler{&captured, &detail::FillFormat<Args...>});
    }
  }

  Entry& Position(const Coords& c) { return n_ ? DoCoords("position", c) : *this; }
  // A new entry for the same record whose message (or message format) gets
  // `prefix` in front. It finishes as a plain record: made for a writer that
  // hides errors it still shows a later Err's error, and made from Panic it
  // does not end the process.
  Entry Prefix(std::string_view prefix) { return n_ ? DoPrefix(prefix) : *this; }
  // "remote_address" and "unique_id" from the request's value store, where
  // they are non-empty texts.
  Entry& ReqCtx(const RequestContext& ctx) { return n_ ? DoReqCtx(ctx) : *this; }
  // A later Err or Errf also writes the error's stack trace.
  Entry& Stack() { return n_ ? DoStack() : *this; }
  Entry& StatusCode(int64_t code) { return n_ ? DoInt("statusCode", code) : *this; }
  Entry& String(std::string_view key, std::string_view value) {
    return n_ ? DoStr(key, value) : *this;
  }
  // The instant in the record time layout, in the machine's local zone.
  Entry& Time(std::string_view key, std::chrono::system_clock::time_point t) {
    return n_ ? DoTime(key, t) : *this;
  }
  Entry& TimingPoint(std::string_view tp) { return n_ ? DoStr("timingpoint", tp) : *this; }
  Entry& Uint(std::string_view key, uint64_t v) { return n_ ? DoUint(key, v) : *this; }
  Entry& Uint16(std::string_view key, uint16_t v) { return n_ ? DoUint(key, v) : *this; }
  Entry& Uint32(std::string_view key, uint32_t v) { return n_ ? DoUint(key, v) : *this; }
  Entry& Uint64(std::string_view key, uint64_t v) { return n_ ? DoUint(key, v) : *this; }
  Entry& Uint8(std::string_view key, uint8_t v) { return n_ ? DoUint(key, v) : *this; }
  Entry& User(std::string_view user) { return n_ ? DoStr("user", user) : *this; }

 private:
  friend struct detail::EntryAccess;
  explicit Entry(std::shared_ptr<detail::Node> n) : n_(std::move(n)) {}

  using Augmenters = std::span<const detail::AugmenterRef>;
  void DoAugment(Augmenters augs);
  Entry& DoBool(std::string_view key, bool v);
  Entry& DoBytes(std::string_view key, std::span<const uint8_t> v);
  Entry& DoCaller();
  Entry& DoCustomers(std::span<const int64_t> ids);
  Entry& DoDuration(std::string_view key, std::chrono::nanoseconds d);
  void DoErr(const errors::Error& err, std::string_view msg, Augmenters augs);
  void DoErrf(const errors::Error& err, std::string_view format, const detail::Filler& fill);
  Entry& DoFields(const errors::FieldMap& fields);
  Entry& DoFloat32(std::string_view key, float v);
  Entry& DoFloat64(std::string_view key, double v);
  Entry& DoCoords(std::string_view key, const Coords& c);
  Entry& DoIPAddr(std::string_view key, std::span<const uint8_t> ip);
  Entry& DoInt(std::string_view key, int64_t v);
  Entry& DoUint(std::string_view key, uint64_t v);
  void DoMsg(std::string_view msg, Augmenters augs);
  void DoMsgf(std::string_view format, const detail::Filler& fill);
  Entry DoPrefix(std::string_view prefix);
  Entry& DoReqCtx(const RequestContext& ctx);
  Entry& DoStack();
  Entry& DoStr(std::string_view key, std::string_view value);
  Entry& DoTime(std::string_view key, std::chrono::system_clock::time_point t);

  std::shared_ptr<detail::Node> n_;  // the record(s) in progress; null for the empty entry
};

template <class A>
Entry detail::CallAugmenter(const void* obj, const Entry& e) {
  return static_cast<const A*>(obj)->AugmentLog(e);
}

// An augmenter that calls a function with the entry and gives its result.
struct Augment {
  std::function<Entry(Entry)> fn;  // the function applied to the entry
  explicit Augment(std::function<Entry(Entry)> f) : fn(std::move(f)) {}
  Entry AugmentLog(Entry e) const { return fn(std::move(e)); }
};

// An augmenter that adds a map of fields (one member per key, in key order)
// and gives back the entry it was given.
struct Fields {
  errors::FieldMap map;  // the fields added
  Fields(errors::FieldMap m) : map(std::move(m)) {}
  Fields(std::initializer_list<errors::FieldMap::value_type> init) : map(init) {}
  Entry AugmentLog(Entry e) const {
    e.Fields(map);
    return e;
  }
};

// An augmenter that adds one text field.
Augment String(std::string key, std::string value);

}  // namespace omnix::log
