// The package's own error kinds and the captured stack behind them. Only this
// package makes them; other code meets them as errors::Error and reads them
// through errors::No, errors::GetFields, errors::Stack and Tracer. Included by
// the package itself and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::errors {

// Blanks before each line of a stack text.
inline constexpr int indent = 4;
// Column width of the function name in a stack text; longer names get one blank.
inline constexpr int funcWidth = 25;
// Frames a capture leaves out, counted from the capture primitive itself: the
// primitive, callers, and the package-internal function that called callers.
inline constexpr int skipCallers = 3;
// Return addresses kept per stack: enough to reach the request handler or
// task that failed, small enough to capture into a fixed array.
inline constexpr int maxFrames = 32;

// The short form of a qualified C++ function name, as stack texts show it.
std::string funcname(std::string_view name);

// The return addresses of one capture, innermost call first.
class stack {
 public:
  // Captures the calling stack so that its first frame is the caller of the
  // function that called callers (the package function through which an
  // error is made or adopted).
  [[gnu::noinline]] static stack callers();

  // One line per frame from position `skip` on (see Stack in errors.h).
  std::string Stack(int skip) const;
  // The frames as a StackTrace (a copy).
  errors::StackTrace StackTrace() const;
  // "+v": a line feed and the frame's "+v" form per frame; nothing otherwise.
  std::string Format(char verb, std::string_view flags, int width) const;

  int size() const { return n_; }

 private:
  std::array<uintptr_t, maxFrames> pcs_{};  // return addresses, pcs_[0] innermost
  int n_ = 0;                               // how many of pcs_ are recorded
};

// The interface of the package's own kinds. Its constructor is private, so
// only the five kinds below can implement it.
class Err : public Tracer {
 public:
  // The merged fields of the chain from here inwards, or none.
  virtual std::shared_ptr<FieldsMap> getFields() const = 0;
  // The error number of the outermost ErrNo from here inwards, else 0.
  virtual int64_t getNo() const = 0;

 private:
  Err() = default;
  friend class baseErr;
  friend class stackErr;
  friend class msgErr;
  friend class numberErr;
  friend class fieldsErr;
};

// An error made here: a message and the stack where it was made.
class baseErr final : public Err {
 public:
  baseErr(stack s, std::string msg) : stack_(s), msg_(std::move(msg)) {}
  std::string Error() const override { return msg_; }
  std::string Stack(int skip) const override { return stack_.Stack(skip); }
  std::shared_ptr<FieldsMap> getFields() const override { return nullptr; }
  int64_t getNo() const override { return 0; }
  // The message.
  std::string String() const { return msg_; }
  // The message, whatever form is asked for: an error never prints its stack.
  std::string Format(char, std::string_view, int) const { return msg_; }
  errors::StackTrace StackTrace() const { return stack_.StackTrace(); }

 private:
  stack stack_;      // where the error was made
  std::string msg_;  // the innermost message
};

// A foreign error adopted with the stack where it entered the package.
class stackErr final : public Err {
 public:
  stackErr(errors::Error cause, stack s) : cause_(std::move(cause)), stack_(s) {}
  std::string Error() const override { return cause_->Error(); }
  errors::Error Unwrap() const override { return cause_; }
  std::string Stack(int skip) const override { return stack_.Stack(skip); }
  std::shared_ptr<FieldsMap> getFields() const override { return nullptr; }
  int64_t getNo() const override { return 0; }

 private:
  errors::Error cause_;  // the foreign error, never empty
  stack stack_;          // where it was adopted
};

// Adds an outer message: "msg: cause".
class msgErr final : public Err {
 public:
  msgErr(std::shared_ptr<const Err> cause, std::string msg)
      : cause_(std::move(cause)), msg_(std::move(msg)) {}
  std::string Error() const override;
  errors::Error Unwrap() const override { return cause_; }
  std::string Stack(int skip) const override { return cause_->Stack(skip); }
  std::shared_ptr<FieldsMap> getFields() const override { return cause_->getFields(); }
  int64_t getNo() const override { return cause_->getNo(); }

 private:
  std::shared_ptr<const Err> cause_;  // never empty
  std::string msg_;                   // the added message
};

// Sets the error number of everything inside it.
class numberErr final : public Err {
 public:
  numberErr(std::shared_ptr<const Err> cause, int64_t no) : cause_(std::move(cause)), errNo_(no) {}
  std::string Error() const override { return cause_->Error(); }
  errors::Error Unwrap() const override { return cause_; }
  std::string Stack(int skip) const override { return cause_->Stack(skip); }
  std::shared_ptr<FieldsMap> getFields() const override { return cause_->getFields(); }
  int64_t getNo() const override { return errNo_; }

 private:
  std::shared_ptr<const Err> cause_;  // never empty
  int64_t errNo_;                     // negative: job result code; positive: HTTP status
};

// Adds key/value fields; outer wrappers win on equal keys.
class fieldsErr final : public Err {
 public:
  fieldsErr(std::shared_ptr<const Err> cause, std::shared_ptr<const FieldsMap> fields)
      : cause_(std::move(cause)), fields_(std::move(fields)) {}
  std::string Error() const override { return cause_->Error(); }
  errors::Error Unwrap() const override { return cause_; }
  std::string Stack(int skip) const override { return cause_->Stack(skip); }
  std::shared_ptr<FieldsMap> getFields() const override;
  int64_t getNo() const override { return cause_->getNo(); }

 private:
  std::shared_ptr<const Err> cause_;         // never empty
  std::shared_ptr<const FieldsMap> fields_;  // shared with the Fields augmenter, never changed
};

}  // namespace omnix::errors
