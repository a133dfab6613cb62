#include "omnixbase/omnixclient/triggers/triggers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "omnixbase/omnixconn/fake_server_testing.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient::triggers {
namespace {

using namespace std::chrono_literals;
using omnixconn::testing::FakeServer;
using omnixconn::testing::Peer;
using omnixconn::testing::Push;
using omnixconn::testing::RawRequest;
using omnixconn::testing::Result;

// A fake event server whose answers a test writes per route; pushes go out
// when the test asks for them, between the answers.
class ScriptedServer {
 public:
  using Answer = std::function<void(Peer&, const RawRequest&)>;
  explicit ScriptedServer(Answer answer)
      : answer_(std::move(answer)), server_([this](Peer& p) { serve(p); }) {}
  ~ScriptedServer() { HangUp(); }

  int Port() const { return server_.Port(); }
  // Sends bytes on the connection from the server's task.
  void Send(std::string bytes) {
    std::lock_guard lock(mu_);
    outbox_.push_back(std::move(bytes));
  }
  void HangUp() { hangUp_ = true; }
  std::vector<std::string> Routes() {
    std::lock_guard lock(mu_);
    return routes_;
  }

 private:
  void serve(Peer& p) {
    RawRequest r;
    while (!hangUp_) {
      flush(p);
      if (!p.Read(r, 5ms)) continue;
      {
        std::lock_guard lock(mu_);
        routes_.push_back(r.headers["Param0"]);
      }
      answer_(p, r);
    }
    flush(p);
    p.Close();
  }
  void flush(Peer& p) {
    std::vector<std::string> out;
    {
      std::lock_guard lock(mu_);
      out.swap(outbox_);
    }
    for (auto& b : out) p.Send(b);
  }

  Answer answer_;
  std::mutex mu_;                    // guards outbox_ and routes_
  std::vector<std::string> outbox_;  // bytes to send
  std::vector<std::string> routes_;  // routes of the jobs seen
  std::atomic<bool> hangUp_{false};  // end the connection
  FakeServer server_;                // declared last: its task uses the members above
};

// Answers trigger/create with the next number from 9 on, anything else 0.
ScriptedServer::Answer Numbering() {
  auto next = std::make_shared<std::atomic<int>>(9);
  return [next](Peer& p, const RawRequest& r) {
    const std::string& route = r.headers.at("Param0");
    if (route.rfind("trigger/create", 0) == 0) {
      p.Send(Result(r.jobID, 2, std::to_string((*next)++)));
    } else {
      p.Send(Result(r.jobID, 0, ""));
    }
  };
}

std::shared_ptr<omnixconn::OmnixConn> Dial(int port) {
  auto c = omnixconn::OmnixConn::New();
  EXPECT_EQ(c->Connect("127.0.0.1", port, 0), nullptr);
  return c;
}

TEST(TriggersTest, ExporterTriggerSendsEveryValueInOrder) {
  ScriptedServer s(Numbering());
  auto c = Dial(s.Port());
  auto t = New(c);
  auto out = std::make_shared<helpers::Channel<ExporterMessage>>(helpers::kRendezvous);
  auto [id, err] = t->CreateExporterTrigger(3, 0, out);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(id, 9);
  ASSERT_EQ(s.Routes().size(), 1u);
  EXPECT_EQ(s.Routes()[0],
            "trigger/create?contest=0&exporterID=3&fields=&filter=&names=&poll=0&replayFrom=0&"
            "result=0&splitname=&type=5");
  const std::string body = R"({"DestType":"TCP","Dest":"h:1","Data":"x","MTB":5,"MQL":0})";
  s.Send("HTTP/1.1 200 OK\r\nTriggerID:9\r\nBib:12\r\nRawDataID:77\r\nContent-Length:" +
         std::to_string(body.size()) + "\r\n\r\n" + body);
  auto m = out->ReceiveFor(5s);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Bib, 12);
  EXPECT_EQ(m->RawDataID, 77);
  EXPECT_EQ(m->Data.DestType, "TCP");
  EXPECT_EQ(m->Data.Dest, "h:1");
  EXPECT_EQ(m->Data.MTB, 5);
  c->Close();
}

TEST(TriggersTest, NamesAreJoinedAndAnAnswerOfZeroFails) {
  auto answer = [](Peer& p, const RawRequest& r) { p.Send(Result(r.jobID, 2, "0")); };
  ScriptedServer s(answer);
  auto c = Dial(s.Port());
  auto t = New(c);
  auto q = std::make_shared<Queue>(helpers::kRendezvous);
  auto [id, err] = t->Create(q, 9, 0, 0, "", 0, {"Name1", "Name2"}, "", "", nullptr, 0);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "invalid triggerID creating trigger");
  EXPECT_EQ(t->Count(), 0);
  ASSERT_EQ(s.Routes().size(), 1u);
  EXPECT_NE(s.Routes()[0].find("&names=Name1%2CName2&"), std::string::npos) << s.Routes()[0];
  c->Close();
}

