// A pseudo-terminal as a stand-in serial device, for tests: the slave's path
// is opened as the port, the test plays the device on the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace omnix::serial::testing {

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      char buf[128];
      if (ptsname_r(master_, buf, sizeof buf) == 0) path_ = buf;
    }
    // Keeps the slave side alive (and its settings) while no port has it open.
    if (!path_.empty()) keep_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    CloseMaster();
    if (keep_ >= 0) ::close(keep_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The device path to open as the port.
  const std::string& Path() const { return path_; }
  int Master() const { return master_; }
  // The device side vanishes: the port's side hangs up.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Writes to the port's receiving side.
  bool Send(std::string_view bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What the port wrote, waiting up to `wait` for the first byte and taking
  // everything that follows within 50 ms.
  std::string Receive(std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) const {
    std::string out;
    int timeout = static_cast<int>(wait.count());
    for (;;) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, timeout) <= 0 || !(p.revents & POLLIN)) break;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      timeout = 50;
    }
    return out;
  }

 private:
  int master_ = -1;   // the device's side
  int keep_ = -1;     // a second opening of the slave that holds it
  std::string path_;  // the slave's path
};

}  // namespace omnix::serial::testing
