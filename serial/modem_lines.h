// The modem control lines of an open port, behind a seam: a pseudo-terminal
// (the device of the tests) carries no modem lines, so tests give the port a
// RecordingModemLines that remembers what was switched.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::serial {

class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // Switches the lines of `mask` (TIOCM_DTR, TIOCM_RTS) of the device `fd` on or off.
  virtual errors::Error Set(int fd, int mask, bool on) = 0;
  // The device's modem status word (TIOCM_* bits).
  virtual errors::Result<int> Get(int fd) = 0;
};

// The device's own lines through TIOCMBIS, TIOCMBIC and TIOCMGET.
std::shared_ptr<ModemLines> DeviceModemLines();

// A stand-in that keeps the line states and a journal of every switch
// ("DTR on", "RTS off", ...); its status word is whatever the test sets.
class RecordingModemLines final : public ModemLines {
 public:
  errors::Error Set(int fd, int mask, bool on) override;
  errors::Result<int> Get(int fd) override;

  // Whether the lines are on now.
  bool DTR() const;
  bool RTS() const;
  // Every switch so far, in order.
  std::vector<std::string> Journal() const;
  // The status word Get reports (TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CD bits).
  void SetStatus(int bits);
  // Makes every later Set and Get fail with the error (none: succeed again).
  void SetFailure(errors::Error err);

 private:
  mutable std::mutex mu_;             // guards the fields below
  int lines_ = 0;                     // TIOCM_DTR and TIOCM_RTS bits that are on
  int status_ = 0;                    // the status word Get reports
  std::vector<std::string> journal_;  // one entry per switch
  errors::Error failure_;             // the error of every call while set
};

}  // namespace omnix::serial
