// The event server under greedy and hostile clients, over TCP against the
// real program: a client that pipelines a long burst, one that never reads
// its answers, requests whose work a client chooses (multiplied lists,
// ranges of blank participants, compressed uploads) and callers of the
// diagnostic interface that never finish their requests.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/read.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/data/data_testing.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::omnixserver2 {
namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using testclient::Answer;
using testclient::Client;
using testclient::Job;
using testclient::tcp;
using testclient::URI;
using testclient::asio::ip::make_address;

const std::string kKey = "hostile-test-key";
// Participants of the event beside the four of data_testing.h: enough that
// a list takes a noticeable while.
constexpr int64_t kMoreParticipants = 3000;
constexpr int64_t kFirstMoreBib = 100;
// The limits the program runs with in these tests.
constexpr int64_t kMaxUnreadMB = 1;
constexpr int64_t kMaxBlanks = 1000;
constexpr int kMaxDebugConnections = 4;
constexpr int kDebugReadTimeoutS = 1;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The memory the process holds, in KiB (VmRSS), 0 when unknown.
int64_t ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return 0;
}

// A zlib stream of n zero bytes, made in pieces.
std::string ZeroBomb(size_t n) {
  z_stream zs{};
  deflateInit(&zs, Z_BEST_COMPRESSION);
  std::vector<char> zeros(1 << 20, 0);
  std::string out;
  char buf[1 << 16];
  size_t left = n;
  int flush = Z_NO_FLUSH;
  do {
    const size_t take = std::min(left, zeros.size());
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(take);
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

class HostileClientsTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override {
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
    auto [e, err] = engine::NewOmnixFile(
        path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    data::testing::AddContestsAndParticipants(*e);
    model::TimingPoint tp;
    tp.Name = "Finish";
    ASSERT_EQ(e->TimingPoints->InsertChange("", tp), nullptr);
    // One transaction for all of them: a commit each would take minutes.
    e->StartDBTransaction();
    for (int64_t b = kFirstMoreBib; b < kFirstMoreBib + kMoreParticipants; ++b) {
      ASSERT_EQ(e->Participants->Add(b, 1 + b % 2, "test").err, nullptr);
    }
    e->CommitDBTransaction();
    e->Close(false);
  }
  std::vector<std::string> ExtraFlags() const override {
    return {"-crmSystemAPIKey=" + kKey, "-maxUnreadMB=" + std::to_string(kMaxUnreadMB),
            "-maxCreateBlanks=" + std::to_string(kMaxBlanks),
            "-maxDebugConnections=" + std::to_string(kMaxDebugConnections),
            "-debugReadTimeout=" + std::to_string(kDebugReadTimeoutS)};
  }
  // A new client bound to the event.
  std::unique_ptr<Client> Bound() {
    auto c = std::make_unique<Client>(port_);
    Answer a = c->Call(Job{1, 1, 1, {"race.omnix"}, "", ""});
    EXPECT_EQ(a.result, 0) << a.data;
    return c;
  }
  unsigned short DebugPort() const { return static_cast<unsigned short>(port_ + 10000); }
  // GET on the diagnostic interface: status and body.
  // A place that a caller has just left is free a moment after it saw the
  // end of its answer: a refusal (503) is tried again for a while.
  std::pair<int, std::string> DebugGet(const std::string& target) {
    std::pair<int, std::string> got;
    for (int i = 0; i < 100; ++i) {
      got = DebugGetOnce(target);
      if (got.first != 503) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // see above
    }
    return got;
  }
  std::pair<int, std::string> DebugGetOnce(const std::string& target) {
    testclient::asio::io_context io;
    tcp::socket s(io);
    s.connect({make_address("127.0.0.1"), DebugPort()});
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set("X-API-Key", kKey);
    http::write(s, req);
    boost::beast::flat_buffer buf;
    http::response<http::string_body> res;
    boost::system::error_code ec;
    http::read(s, buf, res, ec);
    if (ec) return {-1, ec.message()};
    return {res.result_int(), res.body()};
  }
  // The figure of the connection with the name as the diagnostic interface
  // shows it ("Jobs", "JobsDone"); -1 when it is not listed.
  int64_t ConnectionFigure(const std::string& name, const std::string& figure) {
    auto [status, body] = DebugGet("/connections");
    if (status != 200) return -1;
    const size_t at = body.find("\"Name\":\"" + name + "\"");
    if (at == std::string::npos) return -1;
    const size_t f = body.find("\"" + figure + "\":", at);
    if (f == std::string::npos) return -1;
    return std::stoll(body.substr(f + figure.size() + 3));
  }
};

// A passing of a quiet connection is answered at once (typically within
// 200 ms) while another connection has 1000 lists in flight; nothing of the
// burst is lost.
TEST_F(HostileClientsTest, QuietConnectionIsServedDuringAnotherConnectionsBurst) {
  constexpr int kBurst = 1000;
  // The passing alone first, as this machine serves it now.
  auto passing = [&](int k) {
    const auto t0 = Clock::now();
    Answer a = Call("times/addnew", "Finish\t0\t" + std::to_string(kFirstMoreBib + k) + "\t\t" +
                                        std::to_string(3600 + k));
    EXPECT_EQ(a.result, 2) << a.data;
    return MsSince(t0);
  };
  std::vector<double> alone;
  for (int k = 0; k < 10; ++k) alone.push_back(passing(100 + k));
  std::sort(alone.begin(), alone.end());
  std::unique_ptr<Client> busy = Bound();
  const std::string list =
      URI("data/list", {{"fields", "Bib,Contest,[Bib]*2,LastName"}, {"listformat", "CSV"}});
  std::string burst;
  for (int i = 0; i < kBurst; ++i) burst += Job{21, 1, 1000 + i, {list}, "", ""}.Frame();
  std::atomic<int> received{0};
  std::set<int64_t> ids;
  std::thread reader([&] {
    for (int i = 0; i < kBurst; ++i) {
      Answer a = busy->Read();
      if (a.result == -99999) return;
      if (a.result > 0) ids.insert(a.jobID);
      received.fetch_add(1);
    }
  });
  busy->SendRaw(burst);
  const auto waitStart = Clock::now();
  while (received.load() == 0 && MsSince(waitStart) < 60000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the burst's first answer
  }
  std::vector<double> during;
  for (int k = 0; k < 20 && received.load() < kBurst; ++k) {
    const double ms = passing(k);
    // Only passings answered while the burst still ran count.
    if (received.load() < kBurst) during.push_back(ms);
  }
  reader.join();
  EXPECT_EQ(ids.size(), static_cast<size_t>(kBurst));
  ASSERT_GE(during.size(), 3u) << "the burst ended before the passings were measured";
  std::string all;
  for (double ms : during) all += " " + std::to_string(static_cast<int>(ms));
  // Unfair, a passing waited for the whole burst (seconds). Fair, it waits
  // for about one list and its own commit: within 200 ms of what it takes
  // alone, and on a loaded machine with a sanitizing build never near a
  // second.
  std::vector<double> sorted = during;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_LT(sorted[sorted.size() / 2], alone[alone.size() / 2] + 200.0)
      << "passings answered in (ms):" << all << "; alone " << alone[alone.size() / 2];
  EXPECT_LT(sorted.back(), 1000.0) << "passings answered in (ms):" << all;
}

// Changes sent in one burst on one connection take effect in the order they
// were sent, though reads of the burst run beside them.
TEST_F(HostileClientsTest, ChangesOfOneConnectionKeepTheirOrder) {
  constexpr int kChanges = 200;
  std::string burst;
  for (int i = 1; i <= kChanges; ++i) {
    burst +=
        Job{21, 1,
            i,  {URI("settings/savesetting", {{"name", "Order"}, {"value", std::to_string(i)}})},
            "", ""}
            .Frame();
    burst += Job{21, 1, 10000 + i, {"data/count"}, "", ""}.Frame();
  }
  client_->SendRaw(burst);
  for (int i = 0; i < 2 * kChanges; ++i) ASSERT_NE(client_->Read().result, -99999);
  Answer a = Call(URI("settings/getsetting", {{"name", "Order"}}));
  EXPECT_NE(a.data.find(std::to_string(kChanges)), std::string::npos) << a.data;
}

// A client that sends many jobs with large answers and reads none: the
// server stops reading its jobs once the byte bound is queued, its memory
// stays near where it was, and every answer arrives once the client reads.
TEST_F(HostileClientsTest, UnreadAnswersAreBoundedInBytes) {
  // Below the jobs in flight a connection may have, so that none is refused.
  constexpr int kJobs = 900;
  auto greedy = std::make_unique<Client>(port_);
  ASSERT_EQ(greedy->Call(Job{1, 1, 1, {"race.omnix"}, "", "greedy"}).result, 0);
  // About 200 KB per answer: 180 MB for all of them.
  const std::string list =
      URI("data/list", {{"fields", "Bib,#" + std::string(60, 'x')}, {"listformat", "CSV"}});
  const int64_t before = ResidentKiB(program_->Pid());
  std::string burst;
  for (int i = 0; i < kJobs; ++i) burst += Job{21, 1, 100 + i, {list}, "", ""}.Frame();
  std::thread sender([&] { greedy->SendRaw(burst); });
  // Wait until the server stops answering the connection.
  int64_t done = -1;
  for (int round = 0; round < 600; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // progress is polled
    const int64_t now = ConnectionFigure("greedy", "JobsDone");
    if (now == done && now > 0) break;
    done = now;
  }
  const int64_t during = ResidentKiB(program_->Pid());
  // The bound (1 MiB) and what the sockets' buffers hold on top of it.
  EXPECT_LT(done, 300) << "answers made for a client that reads none";
  EXPECT_LT(during - before, 100 * 1024) << "KiB held for a client that reads none";
  // Nothing is lost: the client reads and every answer comes.
  std::set<int64_t> ids;
  for (int i = 0; i < kJobs; ++i) {
    Answer a = greedy->Read();
    ASSERT_NE(a.result, -99999);
    EXPECT_GT(a.result, 0) << a.data;
    ids.insert(a.jobID);
  }
  sender.join();
  EXPECT_EQ(ids.size(), static_cast<size_t>(kJobs));
}

// Lists whose multiplier asks for more than the size guard allows, and
// ranges of blank participants beyond the setting, are refused at once with
// nothing made or written.
TEST_F(HostileClientsTest, OversizedListsAndBlankRangesAreRefusedAtOnce) {
  const std::string count = Call("data/count").data;
  struct Case {
    std::string uri;
    int64_t result;
    std::string message;
  };
  const std::vector<Case> cases = {
      // 3004 participants * 10^9 copies * 1400 bytes of template.
      {URI("data/list", {{"fields", "#" + std::string(1399, 'x')},
                         {"MultiplierField", "1000000000"},
                         {"listformat", "CSV"}}),
       -500, "Canceled list, would create about "},
      // The same without templates: beyond any list's rows.
      {URI("data/list",
           {{"fields", "Bib"}, {"MultiplierField", "1000000000"}, {"listformat", "CSV"}}),
       -400, "Canceled list, would create 3004000000000 rows."},
      {URI("part/createblanks", {{"from", "1"}, {"to", "100000000"}, {"contest", "1"}}), -400,
       "at most 1000 participants"},
      {URI("part/createblanks", {{"from", "5000"}, {"to", "6000"}, {"contest", "1"}}), -400,
       "range of bibs 5000 to 6000 too large"},
  };
  for (const Case& c : cases) {
    const auto t0 = Clock::now();
    Answer a = Call(c.uri);
    const double ms = MsSince(t0);
    EXPECT_EQ(a.result, c.result) << c.uri << ": " << a.data;
    EXPECT_NE(a.data.find(c.message), std::string::npos) << c.uri << ": " << a.data;
    EXPECT_LT(ms, 2000.0) << c.uri;
  }
  EXPECT_EQ(Call("data/count").data, count);
  // A range at the bound is made.
  Answer a = Call(URI("part/createblanks", {{"from", "5000"}, {"to", "5999"}, {"contest", "1"}}));
  EXPECT_GE(a.result, 0) << a.data;
  EXPECT_EQ(Call("data/count").data, std::to_string(std::stoll(count) + kMaxBlanks));
  // The multiplied list within the bound keeps its rows and copy numbers.
  a = Call(URI("data/list", {{"fields", "Bib,{n}"},
                             {"filter", "[Bib]<=2"},
                             {"MultiplierField", "3"},
                             {"sort", "Bib"},
                             {"limitFrom", "2"},
                             {"limitTo", "5"},
                             {"listformat", "CSV"}}));
  EXPECT_EQ(a.data, "\"1\";\"2\"\r\n\"1\";\"3\"\r\n\"2\";\"1\"\r\n\"2\";\"2\"\r\n") << a.data;
}

// A compressed upload that inflates beyond the upload bound is refused, and
// while it is being inflated another connection's counts answer at once.
TEST_F(HostileClientsTest, UploadBombDoesNotBlockOtherJobs) {
  const std::string bomb = ZeroBomb(size_t{300} << 20);
  ASSERT_LT(bomb.size(), 400u << 10);
  std::unique_ptr<Client> uploader = Bound();
  std::atomic<bool> done{false};
  Answer refused;
  std::thread upload([&] {
    refused = uploader->Call(Job{16, 1, 2, {"2"}, bomb, ""});
    done = true;
  });
  std::vector<double> latencies;
  while (!done.load()) {
    const auto t0 = Clock::now();
    Answer a = Call("data/count");
    latencies.push_back(MsSince(t0));
    EXPECT_EQ(a.data, std::to_string(4 + kMoreParticipants));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a steady trickle of counts
  }
  upload.join();
  EXPECT_EQ(refused.result, -400) << refused.data;
  EXPECT_NE(refused.data.find("uploaded file too large"), std::string::npos) << refused.data;
  ASSERT_GE(latencies.size(), 10u) << "the upload ended before counts were measured";
  // Held behind the upload's lock, counts waited for the whole inflation
  // (seconds). A loaded machine may delay a rare one by its own scheduling:
  // the 99th percentile stays within 100 ms, none comes near a second.
  std::sort(latencies.begin(), latencies.end());
  EXPECT_LT(latencies[latencies.size() * 99 / 100], 100.0)
      << "of " << latencies.size() << " counts";
  EXPECT_LT(latencies.back(), 1000.0) << "of " << latencies.size() << " counts";
}

// The diagnostic interface serves a bounded number of callers, drops a
// request that does not arrive in time, and refuses a wrong key on the head.
TEST_F(HostileClientsTest, DiagnosticInterfaceBoundsItsCallers) {
  testclient::asio::io_context io;
  const tcp::endpoint ep{make_address("127.0.0.1"), DebugPort()};
  // Callers that start a request and never finish it fill every place.
  std::vector<std::unique_ptr<tcp::socket>> slow;
  const auto t0 = Clock::now();
  for (int i = 0; i < kMaxDebugConnections; ++i) {
    auto s = std::make_unique<tcp::socket>(io);
    s->connect(ep);
    testclient::asio::write(*s, testclient::asio::buffer(std::string("GET /version HTTP/1.1\r\n")));
    slow.push_back(std::move(s));
  }
  // One more is refused at once.
  {
    tcp::socket s(io);
    s.connect(ep);
    std::string got;
    boost::system::error_code ec;
    testclient::asio::read(s, testclient::asio::dynamic_buffer(got), ec);
    EXPECT_EQ(got.rfind("HTTP/1.1 503", 0), 0u) << got;
  }
  // Each unfinished request is dropped after the read timeout.
  for (auto& s : slow) {
    std::string got;
    boost::system::error_code ec;
    testclient::asio::read(*s, testclient::asio::dynamic_buffer(got), ec);
    EXPECT_TRUE(got.empty()) << got;
  }
  const double ms = MsSince(t0);
  EXPECT_GE(ms, kDebugReadTimeoutS * 1000.0 * 0.9);
  EXPECT_LT(ms, kDebugReadTimeoutS * 1000.0 + 5000.0);
  // The places are free again.
  auto [status, body] = DebugGet("/version");
  EXPECT_EQ(status, 200) << body;
  // A wrong key is refused on the head, before the announced body arrives.
  {
    tcp::socket s(io);
    s.connect(ep);
    testclient::asio::write(
        s, testclient::asio::buffer(std::string(
               "POST /debug/pprof/ HTTP/1.1\r\nX-API-Key: wrong\r\nContent-Length: 1000\r\n\r\n")));
    const auto t1 = Clock::now();
    std::string got;
    boost::system::error_code ec;
    testclient::asio::read(s, testclient::asio::dynamic_buffer(got), ec);
    EXPECT_EQ(got.rfind("HTTP/1.1 401", 0), 0u) << got;
    EXPECT_LT(MsSince(t1), kDebugReadTimeoutS * 1000.0 * 0.9);
  }
}

}  // namespace
}  // namespace omnix::omnixserver2
