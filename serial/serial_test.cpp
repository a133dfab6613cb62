#include "serial/serial.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "serial/pty_testing.h"

namespace omnix::serial {
namespace {

using namespace std::chrono_literals;
using testing::Pty;

struct opened {
  Pty pty;
  std::shared_ptr<RecordingModemLines> lines = std::make_shared<RecordingModemLines>();
  std::shared_ptr<Port> port;
  explicit opened(const Mode& mode = {}) {
    auto [p, err] = Open(pty.Path(), mode, lines);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    port = p;
  }
};

TEST(OpenTest, ZeroModeIs9600EightNoneOneWithDtrAndRtsOn) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  struct termios t {};
  ASSERT_EQ(tcgetattr(o.pty.Master(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, CS8);
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_TRUE(o.lines->DTR());
  EXPECT_TRUE(o.lines->RTS());
}

TEST(OpenTest, ModesAreAppliedOrRefused) {
  struct row {
    Mode mode;
    int wantErr;          // PortErrorCode, -1 for none
    speed_t speed;        // Bxxx read back
    tcflag_t cflagBits;   // bits that must be set
    tcflag_t cflagClear;  // bits that must be clear
  };
  const row rows[] = {
      {{19200, 7, EvenParity, TwoStopBits}, -1, B19200, CS7 | PARENB | CSTOPB, PARODD | CMSPAR},
      {{115200, 8, OddParity, OneStopBit}, -1, B115200, CS8 | PARENB | PARODD, CSTOPB | CMSPAR},
      {{9600, 8, MarkParity, 0}, -1, B9600, CS8 | PARENB | PARODD | CMSPAR, CSTOPB},
      {{9600, 5, SpaceParity, 0}, -1, B9600, PARENB | CMSPAR, PARODD | CSIZE},  // CS5 is 0
      {{9600, 8, 9, 9}, -1, B9600, CS8, PARENB | CSTOPB},  // outside the tables: as 0
      {{12345, 6, 0, 0}, -1, 0010000, CS6, PARENB},        // any speed: BOTHER
      {{9600, 8, 0, OnePointFiveStopBits}, InvalidStopBits, 0, 0, 0},
      {{9600, 9, 0, 0}, InvalidDataBits, 0, 0, 0},
      {{-1, 8, 0, 0}, InvalidSpeed, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode.BaudRate);
    // A pseudo-terminal keeps only the speed (it forces CS8 and no parity),
    // so the flags are checked as the port computes them.
    auto [cflag, ferr] = LineCflag(CS5 | PARENB | CSTOPB | CMSPAR | CREAD, r.mode);
    EXPECT_EQ(PortErrorCodeOf(ferr), r.wantErr);
    Pty pty;
    auto [port, err] = Open(pty.Path(), r.mode, std::make_shared<RecordingModemLines>());
    if (r.wantErr >= 0) {
      EXPECT_EQ(PortErrorCodeOf(err), r.wantErr) << errors::Text(err);
      EXPECT_EQ(port, nullptr);
      continue;
    }
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(cflag & r.cflagBits, r.cflagBits);
    EXPECT_EQ(cflag & r.cflagClear, 0u);
    EXPECT_NE(cflag & CREAD, 0u);
    struct termios t {};
    ASSERT_EQ(tcgetattr(pty.Master(), &t), 0);
    EXPECT_EQ(t.c_cflag & CBAUD, r.speed);
  }
}

TEST(OpenTest, DisableDtrKeepsDtrOffUntilSetDtr) {
  Mode mode;
  mode.DisableDTR = true;
  opened o(mode);
  ASSERT_NE(o.port, nullptr);
  EXPECT_FALSE(o.lines->DTR());
  EXPECT_TRUE(o.lines->RTS());
  EXPECT_EQ(o.port->SetDTR(true), nullptr);
  EXPECT_TRUE(o.lines->DTR());
  EXPECT_EQ(o.lines->Journal().back(), "DTR on");
  EXPECT_EQ(o.port->SetRTS(false), nullptr);
  EXPECT_FALSE(o.lines->RTS());
}

TEST(OpenTest, SecondOpenIsBusyAndMissingPathNotFound) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  auto [second, err] = Open(o.pty.Path(), {}, std::make_shared<RecordingModemLines>());
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(PortErrorCodeOf(err), PortBusy);
  EXPECT_EQ(errors::Text(err), "Serial port busy");
  // Once closed, the port can be had again.
  EXPECT_EQ(o.port->Close(), nullptr);
  auto [third, err3] = Open(o.pty.Path(), {}, std::make_shared<RecordingModemLines>());
  EXPECT_EQ(err3, nullptr);

  auto [none, err2] = Open("/dev/ttyOmnixNoSuchPort", {});
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(PortErrorCodeOf(err2), PortNotFound);
  EXPECT_TRUE(errors::Is(err2, NewPortError(PortNotFound)));
}

TEST(OpenTest, NonTerminalIsInvalidSerialPort) {
  auto [port, err] = Open("/dev/null", {}, std::make_shared<RecordingModemLines>());
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(PortErrorCodeOf(err), InvalidSerialPort);
}

TEST(PortTest, ModemStatusBitsAndLineFailures) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  o.lines->SetStatus(TIOCM_CTS | TIOCM_CD);
  auto [bits, err] = o.port->GetModemStatusBits();
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(bits.CTS);
  EXPECT_FALSE(bits.DSR);
  EXPECT_FALSE(bits.RI);
  EXPECT_TRUE(bits.DCD);

