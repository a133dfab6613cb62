#include "omnixbase/omnixconn/omnixconn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/settings_store.h"
#include "model/decimal/decimal.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixconn/fake_server_testing.h"

namespace omnix::omnixconn {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::Peer;
using testing::RawRequest;

// A server that answers every job at once with result 0 and no body, and
// keeps the requests it saw.
struct Recorder {
  std::mutex mu;                 // guards seen
  std::vector<RawRequest> seen;  // every request, in order
  FakeServer server{[this](Peer& p) {
    RawRequest r;
    while (p.Read(r, 3000ms)) {
      {
        std::lock_guard lock(mu);
        seen.push_back(r);
      }
      p.Send(testing::Result(r.jobID, 0, ""));
    }
  }};
  std::vector<RawRequest> Seen() {
    std::lock_guard lock(mu);
    return seen;
  }
};

std::shared_ptr<OmnixConn> Dial(int port) {
  auto c = OmnixConn::New();
  EXPECT_EQ(c->Connect("127.0.0.1", port, 0), nullptr);
  return c;
}

TEST(OmnixConnTest, SeventhJobIsFramedByteForByte) {
  Recorder rec;
  auto c = Dial(rec.server.Port());
  c->SetUserName("anna");
  c->SetConnName("HXWS");
  for (int i = 0; i < 7; ++i) {
    auto [r, err] = c->ExecCommand(job::CatHTTP, 1, {"contests/get", "1"}, "");
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(r->JobID, i + 1);
  }
  auto seen = rec.Seen();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[6].raw,
            "GET /21/1 HTTP/1.1\r\nUser:anna\r\nConnName:HXWS\r\nJobID:7\r\n"
            "Param0:contests/get\r\nParam1:1\r\n\r\n");
  c->Close();
}

TEST(OmnixConnTest, BodiesEscapesEmptyParametersAndNames) {
  Recorder rec;
  auto c = Dial(rec.server.Port());
  c->SetAuthToken("Bearer a\\b");
  ASSERT_EQ(c->ExecCommand(job::CatFile, 8, {"a\\b\r\nc", "", ""}, "hello").err, nullptr);
  auto seen = rec.Seen();
  ASSERT_EQ(seen.size(), 1u);
  // No ConnName or User line for empty names; the token goes unescaped.
  EXPECT_EQ(seen[0].raw,
            "POST /1/8 HTTP/1.1\r\nContent-Length:5\r\nAuthorization: Bearer a\\b\r\nJobID:1\r\n"
            "Param0:a\\\\b\\r\\nc\r\nParam1:\r\nParam2:\r\n\r\nhello");
  c->Close();
}

TEST(OmnixConnTest, TokenWithLineBreakIsRefusedBeforeSending) {
  Recorder rec;
  auto c = Dial(rec.server.Port());
  c->SetAuthToken("abc\nInjected:1");
  auto [r, err] = c->ExecCommand(job::CatHTTP, 1, {"x", "1"}, "");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "invalid auth token");
  EXPECT_EQ(c->JobsRunning(), 0);
  job::VOmnixJob fj;
  fj.AuthToken = "t\r\nx";
  EXPECT_EQ(c->ForwardJob(fj)->Error(), "invalid auth token");
  c->SetAuthToken("");
  ASSERT_EQ(c->ExecCommand(job::CatHTTP, 1, {"y", "1"}, "").err, nullptr);
  auto seen = rec.Seen();
  ASSERT_EQ(seen.size(), 1u);  // only the last job reached the server
  EXPECT_EQ(seen[0].headers.at("Param0"), "y");
  c->Close();
}

TEST(OmnixConnTest, NegativeResultCodesBecomeErrors) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    const std::vector<std::pair<int64_t, std::string>> answers = {
        {-404, R"({"error":"command unknown"})"},
        {-32, R"({"Error":"bad guid"})"},
        {-5, ""},
        {2, "E1"}};
    for (const auto& [code, body] : answers) {
      if (!p.Read(r)) return;
      p.Send(testing::Result(r.jobID, code, body));
    }
  });
  auto c = Dial(server.Port());
  {
    ExecResult r = c->Exec("x", "");
    ASSERT_NE(r.err, nullptr);
    EXPECT_EQ(r.code, -404);
    EXPECT_EQ(r.err->Error(), "command unknown");
    EXPECT_EQ(errors::No(r.err), -404);
    EXPECT_EQ(ReadAll(r.data.get()).value, R"({"error":"command unknown"})");
  }
  {
    ExecResult r = c->Exec("x", "");
    ASSERT_NE(r.err, nullptr);
    EXPECT_EQ(r.err->Error(), "bad guid");
    EXPECT_EQ(errors::No(r.err), 0);
  }
  {
    ExecResult r = c->Exec("x", "");
    ASSERT_NE(r.err, nullptr);
    EXPECT_EQ(r.err->Error(), "unknown error, response code -5");
    EXPECT_EQ(errors::No(r.err), 0);
  }
  {
    ExecResult r = c->Exec("x", "");
    ASSERT_EQ(r.err, nullptr);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(ReadAll(r.data.get()).value, "E1");
  }
  c->Close();
}

