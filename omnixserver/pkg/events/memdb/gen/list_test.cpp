#include "omnixserver/pkg/events/memdb/gen/list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace omnix::gen {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct Calc {
  int64_t id;  // the ID it was stored under
};

std::shared_ptr<Calc> C(int64_t id) { return std::make_shared<Calc>(Calc{id}); }

// The IDs of the items in the order a ranger visits them.
std::vector<int64_t> Walk(const List<Calc>& l) {
  std::vector<int64_t> out;
  for (auto r = l.Range(); r.Next();) out.push_back(r.Item()->id);
  return out;
}

List<Calc> With(std::initializer_list<int64_t> ids) {
  List<Calc> l = NewList<Calc>();
  for (int64_t id : ids) l.Set(id, C(id));
  return l;
}

TEST(ListTest, NewListIsEmpty) {
  const List<Calc> l = NewList<Calc>();
  EXPECT_FALSE(l.Get(0).second);
  EXPECT_EQ(l.Size(), 0);
  EXPECT_THAT(l.GetExistingIDs(0, 1000), IsEmpty());
  auto r = l.Range();
  EXPECT_FALSE(r.Next());
}

TEST(ListTest, ArrayForm) {
  List<Calc> l = With({5});
  EXPECT_EQ(l.Size(), 6);
  EXPECT_FALSE(l.Get(3).second);
  EXPECT_EQ(l.Get(5).first->id, 5);
  EXPECT_THAT(l.GetExistingIDs(0, 10), ElementsAre(5));

  l.Set(2, C(2));
  l.Set(1000, C(1000));  // the limit itself keeps the array
  EXPECT_THAT(Walk(l), ElementsAre(2, 5, 1000));
  EXPECT_EQ(l.Size(), 1001);
  l.Remove(1000);
  EXPECT_EQ(l.Size(), 1001);  // the array never shrinks: still array form
  EXPECT_FALSE(l.Get(1000).second);
  EXPECT_THAT(Walk(l), ElementsAre(2, 5));
}

TEST(ListTest, FirstIDAboveTheLimitSortsTheList) {
  List<Calc> l = With({5, 1000, 1001});
  EXPECT_THAT(Walk(l), ElementsAre(5, 1000, 1001));
  EXPECT_EQ(l.Size(), 1002);

  l.Set(7, C(7));  // inserted in order
  EXPECT_THAT(Walk(l), ElementsAre(5, 7, 1000, 1001));
  const auto replacement = std::make_shared<Calc>(Calc{-7});
  l.Set(7, replacement);  // replaced in place
  EXPECT_EQ(l.Get(7).first, replacement);
  EXPECT_EQ(l.Size(), 1002);
  l.Set(0, C(0));
  l.Set(50'000, C(50'000));
  EXPECT_THAT(l.GetExistingIDs(0, 100'000), ElementsAre(0, 5, 7, 1000, 1001, 50'000));

  l.Remove(50'000);
  EXPECT_EQ(l.Size(), 1002);  // the next highest ID plus 1
  l.Remove(1001);
  l.Remove(1000);
  EXPECT_EQ(l.Size(), 8);  // sorted form for good: no array behind it
  l.Remove(12);            // absent
  EXPECT_THAT(l.GetExistingIDs(0, 100), ElementsAre(0, 5, 7));
  for (int64_t id : {0, 5, 7}) l.Remove(id);
  EXPECT_EQ(l.Size(), 0);
  auto r = l.Range();
  EXPECT_FALSE(r.Next());
}

TEST(ListTest, NegativeIDsAreNeverStoredOrFound) {
  for (auto ids : {std::initializer_list<int64_t>{1, 2}, {1, 2, 5000}}) {
    List<Calc> l = With(ids);
    const int64_t size = l.Size();
    l.Set(-1, C(-1));
    l.Remove(-1);
    EXPECT_FALSE(l.Get(-1).second);
    EXPECT_EQ(l.Size(), size);
    EXPECT_THAT(Walk(l), ElementsAreArray(ids));
  }
}

TEST(ListTest, GetExistingIDsBoundsAreInclusive) {
  struct Case {
    int64_t from, to;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {0, 1000, {3, 10, 20}}, {10, 20, {10, 20}}, {11, 19, {}},
      {20, 10, {}},           {20, 20, {20}},     {21, 5000, {}},
  };
  for (bool sorted : {false, true}) {
    List<Calc> l = With({3, 10, 20});
    if (sorted) {
      l.Set(9'999, C(9'999));
      l.Remove(9'999);
    }
    for (const Case& c : cases) {
      EXPECT_THAT(l.GetExistingIDs(c.from, c.to), ElementsAreArray(c.want))
          << (sorted ? "sorted " : "array ") << c.from << ".." << c.to;
    }
  }
}

TEST(ListTest, RangerReadsTheListAfreshAtEveryStep) {
  List<Calc> l = With({1, 2, 3});
  auto r = l.Range();
  ASSERT_TRUE(r.Next());
  EXPECT_EQ(r.Item()->id, 1);
  l.Remove(2);
  l.Set(4, C(4));
  std::vector<int64_t> rest;
  while (r.Next()) rest.push_back(r.Item()->id);
  EXPECT_THAT(rest, ElementsAre(3, 4));
}

}  // namespace
}  // namespace omnix::gen
