#include "omnixserver/pkg/events/engine/dependencies/dependency/dependency.h"

#include <gtest/gtest.h>

#include <vector>

namespace omnix::dependency {
namespace {

TEST(Dependency, AddingAnIDTwiceKeepsOneEntryInOrder) {
  Dependency d;
  EXPECT_TRUE(d.AddEntity(5));
  EXPECT_TRUE(d.AddEntity(2));
  EXPECT_FALSE(d.AddEntity(5));
  d.AddEntities(std::vector<int64_t>{2, 7, 0});
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{5, 2, 7, 0}));
}

TEST(Dependency, LargerIDIsNewAtOnce) {
  Dependency d;
  // Rising IDs: each is larger than every ID tested before, so no scan and
  // no array is needed, however many there are.
  for (int64_t id = 1; id <= 50; ++id) EXPECT_FALSE(d.existing(id)) << id;
  // Nothing was appended by the test itself.
  EXPECT_TRUE(d.GetEntityIDs().empty());
}

TEST(Dependency, PresenceArrayIsBuiltOnFirstSmallerIDBeyondTheScanLimit) {
  Dependency d;
  for (int64_t id = 0; id < 12; ++id) EXPECT_TRUE(d.AddEntity(id * 3));  // 0 .. 33
  // A smaller ID that is listed: the array is built and answers true.
  EXPECT_TRUE(d.existing(9));
  // A smaller ID that is not listed: false, and the array marks it.
  EXPECT_FALSE(d.existing(10));
  EXPECT_TRUE(d.existing(10));
  // Beyond the array's end: false, then marked.
  EXPECT_FALSE(d.existing(5000));
  EXPECT_TRUE(d.existing(5000));
  // Adding through the array keeps the list free of duplicates.
  EXPECT_FALSE(d.AddEntity(33));
  EXPECT_TRUE(d.AddEntity(34));
  EXPECT_EQ(d.GetEntityIDs().size(), 13u);
}

TEST(Dependency, ScanAnswersWhileFewIDsAreListed) {
  Dependency d;
  d.AddEntity(8);
  d.AddEntity(3);
  EXPECT_TRUE(d.existing(3));
  EXPECT_FALSE(d.existing(4));
  EXPECT_FALSE(d.existing(4));  // a scan marks nothing
}

TEST(Dependency, HasEntityIDNeverChangesTheRecord) {
  Dependency d;
  d.AddEntity(4);
  EXPECT_TRUE(d.HasEntityID(4));
  EXPECT_FALSE(d.HasEntityID(9));
  EXPECT_EQ(d.GetEntityIDs(), std::vector<int64_t>{4});
  // 9 was not recorded as tested: it is still new at once when larger.
  EXPECT_FALSE(d.existing(9));
}

}  // namespace
}  // namespace omnix::dependency
