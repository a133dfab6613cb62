// The port on Linux: termios2 for any speed, poll for reads and writes that
// can be woken, an eventfd per waiting call for the wake-up.
//
// <termios.h> cannot stand beside <asm/termbits.h> (termios2, BOTHER), so
// this file speaks to the line discipline through ioctl alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "lib/helpers/syserr.h"
#include "serial/serial.h"

namespace omnix::serial {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A read waits this long for data before it checks that the device is still
// there; a USB adapter that was pulled out gives no other sign on some drivers.
constexpr milliseconds kReadStep{1000};

// A wait without end for ReadTimeout's callers that want none.
constexpr milliseconds kForever = milliseconds::max();

// The speeds with a code of their own: drivers that know nothing of BOTHER
// still take these, and tcgetattr reads them back as the usual codes.
struct speedCode {
  int speed;      // bit/s
  tcflag_t code;  // the Bxxx flag
};
constexpr speedCode kSpeedCodes[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},         {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

}  // namespace

errors::Result<uint32_t> LineCflag(uint32_t cflag, const Mode& mode) {
  const int speed = mode.BaudRate == 0 ? 9600 : mode.BaudRate;
  if (speed < 0) return {cflag, NewPortError(InvalidSpeed)};
  const int dataBits = mode.DataBits == 0 ? 8 : mode.DataBits;
  tcflag_t size = 0;
  switch (dataBits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return {cflag, NewPortError(InvalidDataBits)};
  }
  if (mode.StopBits == OnePointFiveStopBits) return {cflag, NewPortError(InvalidStopBits)};

  cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tcflag_t code = BOTHER;
  for (const auto& sc : kSpeedCodes) {
    if (sc.speed == speed) code = sc.code;
  }
  cflag |= code | (code << IBSHIFT);
  cflag &= ~CSIZE;
  cflag |= size;
  if (mode.StopBits == TwoStopBits) {
    cflag |= CSTOPB;
  } else {
    cflag &= ~CSTOPB;
  }
  cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (mode.Parity) {
    case OddParity:
      cflag |= PARENB | PARODD;
      break;
    case EvenParity:
      cflag |= PARENB;
      break;
    case MarkParity:
      cflag |= PARENB | CMSPAR | PARODD;
      break;
    case SpaceParity:
      cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  return {cflag, nullptr};
}

namespace {

// Fills the line settings of `t` from the mode; a PortError for values that
// no table knows (1.5 stop bits among them, which Linux lacks).
errors::Error applyMode(struct termios2& t, const Mode& mode) {
  auto [cflag, err] = LineCflag(t.c_cflag, mode);
  if (err) return err;
  const int speed = mode.BaudRate == 0 ? 9600 : mode.BaudRate;
  t.c_cflag = cflag;
  t.c_ispeed = static_cast<speed_t>(speed);
  t.c_ospeed = static_cast<speed_t>(speed);
  return nullptr;
}

// Raw bytes both ways, no flow control, reads that return at once (poll does
// the waiting), the modem's carrier ignored.
void makeRaw(struct termios2& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                 INPCK | IGNPAR);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~CRTSCTS;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

class linuxPort final : public Port {
 public:
  linuxPort(std::string name, int fd, std::shared_ptr<ModemLines> lines)
      : name_(std::move(name)), lines_(std::move(lines)), fd_(fd) {}
  ~linuxPort() override { Close(); }

  const std::string& Name() const override { return name_; }

  errors::Error SetMode(const Mode& mode) override { return configure(mode, false); }

  // Open's configuration: the mode plus raw line discipline.
  errors::Error configure(const Mode& mode, bool raw) {
    std::unique_lock lock(mu_);
    if (fd_ < 0 || closing_) return NewPortError(InvalidSerialPort);
    struct termios2 t {};
    if (ioctl(fd_, TCGETS2, &t) != 0) return failConfigure(lock);
    if (auto err = applyMode(t, mode)) return err;
    if (raw) makeRaw(t);
    if (ioctl(fd_, TCSETS2, &t) != 0) return failConfigure(lock);
    return nullptr;
  }

  errors::Result<size_t> Read(std::span<uint8_t> buf) override { return readFor(buf, kForever); }

  errors::Result<size_t> ReadTimeout(std::span<uint8_t> buf, milliseconds wait) override {
    return readFor(buf, wait);
  }

  errors::Result<size_t> Write(std::span<const uint8_t> data) override {
    try {
      return write(data);
    } catch (const std::exception& e) {
      return {0, errors::Errorf("panic recovered: %v", e.what())};
    } catch (...) {
      return {0, errors::Errorf("panic recovered: %v", "unknown exception")};
    }
  }

  errors::Error ResetInputBuffer() override { return flush(TCIFLUSH, true); }
  errors::Error ResetOutputBuffer() override { return flush(TCOFLUSH, false); }

  errors::Error SetDTR(bool on) override { return setLine(TIOCM_DTR, on); }
  errors::Error SetRTS(bool on) override { return setLine(TIOCM_RTS, on); }

  errors::Result<ModemStatusBits> GetModemStatusBits() override {
    std::lock_guard lock(mu_);
    if (fd_ < 0 || closing_) return {{}, NewPortError(PortBusy)};
    auto [bits, err] = lines_->Get(fd_);
    if (err) return {{}, NewPortError(PortBusy)};
    ModemStatusBits s;
    s.CTS = (bits & TIOCM_CTS) != 0;
    s.DSR = (bits & TIOCM_DSR) != 0;
    s.RI = (bits & TIOCM_RNG) != 0;
    s.DCD = (bits & TIOCM_CD) != 0;
    return {s, nullptr};
  }

  errors::Error Close() override {
    std::unique_lock lock(mu_);
    if (fd_ < 0) return nullptr;
    if (closing_) {
      // Another thread is closing: this call finds the port closed once it is.
      idle_.wait(lock, [&] { return fd_ < 0; });
      return nullptr;
    }
    closing_ = true;
    for (waiter* w : waiters_) wake(*w);
    idle_.wait(lock, [&] { return inflight_ == 0; });
    const int fd = fd_;
    fd_ = -1;
    for (int efd : spare_) ::close(efd);
    spare_.clear();
    idle_.notify_all();
    lock.unlock();
    if (::close(fd) != 0) return helpers::NewSysError("close", name_, errno);
    return nullptr;
  }

 private:
  // One call waiting in poll; Close and the resets wake it through efd.
  struct waiter {
    int efd = -1;          // the eventfd it polls beside the device
    bool read = true;      // a read (else a write)
    bool aborted = false;  // a reset ended it
  };

  // Starts a read or write: registers a waiter, or PortClosed when the port is
  // closed or closing. The device stays open until endOp.
  errors::Error beginOp(waiter& w) {
    std::lock_guard lock(mu_);
    if (fd_ < 0 || closing_) return NewPortError(PortClosed);
    if (!spare_.empty()) {
      w.efd = spare_.back();
      spare_.pop_back();
    } else {
      w.efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (w.efd < 0) return helpers::NewSysError("eventfd", name_, errno);
    }
    ++inflight_;
    waiters_.push_back(&w);
    return nullptr;
  }

  void endOp(waiter& w) {
    std::lock_guard lock(mu_);
    eventfd_t drained;
    eventfd_read(w.efd, &drained);
    spare_.push_back(w.efd);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &w));
    if (--inflight_ == 0) idle_.notify_all();
  }

  static void wake(waiter& w) { eventfd_write(w.efd, 1); }

  // Why a waiter was woken: PortClosed, the reset's ECANCELED, or none (a
  // stale wake-up).
  errors::Error wakeReason(const waiter& w, const char* op) {
    std::lock_guard lock(mu_);
    if (closing_) return NewPortError(PortClosed);
    if (w.aborted) return helpers::NewSysError(op, name_, ECANCELED);
    return nullptr;
  }

  errors::Error failConfigure(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    Close();
    return NewPortError(InvalidSerialPort);
  }

  // The fd is valid while an operation is in flight (Close waits for it).
  int fd() {
    std::lock_guard lock(mu_);
    return fd_;
  }

  errors::Result<size_t> readFor(std::span<uint8_t> buf, milliseconds wait) {
    waiter w;
    if (auto err = beginOp(w)) return {0, err};
    const int fd = this->fd();
    const bool forever = wait == kForever;
    const auto deadline = forever ? steady_clock::time_point::max() : steady_clock::now() + wait;
    bool vanished = false;
    errors::Result<size_t> result;
    for (;;) {
      milliseconds step = kReadStep;
      if (!forever) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        step = std::clamp(left, milliseconds(0), kReadStep);
      }
      struct pollfd fds[2] = {{fd, POLLIN, 0}, {w.efd, POLLIN, 0}};
      const int r = poll(fds, 2, static_cast<int>(step.count()));
      if (r < 0) {
        if (errno == EINTR) continue;
        result = {0, helpers::NewSysError("poll", name_, errno)};
        break;
      }
      if (fds[1].revents != 0) {
        if (auto err = wakeReason(w, "read")) {
          result = {0, err};
          break;
        }
        eventfd_t drained;
        eventfd_read(w.efd, &drained);
      }
      bool check = r == 0;
      if (fds[0].revents != 0) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0) {
          result = {static_cast<size_t>(n), nullptr};
          break;
        }
        if (n < 0 && errno != EAGAIN && errno != EIO && errno != ENODEV && errno != EINTR) {
          result = {0, helpers::NewSysError("read", name_, errno)};
          break;
        }
        // End of file or EIO: a hung-up terminal, most likely a vanished device.
        check = n == 0 || errno == EIO || errno == ENODEV;
      }
      if (check) {
        struct termios2 t {};
        if (ioctl(fd, TCGETS2, &t) != 0) {
          const int e = errno;
          result = {0, helpers::NewSysError("read", name_, e)};
          vanished = e == EIO || e == ENODEV;
          break;
        }
        if (r != 0) {
          // A hang-up that the device check does not confirm: wait the step out
          // on the wake-up alone instead of spinning on the hang-up.
          struct pollfd wfd = {w.efd, POLLIN, 0};
          poll(&wfd, 1, static_cast<int>(step.count()));
        }
      }
      if (!forever && steady_clock::now() >= deadline) {
        result = {0, nullptr};
        break;
      }
    }
    endOp(w);
    if (vanished) Close();
    return result;
  }

  errors::Result<size_t> write(std::span<const uint8_t> data) {
    waiter w;
    w.read = false;
    if (auto err = beginOp(w)) return {0, err};
    const int fd = this->fd();
    size_t done = 0;
    errors::Error err;
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        err = helpers::NewSysError("write", name_, errno);
        break;
      }
      struct pollfd fds[2] = {{fd, POLLOUT, 0}, {w.efd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) {
        err = helpers::NewSysError("poll", name_, errno);
        break;
      }
      if (fds[1].revents != 0) {
        if ((err = wakeReason(w, "write"))) break;
        eventfd_t drained;
        eventfd_read(w.efd, &drained);
      }
    }
    endOp(w);
    return {done, err};
  }

  errors::Error flush(int queue, bool reads) {
    std::lock_guard lock(mu_);
    if (fd_ < 0 || closing_) return NewPortError(PortClosed);
    if (ioctl(fd_, TCFLSH, queue) != 0) return helpers::NewSysError("tcflush", name_, errno);
    for (waiter* w : waiters_) {
      if (w->read == reads) {
        w->aborted = true;
        wake(*w);
      }
    }
    return nullptr;
  }

  errors::Error setLine(int mask, bool on) {
    std::lock_guard lock(mu_);
    if (fd_ < 0 || closing_) return NewPortError(PortBusy, NewPortError(PortClosed));
    if (auto err = lines_->Set(fd_, mask, on)) return NewPortError(PortBusy, err);
    return nullptr;
  }

  const std::string name_;                   // the device path
  const std::shared_ptr<ModemLines> lines_;  // switches the modem lines
  std::mutex mu_;                            // guards the fields below
  std::condition_variable idle_;             // signalled when inflight_ drops to 0 or on close
  int fd_;                                   // the open device; -1 once closed
  bool closing_ = false;                     // Close has begun: no new operation starts
  int inflight_ = 0;                         // reads and writes between beginOp and endOp
  std::vector<waiter*> waiters_;             // the calls in flight
  std::vector<int> spare_;                   // eventfds of finished calls, for reuse
};

}  // namespace