  o.lines->SetFailure(errors::Foreign("line stuck"));
  EXPECT_EQ(errors::Text(o.port->SetDTR(true)), "Serial port busy: line stuck");
  auto [none, err2] = o.port->GetModemStatusBits();
  EXPECT_EQ(errors::Text(err2), "Serial port busy");
}

TEST(PortTest, WriteAndReadBothWays) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  const std::string out = "PING\r\n";
  auto [n, err] =
      o.port->Write(std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(n, out.size());
  EXPECT_EQ(o.pty.Receive(), out);

  ASSERT_TRUE(o.pty.Send("PONG\n"));
  uint8_t buf[64];
  auto [m, err2] = o.port->Read(buf);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), m), "PONG\n");
}

TEST(PortTest, ReadWaitsAcrossStepsUntilDataComes) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  auto sender = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(2500ms);
    o.pty.Send("late");
  });
  uint8_t buf[16];
  const auto start = std::chrono::steady_clock::now();
  auto [n, err] = o.port->Read(buf);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "late");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2400ms);
}

TEST(PortTest, ReadTimeoutGivesUpWithNothing) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  uint8_t buf[16];
  auto [n, err] = o.port->ReadTimeout(buf, 100ms);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(n, 0u);
  o.pty.Send("x");
  auto [m, err2] = o.port->ReadTimeout(buf, 1000ms);
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(m, 1u);
}

TEST(PortTest, CloseFromAnotherThreadEndsWaitingRead) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  auto reader = std::async(std::launch::async, [&] {
    uint8_t buf[16];
    return o.port->Read(buf);
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(o.port->Close(), nullptr);
  ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
  auto [n, err] = reader.get();
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(PortErrorCodeOf(err), PortClosed);
  EXPECT_EQ(errors::Text(err), "Port has been closed");
  // Closing twice does nothing; later calls find the port closed.
  EXPECT_EQ(o.port->Close(), nullptr);
  uint8_t buf[4];
  EXPECT_EQ(PortErrorCodeOf(o.port->Read(buf).err), PortClosed);
  EXPECT_EQ(PortErrorCodeOf(o.port->SetDTR(true)), PortBusy);
}

TEST(PortTest, VanishedDeviceEndsReadAndClosesPort) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  auto reader = std::async(std::launch::async, [&] {
    uint8_t buf[16];
    return o.port->Read(buf);
  });
  std::this_thread::sleep_for(200ms);
  o.pty.CloseMaster();
  ASSERT_EQ(reader.wait_for(3s), std::future_status::ready);
  auto [n, err] = reader.get();
  EXPECT_EQ(n, 0u);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("Input/output error"), std::string::npos) << errors::Text(err);
  // The read closed the port.
  uint8_t buf[4];
  EXPECT_EQ(PortErrorCodeOf(o.port->Read(buf).err), PortClosed);
  EXPECT_EQ(o.port->Close(), nullptr);
}

