// Error values of both server programs.
//
// An error is an immutable object shared by reference; `Error` is a nullable
// pointer to it and an empty pointer means success. Errors made here carry the
// stack of the place where they were made; wrappers (augmenters) add an outer
// message, an error number or key/value fields without losing that stack.
// An error of any other origin (a "foreign" error: any ErrorObject that is not
// one of this package's own kinds) is adopted by wrapping it with a new stack.
//
// A call that yields a value and can fail returns Result<T>, used with
// structured bindings:
//
//   auto [d, err] = Decimal::FromString(s);
//   if (err) return errors::Wrap(err, errors::Msg("bad amount"));
//
// Exceptions never cross a library border, except a panic.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/helpers/format/format.h"

namespace omnix::errors {

class ErrorObject;

// A nullable reference to an immutable error; empty means success.
using Error = std::shared_ptr<const ErrorObject>;

// The result of a call that yields a value and can fail.
template <class T>
struct Result {
  T value{};  // meaningful only where the callee says so when err is set
  Error err;  // empty on success
};

// Base of every error. Foreign errors derive from it directly; the package's
// own kinds additionally implement Err.
class ErrorObject : public std::enable_shared_from_this<ErrorObject> {
 public:
  virtual ~ErrorObject() = default;
  // The error's text.
  virtual std::string Error() const = 0;
  // The wrapped error, or empty.
  virtual errors::Error Unwrap() const { return nullptr; }
  // An error's own identity test, consulted by errors::Is besides identity.
  virtual bool Is(const errors::Error& /*target*/) const { return false; }
};

// An error that can also give the stack trace of the place where it was made.
// The log's stack field accepts every Tracer.
class Tracer : public ErrorObject {
 public:
  // The stack trace text, leaving out the first `skip` frames.
  virtual std::string Stack(int skip) const = 0;
};

// A foreign error that is nothing but a text (the kind a library returns).
errors::Error Foreign(std::string text);

// ---- Stack traces ---------------------------------------------------------

// One return address of a captured stack. Its source position is looked up at
// the address minus one, the calling instruction, and only when a text is made.
class Frame {
 public:
  explicit Frame(uintptr_t pc = 0) : pc_(pc) {}
  uintptr_t pc() const { return pc_; }
  // The text forms: 's' file base name, 'd' line, 'n' short function name,
  // 'f' source path, 'v' "file:line"; flags "+" gives the long forms.
  std::string Format(char verb, std::string_view flags, int width) const;
  bool operator==(const Frame&) const = default;

 private:
  uintptr_t pc_;  // return address into the calling function
};

// Frames in capture order, innermost call first.
struct StackTrace {
  std::vector<Frame> frames;  // innermost call first
  // 's' "[a b]" of the frames' 's' forms, 'v' the same of 'v' forms, "+v" one
  // line feed and '+v' form per frame, "#v" a C++ initializer rendering.
  std::string Format(char verb, std::string_view flags, int width) const;
};

// One value of a field: texts, numbers, flags, instants, lists and nested maps.
// Values of other types enter as a Custom rendering of themselves.
struct FieldValue;
using FieldList = std::vector<FieldValue>;
using FieldMap = std::map<std::string, FieldValue, std::less<>>;

// A value of a type that this package does not know; it renders itself.
class CustomValue {
 public:
  virtual ~CustomValue() = default;
  // The value as a JSON text (for JSON log records).
  virtual std::string MarshalJSON() const = 0;
  // The value as plain text (for console records and %v).
  virtual std::string String() const = 0;
};

struct FieldValue {
  using Time = std::chrono::system_clock::time_point;
  using Storage = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Time,
                               FieldList, FieldMap, std::shared_ptr<const CustomValue>>;
  Storage v;

  FieldValue() = default;
  FieldValue(std::nullptr_t) {}
  FieldValue(bool b) : v(b) {}
  FieldValue(int i) : v(int64_t{i}) {}
  FieldValue(long i) : v(int64_t{i}) {}
  FieldValue(long long i) : v(int64_t{i}) {}
  FieldValue(unsigned i) : v(uint64_t{i}) {}
  FieldValue(unsigned long i) : v(uint64_t{i}) {}
  FieldValue(unsigned long long i) : v(uint64_t{i}) {}
  FieldValue(double d) : v(d) {}
  FieldValue(const char* s) : v(std::string(s)) {}
  FieldValue(std::string s) : v(std::move(s)) {}
  FieldValue(std::string_view s) : v(std::string(s)) {}
  FieldValue(Time t) : v(t) {}
  FieldValue(FieldList l) : v(std::move(l)) {}
  FieldValue(FieldMap m) : v(std::move(m)) {}
  FieldValue(std::shared_ptr<const CustomValue> c) : v(std::move(c)) {}

