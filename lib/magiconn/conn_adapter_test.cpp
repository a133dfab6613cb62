#include "lib/magiconn/conn_adapter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "lib/log/testing.h"
#include "serial/pty_testing.h"

namespace omnix::magiconn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A timing box played on the pseudo-terminal's device side: each command line
// that comes in is answered by the handler on the device's own thread.
class deviceSim {
 public:
  using Handler = std::function<std::string(const std::string& cmd)>;
  deviceSim(serial::testing::Pty& pty, Handler handler)
      : pty_(pty), handler_(std::move(handler)), stop_(eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] { run(); });
  }
  ~deviceSim() {
    eventfd_write(stop_, 1);
    thread_.join();
    ::close(stop_);
  }
  // Commands received so far.
  std::vector<std::string> Commands() {
    std::lock_guard lock(mu_);
    return commands_;
  }

 private:
  void run() {
    std::string pending;
    for (;;) {
      struct pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {stop_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      char buf[256];
      const ssize_t n = ::read(pty_.Master(), buf, sizeof buf);
      if (n <= 0) continue;
      pending.append(buf, static_cast<size_t>(n));
      for (size_t i; (i = pending.find('\n')) != std::string::npos;) {
        const std::string cmd = pending.substr(0, i);
        pending.erase(0, i + 1);
        {
          std::lock_guard lock(mu_);
          commands_.push_back(cmd);
        }
        const std::string answer = handler_(cmd);
        if (!answer.empty()) pty_.Send(answer);
      }
    }
  }

  serial::testing::Pty& pty_;
  Handler handler_;                    // the answers
  int stop_;                           // ends the device's thread
  std::mutex mu_;                      // guards commands_
  std::vector<std::string> commands_;  // every command line, without its terminator
  std::thread thread_;                 // the device's thread
};

// An adapter over a serial port on the pseudo-terminal, as the timing box
// driver builds it.
struct rig {
  serial::testing::Pty pty;
  std::shared_ptr<serial::RecordingModemLines> lines =
      std::make_shared<serial::RecordingModemLines>();
  std::atomic<int> opens{0};
  std::shared_ptr<ConnAdapter> adapter;

  rig() {
    adapter = ConnAdapter::New(
        [this](const ConfigParams& cfg) -> errors::Result<std::shared_ptr<Conn>> {
          ++opens;
          auto [port, err] = serial::Open(std::any_cast<std::string>(cfg), {}, lines);
          if (err) return {nullptr, err};
          return {std::make_shared<PortConn>(port), nullptr};
        },
        [](const std::shared_ptr<Conn>& conn, const ConfigParams&) -> errors::Error {
          auto* pc = dynamic_cast<PortConn*>(conn.get());
          if (pc == nullptr) return errors::New("not a port");
          if (auto err = pc->Port()->SetMode(serial::Mode{.BaudRate = 19200})) return err;
          return pc->Port()->SetDTR(true);
        },
        pty.Path());
  }
};

// A number per action thread: a special function that reports it shows
// whether two actions ran on the same thread.
std::atomic<int> g_threadMarks{0};
errors::Result<std::any> threadMark(const std::shared_ptr<Conn>&, const std::any&) {
  thread_local int mark = ++g_threadMarks;
  return {mark, nullptr};
}

int runOnThread(ConnAdapter& a) {
  auto [v, err] = a.ExecSpecialFunc({}, threadMark);
  EXPECT_EQ(err, nullptr);
  return std::any_cast<int>(v);
}

