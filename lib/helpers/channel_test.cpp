#include "lib/helpers/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

TEST(ChannelTest, RendezvousOfferNobodyTakesIsDropped) {
  Channel<std::unique_ptr<int>> ch(kRendezvous);
  EXPECT_EQ(ch.Cap(), 0u);
  EXPECT_FALSE(ch.TrySend(std::make_unique<int>(1)));  // nobody waits
  EXPECT_FALSE(ch.SendFor(std::make_unique<int>(2), 20ms));
  EXPECT_EQ(ch.Len(), 0u);
  EXPECT_EQ(ch.TryReceive(), std::nullopt);  // nothing was kept
  EXPECT_EQ(ch.ReceiveFor(20ms), std::nullopt);
}

TEST(ChannelTest, RendezvousHandsOverToAWaitingReceiver) {
  Channel<std::string> ch(kRendezvous);
  std::optional<std::string> got;
  std::thread r([&] { got = ch.ReceiveFor(10s); });
  // The offer lasts until the receiver takes it, however late it starts.
  EXPECT_TRUE(ch.SendFor(std::string("x"), 10s));
  r.join();
  EXPECT_EQ(got, "x");
}

TEST(ChannelTest, RendezvousSendersTakeTurns) {
  Channel<int> ch(kRendezvous);
  constexpr int kSenders = 4, kEach = 200;
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        if (ch.Send(s * kEach + i)) ++sent;
      }
    });
  }
  std::vector<int> seen;
  for (int i = 0; i < kSenders * kEach; ++i) seen.push_back(*ch.Receive());
  for (auto& t : senders) t.join();
  EXPECT_EQ(sent.load(), kSenders * kEach);
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < kSenders * kEach; ++i) ASSERT_EQ(seen[i], i);
}

TEST(ChannelTest, RendezvousCloseReleasesSenderAndReceiver) {
  Channel<int> ch(kRendezvous);
  std::atomic<bool> sendResult{true};
  std::thread s([&] { sendResult = ch.Send(1); });
  // The sender waits for a receiver that never comes; Close frees it.
  std::this_thread::sleep_for(20ms);
  ch.Close();
  s.join();
  EXPECT_FALSE(sendResult.load());
  EXPECT_EQ(ch.Receive(), std::nullopt);
  EXPECT_FALSE(ch.SendFor(2, 1s));
}

TEST(ChannelTest, ReceiveForTimesOutOnABoundedChannel) {
  Channel<int> ch(1);
  EXPECT_EQ(ch.ReceiveFor(10ms), std::nullopt);
  EXPECT_TRUE(ch.SendFor(3, 10ms));
  EXPECT_FALSE(ch.SendFor(4, 10ms));  // full
  EXPECT_EQ(ch.ReceiveFor(10ms), 3);
}

}  // namespace
}  // namespace omnix::helpers
