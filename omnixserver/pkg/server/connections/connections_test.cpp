#include "omnixserver/pkg/server/connections/connections.h"

#include <gtest/gtest.h>

#include <thread>

#include "omnixserver/cmd/omnixserver2/test_client.h"

namespace omnix::connections {
namespace {

using testclient::Client;
using testclient::Job;

class JobInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = testclient::FreePort();
    conns_ = std::make_unique<Connections>(port_, 1, Limits{}, "127.0.0.1");
    ASSERT_FALSE(conns_->Listen());
    runner_ = std::thread([this] { conns_->Run(); });
  }
  void TearDown() override {
    conns_->ShutDown();
    runner_.join();
  }

  int port_ = 0;
  std::unique_ptr<Connections> conns_;
  std::thread runner_;
};

TEST_F(JobInfoTest, JobsReachTheChannelUntilItIsFullAndShutDownClosesIt) {
  auto ch = conns_->GetJobInfoChannel();
  ASSERT_EQ(ch->Cap(), kJobInfoCapacity);
  EXPECT_EQ(conns_->GetJobInfoChannel(), ch);  // made once
  Client c(port_);
  // Every job is answered (no file is open); the view sees a copy of each
  // until ten wait unread.
  for (int i = 1; i <= 12; ++i) {
    auto a = c.Call(Job{21, 1, i, {"data/count", "p" + std::to_string(i)}, "", ""});
    EXPECT_LT(a.result, 0);
  }
  ASSERT_EQ(ch->Len(), kJobInfoCapacity);
  auto first = ch->TryReceive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Category, 21);
  EXPECT_EQ(first->SubCategory, 1);
  EXPECT_EQ(first->Param, (std::vector<std::string>{"data/count", "p1"}));
  int64_t lastID = first->ID;
  while (auto j = ch->TryReceive()) {
    EXPECT_GT(j->ID, lastID);  // server job numbers in reading order
    lastID = j->ID;
  }
  // Room again: the next job is offered.
  c.Call(Job{21, 1, 13, {"x"}, "", ""});
  auto next = ch->TryReceive();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Param, (std::vector<std::string>{"x"}));

  conns_->ShutDown();
  EXPECT_TRUE(ch->Closed());
  EXPECT_FALSE(ch->Receive());
}

}  // namespace
}  // namespace omnix::connections
