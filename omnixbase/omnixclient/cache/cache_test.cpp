#include "omnixbase/omnixclient/cache/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace omnix::omnixclient::cache {
namespace {

using namespace std::chrono_literals;

struct FixedCounters final : ModJobIDs {
  std::atomic<int64_t> general{0}, settings{0};  // what the counters read
  int64_t ModJobID() override { return general; }
  int64_t ModJobIDSettings() override { return settings; }
};

// A clock that moves only when the test says so.
struct ManualClock {
  std::shared_ptr<std::atomic<Clock::rep>> ticks = std::make_shared<std::atomic<Clock::rep>>(0);
  Options Opts(std::chrono::nanoseconds every = std::chrono::hours(1)) const {
    Options o;
    o.now = [t = ticks] { return Clock::time_point(Clock::duration(t->load())); };
    o.reduceEvery = every;
    return o;
  }
  void Advance(Clock::duration d) { *ticks += d.count(); }
};

TEST(CacheTest, CounterDecidesHitAndMiss) {
  ManualClock clock;
  auto c = NewCache(std::make_shared<FixedCounters>(), clock.Opts());
  c->Add<std::string>("SETTING", "Name", std::make_shared<const std::string>("five"), 5);
  auto hit = c->Get<std::string>("SETTING", "Name", 5);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(*hit, "five");
  EXPECT_EQ(c->Get<std::string>("SETTING", "Name", 6), nullptr);
  EXPECT_EQ(c->Len(), 1u);  // a miss keeps the entry
  c->Add<std::string>("SETTING", "Name", std::make_shared<const std::string>("six"), 6);
  EXPECT_EQ(c->Get<std::string>("SETTING", "Name", 5), nullptr);
  EXPECT_EQ(*c->Get<std::string>("SETTING", "Name", 6), "six");
  // The value is shared, not copied.
  EXPECT_EQ(c->Get<std::string>("SETTING", "Name", 6).get(),
            c->Get<std::string>("SETTING", "Name", 6).get());
  // Another type under the same key misses.
  EXPECT_EQ(c->Get<int>("SETTING", "Name", 6), nullptr);
  c->Close();
}

TEST(CacheTest, KeysAreCategoryAndName) {
  auto c = NewCache(nullptr, ManualClock().Opts());
  c->Add<int>("CONTEST", "0", std::make_shared<const int>(0), 1);
  c->Add<int>("CONTEST", "12", std::make_shared<const int>(12), 1);
  EXPECT_EQ(*c->Get<int>("CONTEST", "0", 1), 0);
  EXPECT_EQ(*c->Get<int>("CONTEST", "12", 1), 12);
  c->Delete("CONTEST", "99");  // nothing there: nothing happens
  c->Delete("CONTEST", "0");
  EXPECT_EQ(c->Get<int>("CONTEST", "0", 1), nullptr);
  EXPECT_EQ(c->Len(), 1u);
}

TEST(CacheTest, UnusedEntriesExpireAndUsedOnesStay) {
  ManualClock clock;
  auto c = NewCache(nullptr, clock.Opts());
  c->Add<int>("A", "used", std::make_shared<const int>(1), 1);
  c->Add<int>("A", "unused", std::make_shared<const int>(2), 1);
  for (int minute = 0; minute < 3; ++minute) {
    clock.Advance(60s);
    EXPECT_NE(c->Get<int>("A", "used", 1), nullptr);
    c->Reduce();
  }
  EXPECT_NE(c->Get<int>("A", "used", 1), nullptr);
  EXPECT_EQ(c->Get<int>("A", "unused", 1), nullptr);
  EXPECT_EQ(c->Len(), 1u);
}

TEST(CacheTest, ReducerTaskRemovesOnItsOwn) {
  ManualClock clock;
  auto c = NewCache(nullptr, clock.Opts(5ms));
  c->Add<int>("A", "x", std::make_shared<const int>(1), 1);
  clock.Advance(121s);
  for (int i = 0; i < 1000 && c->Len() > 0; ++i) std::this_thread::sleep_for(5ms);  // its pace
  EXPECT_EQ(c->Len(), 0u);
  c->Close();
}

TEST(CacheTest, CountersComeFromTheSource) {
  auto src = std::make_shared<FixedCounters>();
  src->general = 17;
  src->settings = 5;
  auto c = NewCache(src);
  EXPECT_EQ(c->ModJobID(), 17);
  EXPECT_EQ(c->ModJobIDSettings(), 5);
}

}  // namespace
}  // namespace omnix::omnixclient::cache
