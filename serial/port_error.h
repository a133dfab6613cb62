// The errors of the serial package: a code from a fixed table and an optional
// cause. Callers test the kind with PortErrorCodeOf or errors::Is against a
// PortError of the same code (the cause is not compared).
#pragma once

#include <string>

#include "lib/log/errors/errors.h"

namespace omnix::serial {

enum PortErrorCode : int {
  PortBusy = 0,
  PortNotFound = 1,
  InvalidSerialPort = 2,
  PermissionDenied = 3,
  InvalidSpeed = 4,
  InvalidDataBits = 5,
  InvalidParity = 6,
  InvalidStopBits = 7,
  ErrorEnumeratingPorts = 8,
  PortClosed = 9,
  FunctionNotImplemented = 10,
};

class PortError final : public errors::ErrorObject {
 public:
  explicit PortError(int code, errors::Error cause = nullptr)
      : code_(code), cause_(std::move(cause)) {}

  // The code's text, then ": " and the cause's text when there is a cause.
  std::string Error() const override;
  // The code's text alone.
  std::string EncodedErrorString() const;
  int Code() const { return code_; }
  errors::Error Unwrap() const override { return cause_; }
  // True for a PortError target of the same code.
  bool Is(const errors::Error& target) const override;

 private:
  int code_;             // one of PortErrorCode, or any other number ("Other error")
  errors::Error cause_;  // the failure behind it; may be empty
};

// A new PortError as an error value.
errors::Error NewPortError(int code, errors::Error cause = nullptr);

// The code of the first PortError in the error's chain, or -1 when there is none.
int PortErrorCodeOf(const errors::Error& err);

}  // namespace omnix::serial