TEST(PortTest, ResetInputBufferEndsPendingReadAndDropsBytes) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  auto reader = std::async(std::launch::async, [&] {
    uint8_t buf[16];
    return o.port->Read(buf);
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(o.port->ResetInputBuffer(), nullptr);
  ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
  auto [n, err] = reader.get();
  EXPECT_EQ(n, 0u);
  EXPECT_NE(errors::Text(err).find("canceled"), std::string::npos) << errors::Text(err);

  o.pty.Send("stale");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(o.port->ResetInputBuffer(), nullptr);
  uint8_t buf[16];
  auto [m, err2] = o.port->ReadTimeout(buf, 200ms);
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(m, 0u);
}

TEST(PortTest, ResetOutputBufferEndsPendingWrite) {
  opened o;
  ASSERT_NE(o.port, nullptr);
  // Nobody reads the device side, so a large write waits for room.
  const std::vector<uint8_t> big(4 << 20, 'x');
  auto writer = std::async(std::launch::async, [&] { return o.port->Write(big); });
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(writer.wait_for(0ms), std::future_status::timeout);
  EXPECT_EQ(o.port->ResetOutputBuffer(), nullptr);
  ASSERT_EQ(writer.wait_for(2s), std::future_status::ready);
  auto [n, err] = writer.get();
  EXPECT_LT(n, big.size());
  EXPECT_NE(errors::Text(err).find("canceled"), std::string::npos) << errors::Text(err);
}

TEST(PortErrorTest, Texts) {
  EXPECT_EQ(NewPortError(ErrorEnumeratingPorts)->Error(), "Could not enumerate serial ports");
  EXPECT_EQ(NewPortError(ErrorEnumeratingPorts, errors::Foreign("disk gone"))->Error(),
            "Could not enumerate serial ports: disk gone");
  EXPECT_EQ(PortError(ErrorEnumeratingPorts, errors::Foreign("x")).EncodedErrorString(),
            "Could not enumerate serial ports");
  EXPECT_EQ(NewPortError(42)->Error(), "Other error");
  EXPECT_EQ(PortError(42).Code(), 42);
  EXPECT_EQ(PortErrorCodeOf(errors::WithMsg(NewPortError(PortClosed), "reading")), PortClosed);
  EXPECT_EQ(PortErrorCodeOf(errors::Foreign("x")), -1);
}

class PortsListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("omnix-serial-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "class");
    std::filesystem::create_directories(root_ / "devices" / "drivers" / "usb");
    std::filesystem::create_directories(root_ / "devices" / "serial8250");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // A tty entry; with a device (named `device`) and that device bound to a driver.
  void entry(const std::string& name, const std::string& device, bool bound) {
    const auto dir = root_ / "class" / name;
    std::filesystem::create_directories(dir);
    if (device.empty()) return;
    const auto dev = root_ / "devices" / device;
    std::filesystem::create_directories(dev);
    if (bound && !std::filesystem::exists(dev / "driver")) {
      std::filesystem::create_directory_symlink(root_ / "devices" / "drivers" / "usb",
                                                dev / "driver");
    }
    std::filesystem::create_directory_symlink(dev, dir / "device");
  }

  std::filesystem::path root_;  // the fake sysfs of one test
};

TEST_F(PortsListTest, ListsBoundDevicesInNameOrder) {
  entry("ttyUSB1", "usb1", true);
  entry("ttyUSB0", "usb0", true);
  entry("ttyACM0", "acm0", true);
  entry("ttyS0", "pnp0", true);
  entry("ttyS1", "serial8250", true);  // a placeholder of the legacy driver
  entry("ttyS2", "unbound", false);
  entry("tty0", "", false);
  entry("ptmx", "", false);
  auto [names, err] = GetPortsList((root_ / "class").string());
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0",
                                             "/dev/ttyUSB1"}));
}

TEST_F(PortsListTest, EmptyOrMissingTreeIsEmptyAndUnreadableIsError) {
  auto [names, err] = GetPortsList((root_ / "class").string());
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(names.empty());
  auto [none, err2] = GetPortsList((root_ / "nothing").string());
  EXPECT_EQ(err2, nullptr);
  EXPECT_TRUE(none.empty());
  std::ofstream(root_ / "file") << "x";
  auto [bad, err3] = GetPortsList((root_ / "file").string());
  EXPECT_EQ(PortErrorCodeOf(err3), ErrorEnumeratingPorts);
  EXPECT_EQ(errors::Text(err3), "Could not enumerate serial ports");
}

}  // namespace
}  // namespace omnix::serial
