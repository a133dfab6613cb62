#include "lib/helpers/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace omnix::helpers {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, BoundedTrySendDropsWhenFull) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.TrySend(1));
  EXPECT_TRUE(ch.TrySend(2));
  EXPECT_FALSE(ch.TrySend(3));
  EXPECT_EQ(ch.Len(), 2u);
  EXPECT_EQ(ch.TryReceive(), 1);
  EXPECT_TRUE(ch.TrySend(4));
  EXPECT_EQ(ch.TryReceive(), 2);
  EXPECT_EQ(ch.TryReceive(), 4);
  EXPECT_EQ(ch.TryReceive(), std::nullopt);
}

TEST(ChannelTest, CapacityZeroHoldsOne) {
  Channel<int> ch(0);
  EXPECT_EQ(ch.Cap(), 1u);
  EXPECT_TRUE(ch.TrySend(1));
  EXPECT_FALSE(ch.TrySend(2));
}

TEST(ChannelTest, UnboundedNeverFills) {
  Channel<int> ch;
  EXPECT_EQ(ch.Cap(), Channel<int>::kUnbounded);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(ch.TrySend(i));
  EXPECT_EQ(ch.Len(), 10000u);
}

TEST(ChannelTest, CloseKeepsWaitingValuesAndRefusesNewOnes) {
  Channel<std::string> ch(3);
  ch.Send("a");
  ch.Send("b");
  EXPECT_TRUE(ch.Close());
  EXPECT_FALSE(ch.Close());
  EXPECT_FALSE(ch.Send("c"));
  EXPECT_FALSE(ch.TrySend("c"));
  EXPECT_EQ(ch.Receive(), "a");
  EXPECT_EQ(ch.Receive(), "b");
  EXPECT_EQ(ch.Receive(), std::nullopt);
}

TEST(ChannelTest, SendWaitsForRoomAndCloseWakesEveryone) {
  Channel<int> ch(1);
  ch.Send(1);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    ch.Send(2);
    sent = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent);
  EXPECT_EQ(ch.Receive(), 1);
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(ch.Receive(), 2);

  // A receiver waiting on an empty channel and a sender waiting on a full one.
  std::optional<int> got = 0;
  std::thread receiver([&] { got = ch.Receive(); });
  Channel<int> full(1);
  full.Send(1);
  std::atomic<bool> refused{false};
  std::thread blocked([&] { refused = !full.Send(2); });
  std::this_thread::sleep_for(50ms);
  ch.Close();
  full.Close();
  receiver.join();
  blocked.join();
  EXPECT_EQ(got, std::nullopt);
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace omnix::helpers