TEST(OmnixConnTest, NotConnectedSendsNothing) {
  auto c = OmnixConn::New();
  ExecResult r = c->Exec("x", "");
  ASSERT_NE(r.err, nullptr);
  EXPECT_EQ(r.err->Error(), "not connected");
  EXPECT_EQ(c->JobsRunning(), 0);
  job::VOmnixJob fj;
  EXPECT_EQ(c->ForwardJob(fj)->Error(), "not connected");
  EXPECT_EQ(c->Close(), nullptr);
}

TEST(OmnixConnTest, AlternativePortIsDialledWhenTheFirstFails) {
  Recorder rec;
  int closedPort;
  {
    FakeServer gone([](Peer&) {}, 0);
    closedPort = gone.Port();
  }
  auto c = OmnixConn::New();
  EXPECT_EQ(c->Connect("127.0.0.1", closedPort, rec.server.Port()), nullptr);
  EXPECT_EQ(c->ExecCommand(job::CatFile, 15, {}, "").err, nullptr);
  c->Close();
  auto d = OmnixConn::New();
  errors::Error err = d->Connect("127.0.0.1", closedPort, 0);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error().rfind("error dialing 127.0.0.1", 0), 0u) << err->Error();
}

TEST(OmnixConnTest, BuildURLSortsAndEscapes) {
  auto c = OmnixConn::New();
  EXPECT_EQ(c->Request("data/count").String("filter", "a b").Int("contest", 3).BuildURL(),
            "data/count?contest=3&filter=a+b");
  EXPECT_EQ(c->Request("contests/get").BuildURL(), "contests/get");
  EXPECT_EQ(c->Request("r")
                .Bool("b", true)
                .Decimal("d", decimal::Decimal::FromInt(2))
                .String("b", "later")
                .JSON("j", std::vector<int>{1, 2})
                .BuildURL(),
            "r?b=later&d=2&j=%5B1%2C2%5D");
}

TEST(OmnixConnTest, EmptyBodyEndsAtOnceAndBigBodyStreamsInChunkOrder) {
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  FakeServer server([&](Peer& p) {
    RawRequest r;
    if (!p.Read(r)) return;
    p.Send(testing::Result(r.jobID, 1, ""));
    if (!p.Read(r)) return;
    p.Send(testing::Result(r.jobID, 1, big));
    p.Read(r, 2000ms);
  });
  auto c = Dial(server.Port());
  auto [empty, err] = c->ExecCommand(job::CatHTTP, 1, {"a", "1"}, "");
  ASSERT_EQ(err, nullptr);
  char b[10];
  auto [n0, e0] = empty->Data->Read(b, sizeof b);
  EXPECT_EQ(n0, 0u);
  EXPECT_TRUE(errors::Is(e0, job::ErrEOF));

  auto [res, err2] = c->ExecCommand(job::CatHTTP, 1, {"b", "1"}, "");
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(res->ContentLength, static_cast<int64_t>(big.size()));
  std::string got;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto [n, rerr] = res->Data->Read(buf.data(), buf.size());
    if (rerr) {
      EXPECT_TRUE(errors::Is(rerr, job::ErrEOF)) << rerr->Error();
      break;
    }
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, 64u * 1024);  // never more than one received chunk
    got.append(buf.data(), n);
  }
  EXPECT_EQ(got, big);
  c->Close();
}

TEST(OmnixConnTest, BodyBytesReachTheReaderWhileTheRestIsOutstanding) {
  // The server sends part of a body and holds the rest back until the
  // reader has seen that part: what came must not wait for more. The part
  // fills the receiver's head buffer and then one whole body read, so the
  // receiver has just read all it asked for when the stream goes quiet.
  const size_t headLen = testing::Result(1, 2, std::string(36000, 'b')).size() - 36000;
  const size_t first = 4096 - headLen + 64 * 1024;
  const std::string body(first + 10, 'b');
  std::promise<void> seen;
  std::shared_future<void> seenFuture = seen.get_future().share();
  std::atomic<bool> waitedInVain{false};
  FakeServer server([&](Peer& p) {
    RawRequest r;
    if (!p.Read(r)) return;
    const std::string full = testing::Result(r.jobID, 2, body);
    p.Send(full.substr(0, full.size() - 10));
    if (seenFuture.wait_for(5s) != std::future_status::ready) waitedInVain = true;
    p.Send(full.substr(full.size() - 10));
    p.Read(r, 2000ms);
  });
  auto c = Dial(server.Port());
  auto [res, err] = c->ExecCommand(job::CatHTTP, 1, {"a", "1"}, "");
  ASSERT_EQ(err, nullptr);
  std::vector<char> buf(64 * 1024);
  size_t got = 0;
  bool signalled = false;
  for (;;) {
    auto [n, rerr] = res->Data->Read(buf.data(), buf.size());
    got += n;
    if (!signalled && got >= first) {
      seen.set_value();
      signalled = true;
    }
    if (rerr) {
      EXPECT_TRUE(errors::Is(rerr, job::ErrEOF)) << rerr->Error();
      break;
    }
  }
  EXPECT_FALSE(waitedInVain);
  EXPECT_EQ(got, body.size());
  c->Close();
}