  bool operator==(const FieldValue& o) const;
};

// The field map of an error or log entry; shared, never changed once made.
using FieldsMap = FieldMap;

// ---- Augmenters -----------------------------------------------------------

// Adds a message.
struct Msg {
  std::string text;
  explicit Msg(std::string t) : text(std::move(t)) {}
  errors::Error AugmentErr(const errors::Error& err) const;
};

// Sets the error number (negative: job result code; positive: HTTP status).
struct ErrNo {
  int64_t no;
  explicit ErrNo(int64_t n) : no(n) {}
  errors::Error AugmentErr(const errors::Error& err) const;
};

// Adds key/value fields; the map is held by reference, not copied.
struct Fields {
  std::shared_ptr<const FieldsMap> map;
  Fields(FieldsMap m) : map(std::make_shared<const FieldsMap>(std::move(m))) {}
  Fields(std::initializer_list<FieldsMap::value_type> init)
      : map(std::make_shared<const FieldsMap>(init)) {}
  explicit Fields(std::shared_ptr<const FieldsMap> m) : map(std::move(m)) {}
  errors::Error AugmentErr(const errors::Error& err) const;
};

// Calls a function with the error (also when it is empty).
struct Augment {
  std::function<errors::Error(const errors::Error&)> fn;
  explicit Augment(std::function<errors::Error(const errors::Error&)> f) : fn(std::move(f)) {}
  errors::Error AugmentErr(const errors::Error& err) const { return fn(err); }
};

// Anything that offers AugmentErr.
template <class A>
concept Augmenter = requires(const A& a, const errors::Error& e) {
  { a.AugmentErr(e) } -> std::convertible_to<errors::Error>;
};

// ---- Making and wrapping errors -------------------------------------------

namespace detail {
// Keeps the calling package function's frame on the stack: without it the
// compiler may turn a final call into a jump and the function would vanish
// from the stack its error records.
inline void KeepFrame() { asm volatile("" ::: "memory"); }
// Makes a baseErr with a stack captured so that its first frame is the caller
// of this function (the package function through which the error is made).
errors::Error NewBase(std::string msg);
// Adopts an error: own kinds unchanged, foreign ones wrapped with a new stack.
errors::Error Adopt(const errors::Error& err);
}  // namespace detail

// A new error with the message and a new stack, then each augmenter in order.
template <Augmenter... As>
[[gnu::noinline]] errors::Error New(std::string msg, const As&... augs) {
  errors::Error e = detail::NewBase(std::move(msg));
  ((e = augs.AugmentErr(e)), ...);
  detail::KeepFrame();
  return e;
}

// A new error whose message is the printf-style format filled with the args.
template <class... Args>
[[gnu::noinline]] errors::Error Errorf(std::string_view format, const Args&... args) {
  errors::Error e = detail::NewBase(helpers::Sprintf(format, args...));
  detail::KeepFrame();
  return e;
}

// Empty for empty; else the adopted error with each augmenter applied in order.
template <Augmenter... As>
[[gnu::noinline]] errors::Error Wrap(const errors::Error& err, const As&... augs) {
  if (!err) return nullptr;
  errors::Error e = detail::Adopt(err);
  ((e = augs.AugmentErr(e)), ...);
  detail::KeepFrame();
  return e;
}

// Wrap with one Msg: empty for empty.
errors::Error WithMsg(const errors::Error& err, std::string msg);
// Wrap with one ErrNo: empty for empty.
errors::Error WithErrNo(const errors::Error& err, int64_t no);

// An augmenter that adds a message; the arguments are kept (copied) now and
// the text is formatted each time the augmenter is applied.
template <class... Args>
Augment Msgf(std::string format, Args... args) {
  return Augment([format = std::move(format),
                  ... args = std::move(args)](const errors::Error& err) -> errors::Error {
    if (!err) return nullptr;
    return Msg(helpers::Sprintf(format, args...)).AugmentErr(err);
  });
}

// Wrap with one Msgf: empty for empty.
template <class... Args>
[[gnu::noinline]] errors::Error WithMsgf(const errors::Error& err, std::string_view format,
                                         const Args&... args) {
  if (!err) return nullptr;
  errors::Error e = Msg(helpers::Sprintf(format, args...)).AugmentErr(detail::Adopt(err));
  detail::KeepFrame();
  return e;
}

// ---- Reading errors -------------------------------------------------------

// True when the target is found in the error's chain.
bool Is(const errors::Error& err, const errors::Error& target);
// The error number: that of the outermost ErrNo, 0 for empty and foreign errors.
int64_t No(const errors::Error& err);
// The merged fields (outer wrappers win), or empty when there are none.
// A new map on every call: the caller may change it.
std::shared_ptr<FieldsMap> GetFields(const errors::Error& err);
// The stack trace text with `skip` frames left out; empty for a foreign error.
std::string Stack(const errors::Error& err, int skip);
// The error's text; empty for empty.
std::string Text(const errors::Error& err);

}  // namespace omnix::errors
