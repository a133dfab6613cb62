// Serial ports of the machine: listing them and opening one with a line mode.
//
//   auto [names, err] = serial::GetPortsList();          // {"/dev/ttyACM0", "/dev/ttyUSB0"}
//   auto [port, err2] = serial::Open("/dev/ttyUSB0", serial::Mode{.BaudRate = 19200});
//   auto [n, err3] = port->Read(buf);                    // blocks until a byte comes
//
// Ports are named by their device paths. An open port is held exclusively (an
// exclusive flock beside TIOCEXCL), so a second Open, from this process or
// another, answers PortBusy. Reads wait in steps of one second; after a step
// without data the device is checked, and a device that vanished (a USB
// adapter pulled out) closes the port and ends the read with the system's
// error. Close from another thread wakes a waiting read, which then answers
// PortClosed. One thread may read while another writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "serial/modem_lines.h"
#include "serial/port_error.h"

namespace omnix::serial {

enum Parity : int {
  NoParity = 0,
  OddParity = 1,
  EvenParity = 2,
  MarkParity = 3,
  SpaceParity = 4,
};

enum StopBits : int {
  OneStopBit = 0,
  // Linux has no 1.5 stop bits: asking for them answers InvalidStopBits.
  OnePointFiveStopBits = 1,
  TwoStopBits = 2,
};

// The line settings of a port.
struct Mode {
  int BaudRate = 0;           // speed in bit/s; 0 means 9600
  int DataBits = 0;           // data bits per character (5 to 8); 0 means 8
  int Parity = NoParity;      // a Parity; another value counts as NoParity
  int StopBits = OneStopBit;  // a StopBits; another value counts as OneStopBit
  bool DisableDTR = false;    // keep DTR off when the port is opened
};

struct ModemStatusBits {
  bool CTS = false;  // clear to send
  bool DSR = false;  // data set ready
  bool RI = false;   // ring indicator
  bool DCD = false;  // data carrier detect
};

// An open port.
class Port {
 public:
  virtual ~Port() = default;
  // Applies speed, data bits, parity and stop bits. A value no table knows
  // answers its PortError and leaves the port as it was; a device that refuses
  // the settings closes the port and answers InvalidSerialPort.
  virtual errors::Error SetMode(const Mode& mode) = 0;
  // Waits until at least one byte came and gives what is there (up to the
  // buffer's size); never 0 bytes without an error.
  virtual errors::Result<size_t> Read(std::span<uint8_t> buf) = 0;
  // As Read, but gives up after `wait` with 0 bytes and no error; the read
  // then is over, nothing of it stays pending.
  virtual errors::Result<size_t> ReadTimeout(std::span<uint8_t> buf,
                                             std::chrono::milliseconds wait) = 0;
  // Writes every byte, waiting for room; the count written and the failure.
  virtual errors::Result<size_t> Write(std::span<const uint8_t> data) = 0;
  // Discards received and unread bytes; pending reads end with an error.
  virtual errors::Error ResetInputBuffer() = 0;
  // Discards unsent bytes; pending writes end with an error.
  virtual errors::Error ResetOutputBuffer() = 0;
  virtual errors::Error SetDTR(bool on) = 0;
  virtual errors::Error SetRTS(bool on) = 0;
  virtual errors::Result<ModemStatusBits> GetModemStatusBits() = 0;
  // Closes the port; closing a closed port does nothing.
  virtual errors::Error Close() = 0;
  // The device path the port was opened with.
  virtual const std::string& Name() const = 0;
};

// The machine's serial ports as device paths, in name order: the entries of
// the tty class folder that stand for a device bound to a driver. No ports (or
// no such folder) is an empty list; an unreadable folder ErrorEnumeratingPorts.
errors::Result<std::vector<std::string>> GetPortsList(std::string_view classDir = "/sys/class/tty");

// Opens the device path with the mode. `lines` switches the modem lines; none
// means the device's own.
errors::Result<std::shared_ptr<Port>> Open(std::string_view name, const Mode& mode,
                                           std::shared_ptr<ModemLines> lines = nullptr);

}  // namespace omnix::serial

namespace omnix::serial {

// The control flags (termios c_cflag) that `mode` makes of `cflag`: speed code
// (BOTHER for a speed without one), character size, stop bits and parity
// (mark and space through CMSPAR); the PortError of a value no table knows.
errors::Result<uint32_t> LineCflag(uint32_t cflag, const Mode& mode);

}  // namespace omnix::serial