TEST(ConnAdapterTest, OneLineExchanges) {
  struct row {
    std::string name;        // what the row shows
    std::string answer;      // the device's bytes for the command
    bool ignoreEmpty, trim;  // the adapter's flags
    std::string want;        // SendCmdOL's line
  };
  const std::vector<row> rows = {
      {"empty answer line", "\r\n", false, false, ""},
      {"empty line skipped", "\r\nHELLO\r\n", true, false, "HELLO\r\n"},
      {"crlf kept", "OK\r\n", false, false, "OK\r\n"},
      {"trimmed", "OK\r\n", false, true, "OK"},
      {"A CR B LF", "A\rB\n", false, false, "A\rB\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    rig g;
    deviceSim dev(g.pty, [&](const std::string&) { return r.answer; });
    if (r.ignoreEmpty) g.adapter->SetIgnoreEmpty();
    if (r.trim) g.adapter->SetTrim();
    ASSERT_EQ(g.adapter->Open(g.pty.Path()), nullptr);
    EXPECT_TRUE(g.lines->DTR());
    auto [line, err] = g.adapter->SendCmdOL("Q");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(line, r.want);
    EXPECT_EQ(dev.Commands(), std::vector<std::string>{"Q"});
  }
}

TEST(ConnAdapterTest, SilenceAfterLinesTimesOutAndStartsNewThread) {
  log::testhook::Capture logs;
  rig g;
  deviceSim dev(g.pty, [](const std::string& cmd) -> std::string {
    return cmd == "LIST" ? "one\r\ntwo\r\nthree\r\n" : "fine\r\n";
  });
  g.adapter->SetTrim();
  ASSERT_EQ(g.adapter->Open(g.pty.Path()), nullptr);
  const int before = runOnThread(*g.adapter);
  EXPECT_EQ(runOnThread(*g.adapter), before);

  const auto start = Clock::now();
  auto [lines, err] = g.adapter->SendCmd("LIST");
  EXPECT_GE(Clock::now() - start, 4900ms);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(errors::Text(err), "timeout on reading");
  EXPECT_NE(runOnThread(*g.adapter), before);

  auto [line, err2] = g.adapter->SendCmdOL("NEXT");
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(line, "fine");
}

TEST(ConnAdapterTest, LateAnswerIsNotTakenByTheNextCommand) {
  log::testhook::Capture logs;
  rig g;
  deviceSim dev(g.pty, [](const std::string& cmd) -> std::string {
    if (cmd == "SLOW") {
      std::this_thread::sleep_for(500ms);
      return "late\r\n";
    }
    return "answer to " + cmd + "\r\n";
  });
  g.adapter->SetTrim();
  ASSERT_EQ(g.adapter->Open(g.pty.Path()), nullptr);
  auto [first, err] = g.adapter->SendCmdOLTimeout("SLOW", 200ms);
  EXPECT_EQ(first, "");
  EXPECT_EQ(errors::Text(err), "timeout on reading");
  std::this_thread::sleep_for(600ms);  // the late answer is waiting now
  auto [second, err2] = g.adapter->SendCmdOL("FAST");
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(second, "answer to FAST");
  EXPECT_EQ(logs.count("clearing pipe to decoder: late"), 1u);
}

TEST(ConnAdapterTest, ChannelMode) {
  log::testhook::Capture logs;
  rig g;
  deviceSim dev(g.pty, [](const std::string&) { return std::string("ok\r\n"); });
  g.adapter->SetTrim();
  auto ch1 = std::make_shared<LineChannel>(10);
  auto ch2 = std::make_shared<LineChannel>(10);
  EXPECT_EQ(g.adapter->Hook(ch1), 1);
  EXPECT_TRUE(g.adapter->IsOpen());
  EXPECT_EQ(g.opens, 1);
  EXPECT_TRUE(g.lines->DTR());  // the configuration was applied
  g.pty.Send("P 1 12:00:00\r\n");
  EXPECT_EQ(ch1->Receive(), "P 1 12:00:00");

  EXPECT_EQ(g.adapter->Hook(ch2), 2);
  EXPECT_EQ(g.opens, 1);
  g.pty.Send("P 2\r\n");
  EXPECT_EQ(ch1->Receive(), "P 2");
  EXPECT_EQ(ch2->Receive(), "P 2");
  EXPECT_EQ(g.adapter->Status(), std::make_pair(true, 2));

  EXPECT_EQ(errors::Text(g.adapter->Open(g.pty.Path())),
            "connection is already used in channel mode");
  auto stranger = std::make_shared<LineChannel>(1);
  EXPECT_EQ(g.adapter->Unhook(stranger), std::make_pair(2, false));
  EXPECT_FALSE(stranger->Closed());
  EXPECT_EQ(g.adapter->Unhook(ch1), std::make_pair(1, true));
  EXPECT_TRUE(ch1->Closed());
  EXPECT_TRUE(g.adapter->IsOpen());

  EXPECT_EQ(g.adapter->Unhook(ch2), std::make_pair(0, true));
  EXPECT_FALSE(g.adapter->IsOpen());
  // The reading ends under the closed port and says so before command mode returns.
  for (int i = 0; i < 200 && logs.count("reading from connection in magiconn") == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(logs.count("reading from connection in magiconn"), 1u);

  ASSERT_EQ(g.adapter->Open(g.pty.Path()), nullptr);
  auto [line, err] = g.adapter->SendCmdOL("X");
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(line, "ok");
}

TEST(ConnAdapterTest, VanishedDeviceClosesHookedChannels) {
  log::testhook::Capture logs;
  rig g;
  auto ch = std::make_shared<LineChannel>(10);
  EXPECT_EQ(g.adapter->Hook(ch), 1);
  g.pty.CloseMaster();
  EXPECT_EQ(ch->Receive(), std::nullopt);  // closed by the adapter
  for (int i = 0; i < 200 && g.adapter->ConnCount() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(g.adapter->Status(), std::make_pair(false, 0));
}

// A connection whose writes can be made to fail.
class fakeConn final : public Conn {
 public:
  errors::Result<size_t> Read(std::span<uint8_t>, std::chrono::milliseconds wait) override {
    std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(10)));
    return {0, ErrReadTimeout()};
  }
  errors::Result<size_t> Write(std::span<const uint8_t> data) override {
    if (failWrites) return {0, errors::New("cable cut")};
    return {data.size(), nullptr};
  }
  errors::Error Close() override { return nullptr; }
  std::atomic<bool> failWrites{false};  // every write fails
};

std::vector<bool> drainStatus(StatusChannel& ch) {
  std::vector<bool> out;
  while (auto v = ch.TryReceive()) out.push_back(*v);
  return out;
}

TEST(ConnAdapterTest, StatusChannels) {
  auto a = ConnAdapter::New(nullptr, nullptr, {});
  auto s1 = a->GetStatusChannel();
  auto s2 = a->GetStatusChannel();
  auto conn = std::make_shared<fakeConn>();
  EXPECT_EQ(errors::Text(a->SetConn(nullptr)), "ConnAdapter: conn cannot be nil");
  EXPECT_FALSE(a->IsOpen());
  ASSERT_EQ(a->SetConn(conn), nullptr);
  ASSERT_EQ(a->SetConn(conn), nullptr);  // already open: no change to report
  EXPECT_EQ(a->Write("ping"), nullptr);
  conn->failWrites = true;
  EXPECT_EQ(errors::Text(a->Write("ping")), "cable cut");
  EXPECT_EQ(errors::Text(a->Write("ping")), "cable cut");
  EXPECT_FALSE(a->IsOpen());
  EXPECT_EQ(drainStatus(*s1), (std::vector<bool>{true, false}));
  EXPECT_EQ(drainStatus(*s2), (std::vector<bool>{true, false}));

  // Six changes nobody reads: the sixth is dropped.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(a->SetConn(conn), nullptr);
    EXPECT_EQ(a->Close(), nullptr);
  }
  EXPECT_EQ(drainStatus(*s1), (std::vector<bool>{true, false, true, false, true}));
}

