#include "omnixserver/pkg/events/memdb/gen/locked/now.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

int64_t unixSeconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

TEST(Now, FollowsTheSystemClockOnceASecond) {
  const int64_t first = getNow();
  EXPECT_LE(std::abs(unixSeconds(Clock::now()) - first), 2);
  // The clock thread refreshes it within about a second; allow for a slow machine.
  const auto deadline = Clock::now() + 5s;
  while (getNow() == first && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_GT(getNow(), first);
}

TEST(Now, StampsRoundTripAcross2038) {
  struct Case {
    const char* name;
    int64_t unix;  // seconds since 1970
  };
  const Case cases[] = {
      {"2024", 1704067200},
      {"last signed second", 2147483647},
      {"first second after", 2147483648},
      {"2100", 4102444800},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeClock clock(Clock::time_point(std::chrono::seconds(tc.unix) + 999ms));
    EXPECT_EQ(unixSeconds(stampTime(getNow())), tc.unix);  // floored to the whole second
    EXPECT_EQ(wallNow(), Clock::time_point(std::chrono::seconds(tc.unix) + 999ms));
  }
}

TEST(Now, FakeClockEndsWithItsScope) {
  {
    FakeClock clock(Clock::time_point(std::chrono::seconds(1000)));
    EXPECT_EQ(getNow(), 1000);
    clock.Advance(90s);
    EXPECT_EQ(getNow(), 1090);
  }
  EXPECT_LE(std::abs(unixSeconds(Clock::now()) - getNow()), 2);
  EXPECT_LE(std::abs(unixSeconds(Clock::now()) - unixSeconds(wallNow())), 2);
}

}  // namespace
}  // namespace omnix::locked
