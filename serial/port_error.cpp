#include "serial/port_error.h"

namespace omnix::serial {

std::string PortError::EncodedErrorString() const {
  switch (code_) {
    case PortBusy:
      return "Serial port busy";
    case PortNotFound:
      return "Serial port not found";
    case InvalidSerialPort:
      return "Invalid serial port";
    case PermissionDenied:
      return "Permission denied";
    case InvalidSpeed:
      return "Port speed invalid or not supported";
    case InvalidDataBits:
      return "Port data bits invalid or not supported";
    case InvalidParity:
      return "Port parity invalid or not supported";
    case InvalidStopBits:
      return "Port stop bits invalid or not supported";
    case ErrorEnumeratingPorts:
      return "Could not enumerate serial ports";
    case PortClosed:
      return "Port has been closed";
    case FunctionNotImplemented:
      return "Function not implemented";
    default:
      return "Other error";
  }
}

std::string PortError::Error() const {
  std::string text = EncodedErrorString();
  if (cause_) text += ": " + cause_->Error();
  return text;
}

bool PortError::Is(const errors::Error& target) const {
  const auto* other = dynamic_cast<const PortError*>(target.get());
  return other != nullptr && other->code_ == code_;
}

errors::Error NewPortError(int code, errors::Error cause) {
  return std::make_shared<const PortError>(code, std::move(cause));
}

int PortErrorCodeOf(const errors::Error& err) {
  for (errors::Error link = err; link; link = link->Unwrap()) {
    if (const auto* pe = dynamic_cast<const PortError*>(link.get())) return pe->Code();
  }
  return -1;
}

}  // namespace omnix::serial