TEST(ConnAdapterTest, OwnerFunctionFailuresAndCrash) {
  log::testhook::Capture logs;
  auto a = ConnAdapter::New(
      [](const ConfigParams&) -> errors::Result<std::shared_ptr<Conn>> {
        return {nullptr, errors::New("no such port")};
      },
      nullptr, std::string("cfg"));
  EXPECT_EQ(std::any_cast<std::string>(a->GetConfig()), "cfg");
  EXPECT_EQ(errors::Text(a->Open(std::string("cfg2"))),
            "provided OpenFunc returned an error: no such port");
  EXPECT_FALSE(a->IsOpen());
  EXPECT_EQ(std::any_cast<std::string>(a->GetConfig()), "cfg2");

  auto [v, err] = a->ExecSpecialFunc(
      7, [](const std::shared_ptr<Conn>&, const std::any& arg) -> errors::Result<std::any> {
        return {std::any_cast<int>(arg) * 2, errors::New("half done")};
      });
  EXPECT_EQ(std::any_cast<int>(v), 14);
  EXPECT_EQ(errors::Text(err), "provided SpecialFunc returned an error: half done");

  const int before = runOnThread(*a);
  auto [v2, err2] = a->ExecSpecialFunc(
      {}, [](const std::shared_ptr<Conn>&, const std::any&) -> errors::Result<std::any> {
        throw std::runtime_error("boom");
      });
  EXPECT_FALSE(v2.has_value());
  EXPECT_NE(errors::Text(err2).find("boom"), std::string::npos) << errors::Text(err2);
  EXPECT_EQ(logs.count("magiconn.(ConnAdapter).actionRoutine panicked"), 1u);
  EXPECT_EQ(logs.count("\"fatal\""), 1u) << logs.text();
  // The crashed thread stopped; the next action runs on a new one.
  EXPECT_NE(runOnThread(*a), before);
}

}  // namespace
}  // namespace omnix::magiconn
