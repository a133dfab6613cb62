// The load test of the event server: 1000 connections with 100 pipelined
// jobs each against one event, every answer matched to its job ID, beside a
// bare Asio echo server that returns the same requests over the same number
// of connections. Reported: jobs (or echoed requests) per second.
//
// Beside the rates, CPU time per job: the server's own (from /proc), the
// client's, and for the echo the whole process (client and echo together).
// On a busy machine these vary far less than the rates.
//
// Run from a release tree: build/release/.../omnix_cmd_omnixserver2_bench
// OMNIX_LOAD_ITERATIONS sets the rounds per benchmark (default 3), e.g. for
// a profile of the steady state; OMNIX_LOAD_SERVER names another build of
// the server to compare with in turns.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "omnixserver/cmd/omnixserver2/test_client.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using testclient::tcp;

constexpr int kConnections = 1000;
constexpr int kJobsPerConnection = 100;
constexpr int kClientThreads = 8;

int Rounds() {
  const char* v = std::getenv("OMNIX_LOAD_ITERATIONS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 3;
}

// CPU seconds (user and system) this process has used.
double SelfCPU() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user and system) the process pid has used, from /proc.
double ProcessCPU(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text(std::istreambuf_iterator<char>(in), {});
  // The command name may hold blanks: the fields count from its ")".
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i >= 14) ticks += std::stod(f);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string JobFrame(int64_t id) {
  return testclient::Job{21, 1, id, {"data/count"}, "", ""}.Frame();
}

