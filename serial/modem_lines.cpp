#include "serial/modem_lines.h"

#include <sys/ioctl.h>

#include <cerrno>

#include "lib/helpers/syserr.h"

namespace omnix::serial {

namespace {

class deviceModemLines final : public ModemLines {
 public:
  errors::Error Set(int fd, int mask, bool on) override {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &mask) != 0) {
      return helpers::NewSysError(on ? "TIOCMBIS" : "TIOCMBIC", "", errno);
    }
    return nullptr;
  }
  errors::Result<int> Get(int fd) override {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return {0, helpers::NewSysError("TIOCMGET", "", errno)};
    return {bits, nullptr};
  }
};

}  // namespace

std::shared_ptr<ModemLines> DeviceModemLines() { return std::make_shared<deviceModemLines>(); }

errors::Error RecordingModemLines::Set(int /*fd*/, int mask, bool on) {
  std::lock_guard lock(mu_);
  if (failure_) return failure_;
  if (on) {
    lines_ |= mask;
  } else {
    lines_ &= ~mask;
  }
  const char* state = on ? " on" : " off";
  if (mask & TIOCM_DTR) journal_.push_back(std::string("DTR") + state);
  if (mask & TIOCM_RTS) journal_.push_back(std::string("RTS") + state);
  return nullptr;
}

errors::Result<int> RecordingModemLines::Get(int /*fd*/) {
  std::lock_guard lock(mu_);
  if (failure_) return {0, failure_};
  return {status_ | lines_, nullptr};
}

bool RecordingModemLines::DTR() const {
  std::lock_guard lock(mu_);
  return (lines_ & TIOCM_DTR) != 0;
}

bool RecordingModemLines::RTS() const {
  std::lock_guard lock(mu_);
  return (lines_ & TIOCM_RTS) != 0;
}

std::vector<std::string> RecordingModemLines::Journal() const {
  std::lock_guard lock(mu_);
  return journal_;
}

void RecordingModemLines::SetStatus(int bits) {
  std::lock_guard lock(mu_);
  status_ = bits;
}

void RecordingModemLines::SetFailure(errors::Error err) {
  std::lock_guard lock(mu_);
  failure_ = std::move(err);
}

}  // namespace omnix::serial
