// The client connection beside the tests' raw job client, in the same run
// against the same answering server on 127.0.0.1:
//   - small jobs from 8 tasks on one connection, against the raw client
//     writing the same jobs back to back on one socket and reading the
//     answers on another thread;
//   - one 256 MiB result body read through the connection's body reader in
//     64 KiB steps, against a plain socket read of the same bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "omnixbase/omnixconn/fake_server_testing.h"
#include "omnixbase/omnixconn/omnixconn.h"
#include "omnixserver/cmd/omnixserver2/test_client.h"

namespace omnix::omnixconn {
namespace {

using namespace std::chrono_literals;

constexpr int kJobs = 100000;
constexpr int kTasks = 8;
constexpr size_t kBigBody = size_t{256} << 20;

// Answers every job with a short text until the client hangs up.
testing::FakeServer::Script Answering() {
  return [](testing::Peer& p) {
    testing::RawRequest r;
    while (p.Read(r, 5000ms)) p.Send(testing::Result(r.jobID, 2, "ok"));
  };
}

void BM_ConnSmallJobs8Tasks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testing::FakeServer server(Answering());
    auto c = OmnixConn::New();
    if (c->Connect("127.0.0.1", server.Port(), 0)) {
      state.SkipWithError("connect failed");
      return;
    }
    std::atomic<int> ok{0};
    state.ResumeTiming();
    std::vector<std::thread> ts;
    for (int t = 0; t < kTasks; ++t) {
      ts.emplace_back([&] {
        for (int i = 0; i < kJobs / kTasks; ++i) {
          auto [code, body, err] = c->Exec("contests/get?id=1", "");
          if (!err && ReadAll(body.get()).value == "ok") ++ok;
        }
      });
    }
    for (auto& t : ts) t.join();
    state.PauseTiming();
    if (ok != kJobs) state.SkipWithError("lost answers");
    c->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_ConnSmallJobs8Tasks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawClientSmallJobsPipelined(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testing::FakeServer server(Answering());
    testclient::Client raw(server.Port());
    state.ResumeTiming();
    int ok = 0;
    std::thread reader([&] {
      for (int i = 0; i < kJobs; ++i) {
        if (raw.Read().data == "ok") ++ok;
      }
    });
    for (int i = 0; i < kJobs; ++i) {
      testclient::Job j{21, 1, i + 1, {"contests/get?id=1", "1"}, "", ""};
      raw.Send(j);
    }
    reader.join();
    state.PauseTiming();
    if (ok != kJobs) state.SkipWithError("lost answers");
    raw.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_RawClientSmallJobsPipelined)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& BigBody() {
  static const std::string s(kBigBody, 'z');
  return s;
}

// The whole answer to the first job of a connection, framed once: the
// server then only writes bytes, as in the plain read below.
const std::string& BigResult() {
  static const std::string s = testing::Result(1, 2, BigBody());
  return s;
}

void BM_ConnStreamedBody256MiB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BigResult();
    testing::FakeServer server([](testing::Peer& p) {
      testing::RawRequest r;
      if (!p.Read(r)) return;
      if (r.jobID == 1) {
        p.Send(BigResult());
      } else {
        p.Send(testing::Result(r.jobID, 2, BigBody()));
      }
      p.Quiet(5000ms);
    });
    auto c = OmnixConn::New();
    if (c->Connect("127.0.0.1", server.Port(), 0)) {
      state.SkipWithError("connect failed");
      return;
    }
    state.ResumeTiming();
    auto [res, err] = c->ExecHTTP("big", "");
    if (err) {
      state.SkipWithError("job failed");
      return;
    }
    std::vector<char> buf(64 * 1024);
    size_t total = 0;
    for (;;) {
      auto [n, rerr] = res->Data->Read(buf.data(), buf.size());
      total += n;
      if (rerr) break;
    }
    state.PauseTiming();
    if (total != kBigBody) state.SkipWithError("short body");
    c->Close();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigBody));
}
BENCHMARK(BM_ConnStreamedBody256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSocketRead256MiB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BigBody();
    testing::FakeServer server([](testing::Peer& p) {
      p.Send(BigBody());
      p.Close();
    });
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket sock(io);
    sock.connect(
        {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.Port())});
    state.ResumeTiming();
    std::vector<char> buf(64 * 1024);
    size_t total = 0;
    boost::system::error_code ec;
    while (total < kBigBody) {
      size_t n = sock.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      total += n;
    }
    state.PauseTiming();
    if (total != kBigBody) state.SkipWithError("short read");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigBody));
}
BENCHMARK(BM_PlainSocketRead256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::omnixconn
