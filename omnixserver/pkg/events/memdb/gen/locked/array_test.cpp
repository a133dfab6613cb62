#include "omnixserver/pkg/events/memdb/gen/locked/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/test_peer.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

struct Participant {
  int32_t PID;  // participant number
};
using PartPtr = std::shared_ptr<const Participant>;
using Parts = Array<PartPtr, int32_t>;

PartPtr part(int32_t pid) { return std::make_shared<const Participant>(Participant{pid}); }

Parts::Loader loaderOf(std::vector<int32_t> keys) {
  return [keys] {
    ArrayLoad<PartPtr, int32_t> out;
    for (int32_t k : keys) {
      out.items.push_back(part(k));
      out.keys.push_back(k);
    }
    return out;
  };
}

// Runs fn on the writer.
template <class Fn>
void write(Parts& a, Fn&& fn) {
  ASSERT_EQ(a.Write([&](auto& w) {
    fn(w);
    return errors::Error{};
  }),
            nullptr);
}

// The keys in iteration order, checked against the items they carry.
std::vector<int32_t> keys(Parts& a) {
  std::vector<int32_t> out;
  EXPECT_EQ(a.Read([&](auto& r) {
    r.IterateKey([&](const PartPtr& p, int32_t k) {
      EXPECT_EQ(p->PID, k);
      out.push_back(k);
    });
    return errors::Error{};
  }),
            nullptr);
  return out;
}

std::vector<int32_t> range(int32_t from, int32_t to) {
  std::vector<int32_t> out;
  for (int32_t k = from; k <= to; ++k) out.push_back(k);
  return out;
}

TEST(Array, SetOnEmptyContainer) {
  Parts a(nullptr, 0s, 1000);
  write(a, [](auto& w) { w.Set(5, part(5)); });
  EXPECT_EQ(TestPeer::slots(a), 15u);
  ASSERT_EQ(a.Read([](auto& r) {
    EXPECT_EQ(r.Count(), 1);
    EXPECT_EQ(r.Get(5).first->PID, 5);
    auto [none, ok] = r.Get(4);
    EXPECT_FALSE(ok);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(r.Get(15).second);
    EXPECT_FALSE(r.Get(-1).second);
    return errors::Error{};
  }),
            nullptr);
}

// With 1,000 slots, a far key grows the array when the count is large enough,
// else switches to the map form.
TEST(Array, FarKeyGrowsOrSwitches) {
  struct Case {
    const char* name;
    int32_t count;  // items held before: keys 0 .. count-2 and 990 (so 1,000 slots)
    int32_t key;    // the key set
    bool mapForm;   // the form afterwards
    size_t slots;   // array slots afterwards (array form)
  };
  const Case cases[] = {
      {"count 400", 400, 1500, false, 1760},
      {"count 10", 10, 1500, true, 0},
      {"negative", 400, -3, true, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<int32_t> before = range(0, tc.count - 2);
    before.push_back(990);
    Parts a(loaderOf(before), 0s, 1000);
    ASSERT_EQ(keys(a), before);
    ASSERT_EQ(TestPeer::slots(a), 1000u);
    write(a, [&](auto& w) { w.Set(tc.key, part(tc.key)); });
    EXPECT_EQ(TestPeer::mapForm(a), tc.mapForm);
    if (!tc.mapForm) {
      EXPECT_EQ(TestPeer::slots(a), tc.slots);
    }
    std::vector<int32_t> want = before;
    want.push_back(tc.key);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(keys(a), want);  // every earlier item stays findable
    ASSERT_EQ(a.Read([&](auto& r) {
      EXPECT_EQ(r.Count(), tc.count + 1);
      for (int32_t k : want) EXPECT_EQ(r.Get(k).first->PID, k);
      return errors::Error{};
    }),
              nullptr);
  }
}

TEST(Array, KeyBelowMinKeyForMapNeverSwitches) {
  Parts a(nullptr, 0s, 1000);
  write(a, [](auto& w) { w.Set(999, part(999)); });  // count 0, key far beyond
  EXPECT_FALSE(TestPeer::mapForm(a));
  write(a, [](auto& w) { w.Set(1000, part(1000)); });  // count 1: 1000 > 4
  EXPECT_TRUE(TestPeer::mapForm(a));
  EXPECT_EQ(keys(a), (std::vector<int32_t>{999, 1000}));
}

TEST(Array, LoadPicksTheForm) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    bool mapForm;
    size_t slots;
  };
  const Case cases[] = {
      {"1 to 50", range(1, 50), false, 60},
      {"sparse", {5, 3000}, true, 0},
      {"negative", {-1, 2}, true, 0},
      {"nothing", {}, false, 10},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Parts a(loaderOf(tc.keys), 600s, 1000);
    std::vector<int32_t> want = tc.keys;
    EXPECT_EQ(keys(a), want);
    EXPECT_EQ(TestPeer::mapForm(a), tc.mapForm);
    if (!tc.mapForm) {
      EXPECT_EQ(TestPeer::slots(a), tc.slots);
    }
  }
}

TEST(Array, SetTwiceAndRemoveMissing) {
  for (bool mapForm : {false, true}) {
    SCOPED_TRACE(mapForm ? "map form" : "array form");
    Parts a(loaderOf(mapForm ? std::vector<int32_t>{-5, 1} : std::vector<int32_t>{1}), 0s, 1000);
    write(a, [](auto& w) {
      w.Set(3, part(3));
      w.Set(3, part(3));
      EXPECT_EQ(w.Count(), 3 - 1 + (w.Get(-5).second ? 1 : 0));
      const int64_t before = w.Count();
      w.Remove(7);       // missing
      w.Remove(100000);  // beyond the array
      w.Remove(-9);
      EXPECT_EQ(w.Count(), before);
      w.Remove(3);
      EXPECT_EQ(w.Count(), before - 1);
      EXPECT_FALSE(w.Get(3).second);
    });
  }
}

TEST(Array, IterateAscendingAndClear) {
  Parts a(loaderOf({9, 2, 5}), 0s, 1000);
  EXPECT_EQ(keys(a), (std::vector<int32_t>{2, 5, 9}));
  write(a, [](auto& w) {
    w.Set(-4, part(-4));  // to the map form: still ascending
  });
  EXPECT_EQ(keys(a), (std::vector<int32_t>{-4, 2, 5, 9}));
  write(a, [](auto& w) {
    w.Clear();
    EXPECT_EQ(w.Count(), 0);
    int visited = 0;
    w.Iterate([&](const PartPtr&) { ++visited; });
    EXPECT_EQ(visited, 0);
  });
  EXPECT_FALSE(TestPeer::mapForm(a));  // back to the array form
  write(a, [](auto& w) { w.Set(2, part(2)); });
  EXPECT_FALSE(TestPeer::mapForm(a));
  EXPECT_EQ(keys(a), (std::vector<int32_t>{2}));
}

TEST(Array, SplitCalculatorsBy64BitContestID) {
  Array<std::shared_ptr<const std::string>, int64_t> calcs(nullptr, 0s, 1000);
  ASSERT_EQ(calcs.Write([](auto& w) {
    w.Set(int64_t{5000000000}, std::make_shared<const std::string>("contest"));
    return errors::Error{};
  }),
            nullptr);
  ASSERT_EQ(calcs.Read([](auto& r) {
    EXPECT_EQ(*r.Get(int64_t{5000000000}).first, "contest");
    EXPECT_EQ(r.Count(), 1);
    return errors::Error{};
  }),
            nullptr);
}

}  // namespace
}  // namespace omnix::locked