TEST(OmnixConnTest, LateResultGoesToTheUnclaimedQueueOrIsDropped) {
  for (bool withQueue : {true, false}) {
    SCOPED_TRACE(withQueue);
    FakeServer server([](Peer& p) {
      RawRequest late, next;
      if (!p.Read(late)) return;
      // Answer only after the job has given up, then the next job.
      if (!p.Read(next)) return;
      p.Send(testing::Result(late.jobID, 2, std::string(300000, 'L')));
      p.Send(testing::Result(next.jobID, 2, "next"));
      p.Read(next, 2000ms);
    });
    auto c = Dial(server.Port());
    auto unclaimed = std::make_shared<JobResultChan>(4);
    if (withQueue) c->SetOnJobResultChan(unclaimed);
    auto [r1, err1] = c->ExecCommandWithTimeout(job::CatHTTP, 1, {"slow", "1"}, "", 100ms);
    ASSERT_NE(err1, nullptr);
    EXPECT_EQ(err1->Error(), "timeout (job 1)");
    EXPECT_EQ(c->JobsRunning(), 0);
    ExecResult r2 = c->Exec("next", "");
    ASSERT_EQ(r2.err, nullptr);
    EXPECT_EQ(ReadAll(r2.data.get()).value, "next");
    if (withQueue) {
      auto late = unclaimed->ReceiveFor(5s);
      ASSERT_TRUE(late.has_value());
      EXPECT_EQ((*late)->JobID, 1);
      EXPECT_EQ(ReadAll((*late)->Data.get()).value, std::string(300000, 'L'));
    }
    c->Close();
  }
}

TEST(OmnixConnTest, UnreadOlderResultDoesNotDelayANewerOne) {
  const std::string big(2 << 20, 'A');
  FakeServer server([&](Peer& p) {
    RawRequest a, b;
    if (!p.Read(a)) return;
    p.Send(testing::Result(a.jobID, 2, big));
    if (!p.Read(b)) return;
    p.Send(testing::Result(b.jobID, 2, "B"));
    p.Read(b, 2000ms);
  });
  auto c = Dial(server.Port());
  auto [ra, erra] = c->ExecCommand(job::CatHTTP, 1, {"a", "1"}, "");
  ASSERT_EQ(erra, nullptr);
  // A's body is not read: it is held back while A is the newest job, and
  // buffered once B was sent.
  ExecResult rb = c->Exec("b", "");
  ASSERT_EQ(rb.err, nullptr);
  EXPECT_EQ(ReadAll(rb.data.get()).value, "B");
  EXPECT_EQ(ReadAll(ra->Data.get()).value, big);
  c->Close();
}

TEST(OmnixConnTest, OlderBodyPastTheBufferLimitFailsOnlyItsReader) {
  const std::string big(300000, 'A');
  FakeServer server([&](Peer& p) {
    RawRequest a, b;
    if (!p.Read(a) || !p.Read(b)) return;
    // The first job (number 1) gets the big body, whichever came first.
    p.Send(testing::Result(1, 2, big));
    p.Send(testing::Result(2, 2, "B"));
    p.Read(b, 2000ms);
  });
  auto c = Dial(server.Port());
  c->SetResultBufferLimit(100000);
  std::atomic<bool> aDone{false};
  errors::Result<JobResultPtr> ra;
  std::thread ta([&] {
    ra = c->ExecCommand(job::CatHTTP, 1, {"a", "1"}, "");
    aDone = true;
  });
  // Job b must be sent after job a, so that a is the older one.
  while (c->JobsRunning() < 1) std::this_thread::sleep_for(1ms);  // waits on the other task
  ExecResult rb = c->Exec("b", "");
  ta.join();
  ASSERT_EQ(ra.err, nullptr);
  ASSERT_EQ(rb.err, nullptr);
  EXPECT_EQ(ReadAll(rb.data.get()).value, "B");
  auto [text, err] = ReadAll(ra.value->Data.get());
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->Error().find("buffer limit"), std::string::npos) << err->Error();
  EXPECT_TRUE(c->Connected());
  c->Close();
}

