#include "omnixserver/pkg/events/memdb/gen/part_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace omnix::gen {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr PartID kMaxPartID = std::numeric_limits<PartID>::max();

TEST(PartIDListTest, MinMax) {
  struct Case {
    PartIDList list;
    PartID min, max;
  };
  const Case cases[] = {
      {{}, kMaxPartID, 0},     // the starting values
      {{-3, -1}, -3, 0},       // the largest never drops below 0
      {{5, 2, 9}, 2, 9},       //
      {{7}, 7, 7},             //
      {{4, -2, 4, 0}, -2, 4},  //
  };
  for (const Case& c : cases) {
    const auto [min, max] = c.list.MinMax();
    EXPECT_EQ(min, c.min) << ::testing::PrintToString(c.list);
    EXPECT_EQ(max, c.max) << ::testing::PrintToString(c.list);
  }
}

TEST(PartIDListTest, IntersectKeepsTheArgumentsOrderAndDuplicates) {
  struct Case {
    PartIDList a, a2, want;
  };
  const Case cases[] = {
      {{1, 2, 3}, {3, 3, 5, 1}, {3, 3, 1}},  {{}, {1, 2}, {}}, {{1, 2}, {}, {}},
      {{1}, {1, 1, 1}, {1, 1, 1}},            // more than the reserved room
      {{-2, 4}, {4, 0, -2, 7, -5}, {4, -2}},  // 0 lies in the range but is not a member
      {{10, 20}, {1, 15, 25, 10}, {10}},      // values outside the range are dropped
      {{3, 3, 1}, {1, 2, 3}, {1, 3}},         // duplicates of the receiver do not multiply
  };
  for (const Case& c : cases) {
    const PartIDList a = c.a, a2 = c.a2;
    EXPECT_THAT(a.Intersect(a2), ElementsAreArray(c.want))
        << ::testing::PrintToString(c.a) << " & " << ::testing::PrintToString(c.a2);
    EXPECT_EQ(a, c.a);  // inputs unchanged
    EXPECT_EQ(a2, c.a2);
  }
}

TEST(PartIDListTest, SubKeepsTheReceiversOrderAndDuplicates) {
  struct Case {
    PartIDList a, a2, want;
  };
  const Case cases[] = {
      {{1, 2, 3, 2}, {2}, {1, 3}},
      {{4, -1}, {-1}, {4}},
      {{1, 2, 3}, {}, {1, 2, 3}},
      {{}, {1}, {}},
      {{1, 10, 20, 10}, {10, 11}, {1, 20}},  // values outside the range of a2 stay
      {{5, 5, 6}, {6}, {5, 5}},              // the receiver's duplicates stay
      {{1, 2}, {1, 2, 2}, {}},
  };
  for (const Case& c : cases) {
    const PartIDList a = c.a, a2 = c.a2;
    EXPECT_THAT(a.Sub(a2), ElementsAreArray(c.want))
        << ::testing::PrintToString(c.a) << " - " << ::testing::PrintToString(c.a2);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(a2, c.a2);
  }
}

TEST(PartIDListTest, SubOfAnEmptyListHandsOverTheReceiver) {
  PartIDList a = {3, 1, 2};
  const PartID* buffer = a.data();
  PartIDList out = std::move(a).Sub(PartIDList{});
  EXPECT_EQ(out.data(), buffer);
  EXPECT_THAT(out, ElementsAreArray({3, 1, 2}));

  // A real subtraction from a temporary still yields a list of its own.
  PartIDList b = {3, 1, 2};
  EXPECT_THAT(std::move(b).Sub(PartIDList{1}), ElementsAreArray({3, 2}));
}

TEST(PartIDListTest, OperationsTakeAnyListOfNumbers) {
  const PartIDList a = {1, 2, 3};
  const std::vector<PartID> v = {2, 9};
  EXPECT_THAT(a.Intersect(v), ElementsAreArray({2}));
  EXPECT_THAT(a.Sub(v), ElementsAreArray({1, 3}));
  const PartIDList* p = &a;  // a list reached by reference
  EXPECT_TRUE(p->Contains(3));
}

TEST(PartIDListTest, Contains) {
  struct Case {
    PartIDList list;
    PartID pid;
    bool want;
  };
  const Case cases[] = {
      {{}, 0, false},
      {{1, 2}, 2, true},
      {{1, 2}, 3, false},
      {{-1, 5}, -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.list.Contains(c.pid), c.want) << ::testing::PrintToString(c.list) << " " << c.pid;
  }
  EXPECT_THAT(PartIDList{}, IsEmpty());
}

}  // namespace
}  // namespace omnix::gen