TEST(TriggersTest, UnknownPushDroppedLateSubscriberLoses) {
  ScriptedServer s(Numbering());
  auto c = Dial(s.Port());
  auto t = New(c);
  auto q = std::make_shared<Queue>(helpers::kRendezvous);
  auto [id, err] = t->Create(q, 4, 0, 0, "", 0, {}, "", "", nullptr, 0);
  ASSERT_EQ(err, nullptr);
  // A push for an ID nobody has, then one for ours: only ours arrives. The
  // subscriber waits before the pushes go out, as it has 10 ms to take one.
  auto pending = std::async(std::launch::async, [&] { return q->ReceiveFor(5s); });
  std::this_thread::sleep_for(30ms);
  s.Send(Push(55, "unknown"));
  s.Send(Push(id, "mine"));
  auto m = pending.get();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((*m)->Data.Bytes, "mine");
  // Nobody waits for the next one: 50 ms later it is gone.
  s.Send(Push(id, "missed"));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(q->ReceiveFor(50ms).has_value());
  pending = std::async(std::launch::async, [&] { return q->ReceiveFor(5s); });
  std::this_thread::sleep_for(30ms);
  s.Send(Push(id, "next"));
  m = pending.get();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((*m)->Data.Bytes, "next");
  c->Close();
}

TEST(TriggersTest, PushBeforeTheCreateAnswerReachesTheSubscriber) {
  auto answer = [](Peer& p, const RawRequest& r) {
    // A replay: the first message goes out before the trigger's ID.
    p.Send(Push(9, "first") + Result(r.jobID, 2, "9"));
  };
  ScriptedServer s(answer);
  auto c = Dial(s.Port());
  auto t = New(c);
  auto q = std::make_shared<Queue>(helpers::kRendezvous);
  auto [id, err] = t->Create(q, 4, 0, 0, "", 0, {}, "", "", nullptr, 1);
  ASSERT_EQ(err, nullptr);
  auto m = q->ReceiveFor(5s);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ((*m)->Data.Bytes, "first");
  c->Close();
}

TEST(TriggersTest, HangUpClosesEverySubscriberAndKeepsTheCount) {
  ScriptedServer s(Numbering());
  auto c = Dial(s.Port());
  auto t = New(c);
  auto plain = std::make_shared<Queue>(helpers::kRendezvous);
  ASSERT_EQ(t->Create(plain, 4, 0, 0, "", 0, {}, "", "", nullptr, 0).err, nullptr);
  auto counters = std::make_shared<helpers::Channel<ModJobIDs>>(helpers::kRendezvous);
  auto [cid, cerr] = t->CreateModJobIDTrigger(counters);
  ASSERT_EQ(cerr, nullptr);
  s.Send(Push(cid, "18;6"));
  auto got = counters->ReceiveFor(5s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->ModJobID, 18);
  EXPECT_EQ(got->ModJobIDSettings, 6);
  s.HangUp();
  EXPECT_FALSE(plain->ReceiveFor(5s).has_value());
  EXPECT_TRUE(plain->Closed());
  EXPECT_FALSE(counters->ReceiveFor(5s).has_value());
  EXPECT_TRUE(counters->Closed());
  EXPECT_EQ(t->Count(), 2);
  t->Close();
  EXPECT_EQ(t->Count(), 0);
}

TEST(TriggersTest, DeleteClosesTheQueueAndAsksTheServerAnyway) {
  ScriptedServer s(Numbering());
  auto c = Dial(s.Port());
  auto t = New(c);
  auto q = std::make_shared<Queue>(helpers::kRendezvous);
  auto [id, err] = t->Create(q, 4, 0, 0, "", 0, {}, "", "", nullptr, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(t->Delete(id), nullptr);
  EXPECT_TRUE(q->Closed());
  EXPECT_EQ(t->Count(), 0);
  EXPECT_EQ(t->Delete(1234), nullptr);
  EXPECT_EQ(t->Replay(5, 100), nullptr);
  auto routes = s.Routes();
  ASSERT_EQ(routes.size(), 4u);
  EXPECT_EQ(routes[1], "trigger/delete?id=" + std::to_string(id));
  EXPECT_EQ(routes[2], "trigger/delete?id=1234");
  EXPECT_EQ(routes[3], "trigger/replay?from=100&id=5");
  c->Close();
}

}  // namespace
}  // namespace omnix::omnixclient::triggers