TEST(OmnixConnTest, CloseMidBodyGivesBufferedBytesThenUnexpectedEnd) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    if (!p.Read(r)) return;
    std::string full = testing::Result(r.jobID, 2, std::string(100, 'x'));
    p.Send(full.substr(0, full.size() - 60));  // 40 bytes of the body
    std::this_thread::sleep_for(50ms);
    p.Close();
  });
  auto c = Dial(server.Port());
  std::atomic<int> calls{0};
  c->SetOnDisconnect([&] { ++calls; });
  auto triggers = std::make_shared<TriggerChan>(helpers::kRendezvous);
  c->SetOnTriggerChan(triggers);
  auto [r, err] = c->ExecCommand(job::CatHTTP, 1, {"a", "1"}, "");
  ASSERT_EQ(err, nullptr);
  auto [text, rerr] = ReadAll(r->Data.get());
  EXPECT_EQ(text, std::string(40, 'x'));
  ASSERT_NE(rerr, nullptr);
  EXPECT_TRUE(errors::Is(rerr, job::ErrUnexpectedEOF));
  // The queue closes after the callback has run.
  EXPECT_EQ(triggers->Receive(), std::nullopt);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->Exec("x", "").err->Error(), "not connected");
}

TEST(OmnixConnTest, AJobWaitingWhenThePeerEndsFailsAtOnce) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    p.Read(r);  // then hangs up without an answer
  });
  auto c = Dial(server.Port());
  auto waiting = std::async(std::launch::async, [&] {
    return c->ExecCommandWithTimeout(job::CatFile, 99, {}, "", std::chrono::minutes(10)).err;
  });
  // Far below the job's own time-out: only a guard against a hang.
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  errors::Error err = waiting.get();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "connection lost (job 1)");
  EXPECT_EQ(c->JobsRunning(), 0);
}

TEST(OmnixConnTest, CloseRunsNoCallbackAndClosesTheTriggerQueue) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    p.Read(r, 3000ms);
  });
  auto c = Dial(server.Port());
  std::atomic<int> calls{0};
  c->SetOnDisconnect([&] { ++calls; });
  auto triggers = std::make_shared<TriggerChan>(helpers::kRendezvous);
  c->SetOnTriggerChan(triggers);
  EXPECT_EQ(c->Close(), nullptr);
  EXPECT_TRUE(triggers->Closed());
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(c->Close(), nullptr);  // a second close does nothing
}

TEST(OmnixConnTest, CloseInsideTheDisconnectCallback) {
  FakeServer server([](Peer& p) { p.Close(); });
  auto c = OmnixConn::New();
  std::atomic<bool> called{false};
  std::weak_ptr<OmnixConn> weak = c;
  // In place before the connect: the peer may hang up at once.
  c->SetOnDisconnect([&] {
    if (auto s = weak.lock()) {
      EXPECT_EQ(s->Close(), nullptr);
    }
    called = true;
  });
  ASSERT_EQ(c->Connect("127.0.0.1", server.Port(), 0), nullptr);
  for (int i = 0; i < 500 && !called; ++i) std::this_thread::sleep_for(10ms);  // the peer hangs up
  EXPECT_TRUE(called.load());
  c.reset();  // the last reference may go while the receiver finishes
}

TEST(OmnixConnTest, PushesResultsAndStrayResponsesOnOneStream) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    if (!p.Read(r)) return;
    // A response without numbers is skipped (its body not read), a push
    // goes to the trigger queue, header names match in any case.
    p.Send("HTTP/1.1 200 OK\r\nJobID:abc\r\n\r\n");
    p.Send(
        "HTTP/1.1 200 OK\r\ntriggerid:9\r\nRESULT:3\r\nbib:12\r\nRawDataID:x\r\n"
        "SplitName:Finish\r\ncontent-length:7\r\n\r\n{\"a\":1}");
    p.Send("HTTP/1.1 200 OK\r\njobid:" + std::to_string(r.jobID) +
           "\r\nresult:1\r\nContent-Length:2\r\n\r\nok");
    p.Read(r, 2000ms);
  });
  auto c = Dial(server.Port());
  auto triggers = std::make_shared<TriggerChan>(helpers::kRendezvous);
  c->SetOnTriggerChan(triggers);
  std::shared_ptr<const job::TriggerResult> got;
  std::thread reader([&] {
    if (auto t = triggers->Receive()) got = *t;
  });
  ExecResult r = c->Exec("x", "");
  reader.join();
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(ReadAll(r.data.get()).value, "ok");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->TriggerID, 9);
  EXPECT_EQ(got->Result, 3);
  EXPECT_EQ(got->Bib, 12);
  EXPECT_EQ(got->RawDataID, 0);
  EXPECT_EQ(got->SplitName, "Finish");
  EXPECT_EQ(got->Data.Bytes, "{\"a\":1}");
  EXPECT_EQ(c->BytesReceived(), 9);
  c->Close();
}