errors::Result<std::shared_ptr<Port>> Open(std::string_view name, const Mode& mode,
                                           std::shared_ptr<ModemLines> lines) {
  const std::string path(name);
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {nullptr, helpers::NewSysError("open", path, EINVAL)};
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case EBUSY:
        return {nullptr, NewPortError(PortBusy)};
      case ENOENT:
        return {nullptr, NewPortError(PortNotFound)};
      case EACCES:
        return {nullptr, NewPortError(PermissionDenied)};
      default:
        return {nullptr, helpers::NewSysError("open", path, errno)};
    }
  }
  // TIOCEXCL keeps out other openers except root; the lock keeps out every
  // opener that locks too, root or not.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return {nullptr, NewPortError(PortBusy)};
    return {nullptr, helpers::NewSysError("flock", path, e)};
  }
  if (!lines) lines = DeviceModemLines();
  auto port = std::make_shared<linuxPort>(path, fd, lines);
  if (ioctl(fd, TIOCEXCL) != 0) {
    port->Close();
    return {nullptr, NewPortError(InvalidSerialPort)};
  }
  if (auto err = port->configure(mode, true)) {
    port->Close();
    return {nullptr, err};
  }
  if (port->SetRTS(true) || port->SetDTR(!mode.DisableDTR)) {
    port->Close();
    return {nullptr, NewPortError(InvalidSerialPort)};
  }
  return {port, nullptr};
}

}  // namespace omnix::serial