// Writes every connection's jobs, then reads every answer; returns the
// number of answers whose job IDs matched.
int64_t Drive(int port, bool echo, std::vector<std::unique_ptr<tcp::socket>>& socks) {
  std::atomic<int64_t> matched{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClientThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t c = t; c < socks.size(); c += kClientThreads) {
        std::string batch;
        for (int k = 0; k < kJobsPerConnection; ++k) batch += JobFrame(c * 1000 + k);
        asio::write(*socks[c], asio::buffer(batch));
      }
      for (size_t c = t; c < socks.size(); c += kClientThreads) {
        std::set<int64_t> want;
        for (int k = 0; k < kJobsPerConnection; ++k) want.insert(c * 1000 + k);
        asio::streambuf buf;
        for (int k = 0; k < kJobsPerConnection; ++k) {
          size_t n = asio::read_until(*socks[c], buf, "\r\n\r\n");
          std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n);
          buf.consume(n);
          // The echo returns the request: its head says JobID too.
          size_t at = head.find("JobID:");
          int64_t id = std::stoll(head.substr(at + 6));
          size_t len = 0;
          if (size_t cl = head.find("Content-Length:"); cl != std::string::npos) {
            len = std::stoull(head.substr(cl + 15));
          }
          if (buf.size() < len)
            asio::read(*socks[c], buf, asio::transfer_exactly(len - buf.size()));
          buf.consume(len);
          if (!echo && head.find("Result:1\r\n") == std::string::npos) continue;
          if (want.erase(id)) ++matched;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  (void)port;
  return matched.load();
}

std::vector<std::unique_ptr<tcp::socket>> Connect(asio::io_context& io, int port) {
  std::vector<std::unique_ptr<tcp::socket>> socks;
  for (int i = 0; i < kConnections; ++i) {
    auto s = std::make_unique<tcp::socket>(io);
    s->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    s->set_option(tcp::no_delay(true));
    socks.push_back(std::move(s));
  }
  return socks;
}

// The baseline: an echo server on Asio's asynchronous operations.
class EchoServer {
 public:
  EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    accept();
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
      threads_.emplace_back([this] { io_.run(); });
    }
  }
  ~EchoServer() {
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  int Port() const { return acceptor_.local_endpoint().port(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : sock(std::move(s)) {}
    void Read() {
      sock.async_read_some(asio::buffer(data), [self = shared_from_this()](auto ec, size_t n) {
        if (ec) return;
        asio::async_write(self->sock, asio::buffer(self->data, n), [self](auto ec2, size_t) {
          if (!ec2) self->Read();
        });
      });
    }
    tcp::socket sock;
    char data[16384];
  };
  void accept() {
    acceptor_.async_accept([this](auto ec, tcp::socket s) {
      if (!ec) {
        s.set_option(tcp::no_delay(true));
        std::make_shared<Session>(std::move(s))->Read();
      }
      accept();
    });
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

void BM_EchoBaseline(benchmark::State& state) {
  EchoServer echo;
  asio::io_context io;
  auto socks = Connect(io, echo.Port());
  const double cpu0 = SelfCPU();
  for (auto _ : state) {
    int64_t matched = Drive(echo.Port(), true, socks);
    if (matched != int64_t{kConnections} * kJobsPerConnection) {
      state.SkipWithError("echo lost requests");
      return;
    }
  }
  const double jobs = static_cast<double>(state.iterations()) * kConnections * kJobsPerConnection;
  state.SetItemsProcessed(state.iterations() * kConnections * kJobsPerConnection);
  state.counters["cpu_us/job"] = (SelfCPU() - cpu0) * 1e6 / jobs;
}
BENCHMARK(BM_EchoBaseline)->Iterations(Rounds())->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ServerDataCount(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("omnix_load_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  int port = testclient::FreePort();
  {
    const char* exe = std::getenv("OMNIX_LOAD_SERVER");
    testclient::Program server(
        exe && *exe ? exe : OMNIX_SERVER_EXE,
        {"-port=" + std::to_string(port), "-address=127.0.0.1",
         "-eventDir=" + (dir / "events").string(), "-workingDir=" + dir.string()},
        dir.string(), /*quiet=*/true);
    if (!server.WaitListening(port)) {
      state.SkipWithError("server did not start");
      fs::remove_all(dir);
      return;
    }
    testclient::Client first(port);
    first.Call(testclient::Job{1, 8, 1, {"load.omnix", "1"}, "", ""});
    asio::io_context io;
    auto socks = Connect(io, port);
    // Bind every connection to the event.
    for (auto& s : socks) {
      asio::write(*s, asio::buffer(testclient::Job{1, 1, 0, {"load.omnix"}, "", ""}.Frame()));
    }
    for (auto& s : socks) {
      asio::streambuf buf;
      size_t n = asio::read_until(*s, buf, "\r\n\r\n");
      std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + n);
      size_t len = std::stoull(head.substr(head.find("Content-Length:") + 15));
      if (buf.size() - n < len) asio::read(*s, buf, asio::transfer_exactly(len - (buf.size() - n)));
    }
    const double server0 = ProcessCPU(server.Pid());
    const double client0 = SelfCPU();
    for (auto _ : state) {
      int64_t matched = Drive(port, false, socks);
      if (matched != int64_t{kConnections} * kJobsPerConnection) {
        state.SkipWithError("answers lost or failed");
        break;
      }
    }
    const double jobs = static_cast<double>(state.iterations()) * kConnections * kJobsPerConnection;
    state.SetItemsProcessed(state.iterations() * kConnections * kJobsPerConnection);
    state.counters["server_cpu_us/job"] = (ProcessCPU(server.Pid()) - server0) * 1e6 / jobs;
    state.counters["client_cpu_us/job"] = (SelfCPU() - client0) * 1e6 / jobs;
    for (auto& s : socks) s->close();
    first.Close();
    server.Signal(SIGTERM);
    // An orderly end with exit code 0 also means no sanitizer finding in a
    // sanitized build, whose leak check at exit takes long over a big heap.
    if (!server.Exited(std::chrono::seconds(180)) || server.code != 0) {
      std::ifstream err(dir / "stderr.txt");
      std::string text(std::istreambuf_iterator<char>(err), {});
      std::fprintf(stderr, "exit code %d\n%s\n", server.code, text.c_str());
      state.SkipWithError("the server did not end in order");
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ServerDataCount)->Iterations(Rounds())->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::omnixserver2