TEST(OmnixConnTest, MalformedHeadsEndTheConnection) {
  const std::vector<std::string> heads = {
      "HTTP/1.1 200 OK\r\nJobID:1\r\nContent-Length:-5\r\n\r\n",
      "HTTP/1.1 200 OK\r\nX:" + std::string(100000, 'a') + "\r\n\r\n",
      "garbage\r\n\r\n",
  };
  for (const std::string& head : heads) {
    // The head goes out only once the callback is in place: sent at once, the
    // connection could end before there is anyone to tell.
    std::promise<void> armed;
    std::shared_future<void> ready = armed.get_future().share();
    FakeServer server([&, ready](Peer& p) {
      ready.wait();
      p.Send(head);
      p.Quiet(3000ms);
    });
    auto c = Dial(server.Port());
    // The callback may run after the loop below has moved on: it owns its counter.
    auto calls = std::make_shared<std::atomic<int>>(0);
    c->SetOnDisconnect([calls] { ++*calls; });
    armed.set_value();
    for (int i = 0; i < 500 && *calls == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(c->Connected()) << head.substr(0, 40);
    EXPECT_EQ(calls->load(), 1) << head.substr(0, 40);
    c->Close();
  }
}

TEST(OmnixConnTest, ForwardJobWritesTheJobsOwnFieldsAndExactBody) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    if (!p.Read(r)) return;
    EXPECT_EQ(r.raw,
              "POST /21/0 HTTP/1.1\r\nContent-Length:10\r\nUser:bo\\nb\r\nConnName:Finish\r\n"
              "Authorization: T\r\nJobID:77\r\nParam0:p\r\n\r\n0123456789");
    p.Send(testing::Result(77, 1, "fwd"));
    if (!p.Read(r)) return;
    EXPECT_EQ(r.raw, "GET /1/99 HTTP/1.1\r\nJobID:0\r\n\r\n");
    // The third job announces more than it has: the client must hang up.
    EXPECT_FALSE(p.Read(r, 3000ms));
    EXPECT_EQ(p.Pending().find("Content-Length:20\r\n") != std::string::npos, true);
  });
  auto c = Dial(server.Port());
  c->SetUserName("own");
  c->SetConnName("own");
  c->SetAuthToken("own");
  auto unclaimed = std::make_shared<JobResultChan>(4);
  c->SetOnJobResultChan(unclaimed);
  job::VOmnixJob j;
  j.ForeignID = 77;
  j.Category = job::CatHTTP;
  j.SubCategory = 0;
  j.Param = {"p"};
  j.UserNameForHistory = "bo\nb";
  j.ConnectionName = "Finish";
  j.AuthToken = "T";
  j.ContentLength = 10;
  j.Data = std::make_unique<job::StringReader>("0123456789ABC");  // more than announced
  ASSERT_EQ(c->ForwardJob(j), nullptr);
  auto res = unclaimed->ReceiveFor(5s);
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ((*res)->JobID, 77);
  EXPECT_EQ(ReadAll((*res)->Data.get()).value, "fwd");
  EXPECT_EQ(c->BytesSent(), 10);  // the body; a forwarded head is not counted

  job::VOmnixJob marker;
  marker.Category = job::CatFile;
  marker.SubCategory = 99;
  ASSERT_EQ(c->ForwardJob(marker), nullptr);

  job::VOmnixJob shortJob;
  shortJob.Category = job::CatHTTP;
  shortJob.ContentLength = 20;
  shortJob.Data = std::make_unique<job::StringReader>("only ten b");
  errors::Error err = c->ForwardJob(shortJob);
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(errors::Is(err, job::ErrUnexpectedEOF));
  EXPECT_FALSE(c->Connected());
  server.Join();
}

TEST(OmnixConnTest, ManyTasksShareOneConnectionAnsweredOutOfOrder) {
  constexpr int kThreads = 8, kEach = 200;
  FakeServer server([](Peer& p) {
    // Answers in pairs, the second request of each pair first.
    RawRequest a, b;
    for (;;) {
      if (!p.Read(a, 3000ms)) return;
      if (!p.Read(b, 20ms)) {
        p.Send(testing::Result(a.jobID, 2, a.headers["Param0"]));
        continue;
      }
      p.Send(testing::Result(b.jobID, 2, b.headers["Param0"]) +
             testing::Result(a.jobID, 2, a.headers["Param0"]));
    }
  });
  auto c = Dial(server.Port());
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string route = "r" + std::to_string(t) + "_" + std::to_string(i);
        ExecResult r = c->Exec(route, "");
        if (!r.err && ReadAll(r.data.get()).value == route) ++ok;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), kThreads * kEach);
  EXPECT_EQ(c->JobsRunning(), 0);
  c->Close();
}

}  // namespace
}  // namespace omnix::omnixconn

