#include "omnixserver/pkg/events/memdb/gen/locked/doublemap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

// A calculator: a shared object that guards its own state.
struct Calc {
  explicit Calc(int64_t id) : id(id) {}
  int64_t ID() const {
    std::lock_guard<std::mutex> lock(mux);
    return id;
  }
  mutable std::mutex mux;  // guards id
  int64_t id;              // the result definition's ID
};
using CalcPtr = std::shared_ptr<Calc>;
using Calcs = DoubleMap<CalcPtr, int64_t>;

std::vector<int64_t> ids(const DoubleMapReader<CalcPtr, int64_t>& r) {
  std::vector<int64_t> out;
  r.Iterate([&](const CalcPtr& c) { out.push_back(c->ID()); });
  return out;
}

Calcs::Loader loaderOf(std::vector<int64_t> idList) {
  return [idList] {
    std::vector<CalcPtr> out;
    for (int64_t id : idList) out.push_back(std::make_shared<Calc>(id));
    return errors::Result<std::vector<CalcPtr>>{out, nullptr};
  };
}

int64_t calcID(const CalcPtr& c) { return c->ID(); }

TEST(DoubleMap, SnapshotIsUnaffectedByLaterWrite) {
  Calcs calcs(loaderOf({1, 2}), calcID, 0s);
  auto [before, err] = calcs.Read();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(calcs.Write([](auto& w) {
    w.AddOrUpdate(std::make_shared<Calc>(3));
    w.RemovePK(1);
    return errors::Error{};
  }),
            nullptr);
  EXPECT_EQ(ids(before), (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(before.GetByPK(1).second);
  auto [after, err2] = calcs.Read();
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(ids(after), (std::vector<int64_t>{2, 3}));
  // The items are shared between generations, not copied.
  EXPECT_EQ(before.GetByPK(2).first, after.GetByPK(2).first);
}

TEST(DoubleMap, FailedWriteLeavesThePublishedTable) {
  Calcs calcs(loaderOf({1}), calcID, 0s);
  errors::Error fail = errors::New("store failed");
  EXPECT_EQ(calcs.Write([&](auto& w) {
    w.AddOrUpdate(std::make_shared<Calc>(2));
    EXPECT_TRUE(w.GetByPK(2).second);  // the writer sees its own change
    EXPECT_EQ(w.Length(), 2);
    return fail;
  }),
            fail);
  auto [r, err] = calcs.Read();
  EXPECT_EQ(ids(r), (std::vector<int64_t>{1}));
}

TEST(DoubleMap, ClearPublishesEmptyTable) {
  Calcs calcs(loaderOf({1, 2, 3}), calcID, 0s);
  auto [old, err] = calcs.Read();
  ASSERT_EQ(calcs.Write([](auto& w) {
    w.RemovePK(42);  // not there: nothing happens
    EXPECT_EQ(w.Length(), 3);
    w.Clear();
    return errors::Error{};
  }),
            nullptr);
  auto [now, err2] = calcs.Read();
  EXPECT_EQ(now.Length(), 0);
  EXPECT_TRUE(now.GetAll().empty());
  EXPECT_TRUE(now.Filter([](const CalcPtr&) { return true; }).empty());
  EXPECT_EQ(old.Length(), 3);
  EXPECT_EQ(old.Find([](const CalcPtr& c) { return c->ID() > 1; }).first->ID(), 2);
}

TEST(DoubleMap, LoadErrorGivesReaderWithoutItems) {
  int calls = 0;
  errors::Error fail = errors::New("no event file");
  Calcs calcs(
      [&]() -> errors::Result<std::vector<CalcPtr>> {
        ++calls;
        if (calls == 1) return {{}, fail};
        return {{std::make_shared<Calc>(5)}, nullptr};
      },
      calcID, 0s);
  auto [r1, err1] = calcs.Read();
  EXPECT_EQ(err1, fail);
  EXPECT_EQ(r1.Length(), 0);
  EXPECT_FALSE(r1.GetByPK(5).second);
  auto [r2, err2] = calcs.Read();
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(ids(r2), (std::vector<int64_t>{5}));
}

TEST(DoubleMap, SnapshotsSurviveUnload) {
  FakeClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));
  int calls = 0;
  Calcs calcs(
      [&] {
        ++calls;
        return errors::Result<std::vector<CalcPtr>>{{std::make_shared<Calc>(calls)}, nullptr};
      },
      calcID, 600s);
  auto [old, err] = calcs.Read();
  clock.Advance(600s);
  calcs.ReduceMem();
  EXPECT_FALSE(calcs.IsLoaded());
  EXPECT_EQ(ids(old), (std::vector<int64_t>{1}));
  auto [fresh, err2] = calcs.Read();
  EXPECT_EQ(ids(fresh), (std::vector<int64_t>{2}));
  EXPECT_EQ(calls, 2);
}

// Readers walk snapshots without a lock while writers publish new generations;
// every snapshot must be one whole generation. Meant for ThreadSanitizer too.
TEST(DoubleMap, ReadersSeeWholeGenerationsWhileWritersPublish) {
  constexpr int kItems = 16;
  constexpr int kWrites = 200;
  constexpr int kReaders = 4;
  struct Tagged {
    int64_t key;         // primary key
    int64_t generation;  // the write that stored it
  };
  using TaggedPtr = std::shared_ptr<const Tagged>;
  DoubleMap<TaggedPtr, int64_t> table(
      [] {
        std::vector<TaggedPtr> out;
        for (int64_t k = 0; k < kItems; ++k)
          out.push_back(std::make_shared<const Tagged>(Tagged{k, 0}));
        return errors::Result<std::vector<TaggedPtr>>{out, nullptr};
      },
      [](const TaggedPtr& t) { return t->key; }, 0s);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::latch start(kReaders + 1);
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      start.arrive_and_wait();
      while (!done) {
        auto [r, err] = table.Read();
        int64_t gen = -1;
        bool whole = r.Length() == kItems;
        r.Iterate([&](const TaggedPtr& t) {
          if (gen < 0) gen = t->generation;
          whole = whole && t->generation == gen;
        });
        if (!whole) ++torn;
      }
    });
  }
  start.arrive_and_wait();
  for (int64_t g = 1; g <= kWrites; ++g) {
    ASSERT_EQ(table.Write([&](auto& w) {
      for (int64_t k = 0; k < kItems; ++k)
        w.AddOrUpdate(std::make_shared<const Tagged>(Tagged{k, g}));
      return errors::Error{};
    }),
              nullptr);
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
  auto [last, err] = table.Read();
  EXPECT_EQ(last.GetByPK(0).first->generation, kWrites);
}

}  // namespace
}  // namespace omnix::locked
