#include "omnixserver/pkg/events/engine/splits/calculatorv2/erlang/erlang.h"

#include <gtest/gtest.h>

namespace omnix::splits::calculatorv2::erlang {
namespace {

decimal::Decimal D(const char* s) { return decimal::Decimal::Val(s); }

TEST(ErlangTest, TableEntriesArePinned) {
  struct Case {
    size_t index;
    const char* want;
  };
  const Case cases[] = {{0, "0"},        {1, "0.037"},    {10, "0.0639"},  {100, "0.1216"},
                        {250, "0.1684"}, {500, "0.2336"}, {750, "0.3138"}, {900, "0.3997"},
                        {990, "0.5802"}, {999, "0.7397"}, {1000, "1"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Table()[c.index], D(c.want)) << "entry " << c.index;
  }
}

TEST(ErlangTest, QuantileInterpolatesAndClamps) {
  struct Case {
    const char* p;
    const char* want;
  };
  const Case cases[] = {{"0.5", "0.2336"}, {"0.0005", "0.0185"}, {"-0.3", "0"},     {"0", "0"},
                        {"1.2", "1"},      {"1", "1"},           {"0.001", "0.037"}};
  for (const Case& c : cases) EXPECT_EQ(Quantile(D(c.p)), D(c.want)) << "p " << c.p;
}

TEST(ErlangTest, TableRises) {
  for (size_t i = 1; i < kTableSize; ++i) EXPECT_GE(Table()[i], Table()[i - 1]) << i;
}

}  // namespace
}  // namespace omnix::splits::calculatorv2::erlang
