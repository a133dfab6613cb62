// Lines per second from a pseudo-terminal: through channel mode to one hooked
// channel, beside a bare read loop on the same kind of terminal (the baseline).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "lib/log/log.h"
#include "lib/magiconn/conn_adapter.h"
#include "serial/pty_testing.h"

namespace omnix::magiconn {
namespace {

constexpr int kLines = 10000;
const std::string kLine = "P 1234 12:00:00.123 L1\r\n";

void writeLines(const serial::testing::Pty& pty) {
  std::string block;
  for (int i = 0; i < 100; ++i) block += kLine;
  for (int i = 0; i < kLines / 100; ++i) pty.Send(block);
}

void BM_BareReadLoop(benchmark::State& state) {
  serial::testing::Pty pty;
  const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t {};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  char buf[4096];
  for (auto _ : state) {
    std::thread writer([&] { writeLines(pty); });
    int lines = 0;
    while (lines < kLines) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    }
    writer.join();
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_BareReadLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ChannelModeOneHook(benchmark::State& state) {
  log::SetDefaultWriter(log::ErrorLevel);
  serial::testing::Pty pty;
  auto lines = std::make_shared<serial::RecordingModemLines>();
  auto a = ConnAdapter::New(
      [&](const ConfigParams&) -> errors::Result<std::shared_ptr<Conn>> {
        auto [port, err] = serial::Open(pty.Path(), {}, lines);
        if (err) return {nullptr, err};
        return {std::make_shared<PortConn>(port), nullptr};
      },
      nullptr, {});
  auto ch = std::make_shared<LineChannel>(100);
  a->Hook(ch);
  for (auto _ : state) {
    std::thread writer([&] { writeLines(pty); });
    for (int i = 0; i < kLines; ++i) {
      if (!ch->Receive()) break;
    }
    writer.join();
  }
  a->Unhook(ch);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ChannelModeOneHook)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::magiconn