namespace omnix::omnixconn {
namespace {

// Answers file/modjobids and trigger/create as an event server would, and
// counts the jobs.
struct CounterServer {
  std::atomic<int> jobs{0};            // jobs answered
  std::atomic<int> triggerReplies{0};  // answers to trigger/create so far
  std::string firstTriggerAnswer;      // the answer of the first trigger/create
  std::atomic<bool> pushSent{false};
  FakeServer server;

  explicit CounterServer(std::string firstAnswer)
      : firstTriggerAnswer(std::move(firstAnswer)), server([this](Peer& p) { Serve(p); }) {}

  void Serve(Peer& p) {
    RawRequest r;
    while (p.Read(r, 3000ms)) {
      ++jobs;
      const std::string route = r.headers["Param0"];
      if (route == "file/modjobids") {
        p.Send(testing::Result(r.jobID, 2, "17;5"));
      } else if (route == "trigger/create?type=8&poll=0") {
        const bool first = triggerReplies++ == 0;
        p.Send(testing::Result(r.jobID, 2, first ? firstTriggerAnswer : "9"));
        if (first && firstTriggerAnswer != "9") continue;
        // A change right after: the counters come pushed.
        p.Send(testing::Push(9, "18;6"));
        pushSent = true;
      } else {
        p.Send(testing::Result(r.jobID, -404, R"({"error":"command unknown"})"));
      }
    }
  }
};

TEST(OmnixConnCountersTest, CountersArePushedAfterTwoJobs) {
  CounterServer s("9");
  auto c = Dial(s.server.Port());
  const int64_t first = c->ModJobID();
  EXPECT_TRUE(first == 17 || first == 18) << first;  // the push may already be in
  for (int i = 0; i < 500 && c->ModJobID() != 18; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(c->ModJobID(), 18);
  EXPECT_EQ(c->ModJobIDSettings(), 6);
  EXPECT_EQ(s.jobs.load(), 2);
  c->Close();
}

TEST(OmnixConnCountersTest, TwoTasksAskingFirstMakeOneTrigger) {
  CounterServer s("9");
  auto c = Dial(s.server.Port());
  std::thread a([&] { c->ModJobIDSettings(); });
  std::thread b([&] { c->ModJobID(); });
  a.join();
  b.join();
  EXPECT_EQ(s.jobs.load(), 2);
  c->Close();
}

TEST(OmnixConnCountersTest, FailedCreationIsTriedAgain) {
  CounterServer s("0");
  auto c = Dial(s.server.Port());
  EXPECT_EQ(c->ModJobID(), 17);  // the counters were read; the trigger failed
  EXPECT_EQ(s.jobs.load(), 2);
  c->ModJobID();  // tries again: two more jobs
  EXPECT_EQ(s.jobs.load(), 4);
  for (int i = 0; i < 500 && c->ModJobID() != 18; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(c->ModJobID(), 18);
  EXPECT_EQ(s.jobs.load(), 4);
  c->Close();
}

TEST(OmnixConnCountersTest, ParseModJobIDs) {
  const struct {
    std::string text;
    int64_t a, b;
  } cases[] = {{"17;5", 17, 5}, {"17", 17, 0}, {"", 0, 0}, {"x;4;9", 0, 4}, {"3;y", 3, 0}};
  for (const auto& c : cases) {
    ModJobIDPair p = ParseModJobIDs(c.text);
    EXPECT_EQ(p.modJobID, c.a) << c.text;
    EXPECT_EQ(p.modJobIDSettings, c.b) << c.text;
  }
}

TEST(OmnixConnLoginTest, TokenTravelsOnTheLoginJobOnly) {
  Recorder rec;
  auto c = Dial(rec.server.Port());
  c->SetAuthToken("lasting");
  EXPECT_EQ(c->LoginAuthToken("once", "de"), nullptr);
  ASSERT_EQ(c->ExecCommand(job::CatHTTP, 1, {"x", "1"}, "").err, nullptr);
  auto seen = rec.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].raw,
            "GET /1/14 HTTP/1.1\r\nAuthorization: once\r\nJobID:1\r\nParam0:\r\nParam1:\r\n"
            "Param2:de\r\n\r\n");
  EXPECT_EQ(seen[1].headers.at("Authorization"), " lasting");
  EXPECT_EQ(c->LoginAuthToken("bad\ntoken", "")->Error(), "invalid auth token");
  c->Close();
}

TEST(OmnixConnSettingsTest, SettingNamesMustBeUTF8) {
  auto c = OmnixConn::New();  // nothing is sent, so no server is needed
  auto [m, err] = c->SettingsGetSettings({"ok", "bad\xff"});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "\"bad\xff\" is not valid utf8 string");
  EXPECT_EQ(errors::No(err), 400);
}

TEST(OmnixConnSettingsTest, OneNameUsesNameAndOthersNames) {
  FakeServer server([](Peer& p) {
    RawRequest r;
    while (p.Read(r, 3000ms)) {
      p.Send(testing::Result(r.jobID, 1, R"({"Route":")" + r.headers["Param0"] + R"("})"));
    }
  });
  auto c = Dial(server.Port());
  const struct {
    std::vector<std::string> names;
    std::string route;
  } cases[] = {{{"A B"}, "settings/getsettings?name=A+B"},
               {{"A", "B"}, "settings/getsettings?names=A%2CB"},
               {{}, "settings/getsettings?names="}};
  for (const auto& tc : cases) {
    auto [m, err] = c->SettingsGetSettings(tc.names);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(variant::ToString(m.at("Route")), tc.route);
  }
  auto [info, ierr] = c->FileInfo({"X", "Y"});
  ASSERT_EQ(ierr, nullptr);
  EXPECT_EQ(variant::ToString(info.at("Route")), "file/info?addSettings=X%2CY");
  c->Close();
}

}  // namespace
}  // namespace omnix::omnixconn

