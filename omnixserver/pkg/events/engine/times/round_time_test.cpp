#include "omnixserver/pkg/events/engine/times/round_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::times {
namespace {

using decimal::Decimal;

// Seconds with up to four decimal places, written as ten-thousandths.
Decimal S(double seconds) { return Decimal::FromFloat(seconds); }

struct RoundCase {
  int64_t code;
  Decimal time;
  Decimal rounded;
};

TEST(RoundTimeTest, Table) {
  const std::vector<RoundCase> cases = {
      {0, S(1.2345), S(1.2345)},
      // Up, towards plus infinity.
      {1, S(65.5), S(66)},
      {1, S(65), S(65)},
      {1, S(-2.5), S(-2)},
      {2, S(1.2345), S(1.3)},
      {3, S(1.2345), S(1.24)},
      {4, S(1.2345), S(1.235)},
      {4, S(1.2340), S(1.234)},
      {5, S(1.2345), S(1.2345)},
      // Nearest, halves away from zero.
      {11, S(65.5), S(66)},
      {11, S(12.5), S(13)},
      {11, S(-12.5), S(-13)},
      {11, S(12.4999), S(12)},
      {12, S(1.2345), S(1.2)},
      {12, S(1.25), S(1.3)},
      {13, S(1.2345), S(1.23)},
      {14, S(1.2345), S(1.235)},
      {15, S(1.2345), S(1.2345)},
      // Down, towards minus infinity.
      {21, S(65.5), S(65)},
      {21, S(-2.5), S(-3)},
      {21, S(-2), S(-2)},
      {21, S(2.5), S(2)},
      {22, S(1.2345), S(1.2)},
      {23, S(1.2345), S(1.23)},
      {24, S(1.2345), S(1.234)},
      {24, S(-1.2345), S(-1.235)},
      {25, S(1.2345), S(1.2345)},
      // Whole minutes.
      {100, S(65.5), S(120)},
      {100, S(120), S(120)},
      {100, S(-65.5), S(-60)},
      {101, S(65.5), S(60)},
      {101, S(-65.5), S(-60)},  // towards zero, unlike 21 to 24
      {102, S(65.5), S(60)},
      {102, S(90), S(120)},
      {102, S(89.9999), S(60)},
      {102, S(-29.9999), S(0)},  // negative times as the mirror of positive ones
      {102, S(-30), S(-60)},
      {102, S(-50), S(-60)},
      // Codes without a function, and codes out of range.
      {6, S(1.2345), S(1.2345)},
      {10, S(1.2345), S(1.2345)},
      {16, S(1.2345), S(1.2345)},
      {20, S(1.2345), S(1.2345)},
      {26, S(1.2345), S(1.2345)},
      {99, S(1.2345), S(1.2345)},
      {103, S(1.2345), S(1.2345)},
      {-83, S(1.2345), S(1.2345)},
      {std::numeric_limits<int64_t>::max(), S(1.2345), S(1.2345)},
      {std::numeric_limits<int64_t>::min(), S(1.2345), S(1.2345)},
      // Negative codes: -n is 20 + n.
      {-1, S(65.5), S(65)},
      {-4, S(1.2345), S(1.234)},
      {-5, S(1.2345), S(1.2345)},
      {-80, S(65.5), S(120)},
      {-81, S(65.5), S(60)},
      {-82, S(90), S(120)},
      {-20, S(1.2345), S(1.2345)},  // code 40
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTime(c.time, c.code), c.rounded)
        << "code " << c.code << ", time " << c.time.ToString();
  }
}

TEST(RoundTimeTest, NegativeCodesAreTheirCounterparts) {
  const std::vector<Decimal> times = {S(0), S(65.5), S(-65.5), S(1.2345), S(-1.2345), S(3599.9999)};
  for (int64_t n = 1; n <= 82; ++n) {
    for (Decimal t : times) {
      EXPECT_EQ(RoundTime(t, -n), RoundTime(t, 20 + n))
          << "code " << -n << ", time " << t.ToString();
    }
  }
}

TEST(RoundTimeTest, NoTimeIsNeverRounded) {
  for (int64_t code = -200; code <= 200; ++code) {
    EXPECT_EQ(RoundTime(kNoTime, code), kNoTime) << "code " << code;
  }
}

TEST(RoundTimeTest, ExtremeTimes) {
  const Decimal lowest(std::numeric_limits<int64_t>::min());
  const Decimal nearTop(std::numeric_limits<int64_t>::max() - 1);
  // Rounding towards zero stays in range at both ends.
  EXPECT_EQ(RoundTime(lowest, 1), Decimal(-9223372036854770000));
  EXPECT_EQ(RoundTime(lowest, 101), Decimal(-9223372036854600000));
  EXPECT_EQ(RoundTime(nearTop, 21), Decimal(9223372036854770000));
  EXPECT_EQ(RoundTime(nearTop, 101), Decimal(9223372036854600000));
  // Rounding away from zero past the ends wraps like all unchecked Decimal
  // arithmetic; it must do so without an overflow trap of the sanitizers.
  for (int64_t code : {1, 11, 21, 100, 102}) {
    (void)RoundTime(lowest, code);
    (void)RoundTime(nearTop, code);
  }
}

}  // namespace
}  // namespace omnix::times