namespace omnix::omnixconn {
namespace {

namespace fs = std::filesystem;

// A private folder with a working folder inside, for the start tests; the
// event server port points at a port nobody listens on.
class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("omnix_start_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "OmnixServer2");
    SetStartBaseDir((root_ / "work").string());
    {
      FakeServer gone([](Peer&) {}, 0);
      port_ = gone.Port();
    }
    SetEventServerPort(port_);
  }
  void TearDown() override {
    SetStartPause(nullptr);
    SetStartBaseDir("");
    SetEventServerPort(1023);
    platform::SetSettingsStorePath("");
    fs::remove_all(root_);
  }
  // A program at the first place that notes its arguments and starts nothing.
  fs::path Recorder(fs::perms mode) {
    const fs::path exe = root_ / "OmnixServer2" / "OmnixServer2";
    {
      std::ofstream out(exe);
      out << "#!/bin/sh\necho \"$@\" > '" << (root_ / "args.txt").string() << "'\n";
    }
    fs::permissions(exe, mode);
    return exe;
  }
  // Counts the pauses after a start instead of sleeping through them.
  void CountPauses() {
    SetStartPause([this](std::chrono::milliseconds) { ++pauses_; });
  }
  std::string Args() {
    std::ifstream in(root_ / "args.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
  int port_ = 0;
  std::atomic<int> pauses_{0};  // pauses after a start, with CountPauses
};

TEST_F(StartTest, LocalServerIsStartedOnceAndDialledAgainAfterASecond) {
  Recorder(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  CountPauses();
  auto c = OmnixConn::New();
  StartResult r = c->StartConnectOpen((root_ / "events" / "a.omnix").string());
  ASSERT_NE(r.err, nullptr);  // nothing listens after the start either
  EXPECT_EQ(r.err->Error().rfind("error dialing 127.0.0.1", 0), 0u) << r.err->Error();
  EXPECT_EQ(pauses_, 1);
  EXPECT_EQ(r.pid, 0);
  for (int i = 0; i < 200 && Args().empty(); ++i) std::this_thread::sleep_for(10ms);  // the script
  EXPECT_EQ(Args(),
            "-port=" + std::to_string(port_) + " -eventDir=" + (root_ / "events").string() + "\n");
}

TEST_F(StartTest, LocalServerIsDialledExactlyTwiceWithASecondBetween) {
  Recorder(fs::perms::owner_all);
  // The server comes up while the start pauses; it counts the connections
  // it accepts and answers the open on the first. The test's own last
  // connection, marked, shows that the client made no further one.
  std::atomic<int> accepted{0};
  std::atomic<bool> clientFirst{false};
  std::optional<FakeServer> server;
  std::vector<std::chrono::milliseconds> pauses;
  SetStartPause([&](std::chrono::milliseconds d) {
    pauses.push_back(d);
    // The program was started before the pause.
    for (int i = 0; i < 500 && Args().empty(); ++i) std::this_thread::sleep_for(10ms);
    server.emplace(
        [&](Peer& p) {
          const int n = ++accepted;
          RawRequest r;
          if (!p.Read(r, 5000ms)) return;
          if (r.line.rfind("END", 0) == 0) return;
          if (n == 1) clientFirst = true;
          p.Send(testing::Result(r.jobID, 0, "EV1"));
          p.Read(r, 5000ms);
        },
        2, "127.0.0.1", port_);
  });
  auto c = OmnixConn::New();
  StartResult r = c->StartConnectOpen((root_ / "events" / "a.omnix").string());
  SetStartPause(nullptr);
  ASSERT_EQ(r.err, nullptr) << r.err->Error();
  EXPECT_EQ(r.text, "EV1");
  ASSERT_EQ(pauses.size(), 1u);  // the first connect failed, once
  EXPECT_EQ(pauses[0], 1000ms);
  EXPECT_EQ(Args(),
            "-port=" + std::to_string(port_) + " -eventDir=" + (root_ / "events").string() + "\n");
  c->Close();
  {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string end = "END / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fd, end.data(), end.size(), MSG_NOSIGNAL), static_cast<ssize_t>(end.size()));
    server->Join();
    ::close(fd);
  }
  EXPECT_TRUE(clientFirst);
  EXPECT_EQ(accepted, 2);
}

TEST_F(StartTest, ProgramOthersMayChangeIsNotStarted) {
  Recorder(fs::perms::owner_all | fs::perms::group_all);
  CountPauses();
  auto c = OmnixConn::New();
  StartResult r = c->StartConnectOpen((root_ / "a.omnix").string());
  ASSERT_NE(r.err, nullptr);
  EXPECT_EQ(pauses_, 0);  // no wait: nothing was started
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Args(), "");
}

TEST_F(StartTest, MappedDriveGoesToItsComputerAndStartsNothing) {
  Recorder(fs::perms::owner_all);
  const fs::path store = root_ / "store.json";
  {
    std::ofstream out(store);
    out << R"({"HKEY_CURRENT_USER":{"Network\\N":{"RemotePath":"\\\\127.0.0.2\\share"}}})";
  }
  platform::SetSettingsStorePath(store.string());
  std::string opened;
  FakeServer remote(
      [&](Peer& p) {
        RawRequest r;
        if (!p.Read(r)) return;
        opened = r.headers["Param0"];
        p.Send(testing::Result(r.jobID, 0, "EV7"));
        p.Read(r, 500ms);
      },
      1, "127.0.0.2", 0);
  SetEventServerPort(remote.Port());
  auto c = OmnixConn::New();
  StartResult r = c->StartConnectOpen("N:\\e\\a.omnix");
  ASSERT_EQ(r.err, nullptr) << r.err->Error();
  EXPECT_EQ(r.text, "EV7");
  c->Close();
  remote.Join();
  EXPECT_EQ(job::decodeParam(opened), "\\\\127.0.0.2\\share\\e\\a.omnix");

  // A remote computer that does not answer: no start, no wait.
  SetEventServerPort(port_);
  CountPauses();
  auto d = OmnixConn::New();
  StartResult none = d->StartConnectOpen("N:\\e\\a.omnix");
  ASSERT_NE(none.err, nullptr);
  EXPECT_EQ(none.err->Error().rfind("error dialing 127.0.0.2", 0), 0u) << none.err->Error();
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(Args(), "");
}

TEST_F(StartTest, HostOfAFileNameMustBePlain) {
  auto c = OmnixConn::New();
  for (const char* name : {"\\\\evil:99\\share\\a.omnix", "\\\\\\a.omnix", "\\\\h st\\a.omnix"}) {
    StartResult r = c->StartConnectOpen(name);
    ASSERT_NE(r.err, nullptr) << name;
    EXPECT_EQ(r.err->Error().rfind("invalid host name in file name", 0), 0u) << r.err->Error();
  }
  EXPECT_EQ(Args(), "");
}

}  // namespace
}  // namespace omnix::omnixconn

namespace omnix::omnixconn {
namespace {

TEST(OmnixConnReconnectTest, SameObjectConnectsAgainAfterThePeerEnded) {
  FakeServer server(
      [](Peer& p) {
        RawRequest r;
        if (!p.Read(r, 3000ms)) return;
        p.Send(testing::Result(r.jobID, 2, "once"));
        p.Close();  // the first connection ends after one job; the second answers on
      },
      2);
  auto c = Dial(server.Port());
  ExecResult first = c->Exec("a", "");
  ASSERT_EQ(first.err, nullptr);
  EXPECT_EQ(ReadAll(first.data.get()).value, "once");
  for (int i = 0; i < 500 && c->Connected(); ++i) std::this_thread::sleep_for(10ms);  // peer ends
  ASSERT_FALSE(c->Connected());
  ASSERT_EQ(c->Connect("127.0.0.1", server.Port(), 0), nullptr);
  ExecResult second = c->Exec("b", "");
  ASSERT_EQ(second.err, nullptr);
  EXPECT_EQ(ReadAll(second.data.get()).value, "once");
  EXPECT_EQ(c->Close(), nullptr);
}

}  // namespace
}  // namespace omnix::omnixconn
