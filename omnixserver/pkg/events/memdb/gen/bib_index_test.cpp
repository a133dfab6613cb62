#include "omnixserver/pkg/events/memdb/gen/bib_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

namespace omnix::gen {

// Looks at what the index's operations keep to themselves.
class BibOrIDIndexPeer {
 public:
  static size_t Slots(const BibOrIDIndex& i) { return i.items_.size(); }
  static bool IsMap(const BibOrIDIndex& i) { return i.itemsMap_ != nullptr; }
  // Whether another thread gets the exclusive lock within a few seconds.
  static bool Unlocked(BibOrIDIndex& i) {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> f = taken->get_future();
    std::thread([&i, taken] {
      i.itemsMux_.lock();
      i.itemsMux_.unlock();
      taken->set_value();
    }).detach();
    return f.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
};

namespace {

using Peer = BibOrIDIndexPeer;
using Hit = std::pair<PartID, bool>;

int64_t CountOf(const BibOrIDIndex& idx) {
  return idx.Read([](const IndexReader& r) { return r.Count(); });
}

TEST(BibOrIDIndexTest, NewIndexIsEmpty) {
  BibOrIDIndex idx;
  EXPECT_EQ(idx.Get(5), Hit(0, false));
  EXPECT_EQ(idx.Get(0), Hit(0, false));
  EXPECT_EQ(idx.MaxExisting(), 0);
  EXPECT_EQ(CountOf(idx), 0);
  EXPECT_FALSE(Peer::IsMap(idx));
  EXPECT_EQ(Peer::Slots(idx), 0u);
}

TEST(BibOrIDIndexTest, SetReplaceRemoveInArrayForm) {
  BibOrIDIndex idx;
  idx.Set(5, 7);
  EXPECT_EQ(Peer::Slots(idx), 105u);
  EXPECT_EQ(CountOf(idx), 1);
  EXPECT_EQ(idx.Get(5), Hit(7, true));
  EXPECT_EQ(idx.MaxExisting(), 5);

  idx.Set(5, 8);
  EXPECT_EQ(idx.Get(5), Hit(8, true));
  EXPECT_EQ(CountOf(idx), 1);

  idx.Set(6, 9);  // key + 100 slots past the end: exactly that many, no doubling
  EXPECT_EQ(Peer::Slots(idx), 106u);
  idx.Set(4, 10);  // key + 100 slots are there already: no growth
  EXPECT_EQ(Peer::Slots(idx), 106u);
  EXPECT_EQ(idx.MaxExisting(), 6);
  idx.Remove(6);
  idx.Remove(4);

  idx.Remove(5);
  EXPECT_EQ(CountOf(idx), 0);
  EXPECT_EQ(idx.Get(5), Hit(0, false));
  EXPECT_EQ(Peer::Slots(idx), 106u);  // never shrinks
  idx.Remove(5);
  EXPECT_EQ(CountOf(idx), 0);
  EXPECT_EQ(idx.MaxExisting(), 0);
}

TEST(BibOrIDIndexTest, KeyZeroIsFoundButNeverTheMaximum) {
  BibOrIDIndex idx;
  idx.Set(0, 3);
  EXPECT_EQ(idx.Get(0), Hit(3, true));
  EXPECT_EQ(idx.MaxExisting(), 0);
  EXPECT_EQ(CountOf(idx), 1);
}

TEST(BibOrIDIndexTest, Resize) {
  struct Case {
    const char* name;
    bool startAsMap;  // switched to map form before the Resize
    int64_t size, expected;
    bool wantMap;
    size_t wantSlots;
  };
  const Case cases[] = {
      {"large and sparse: map", false, 150'000, 10, true, 0},
      {"large and a quarter full: array", false, 150'000, 40'000, false, 150'000},
      {"just below a quarter: map", false, 150'000, 37'499, true, 0},
      {"exactly the limit never switches", false, 100'000, 0, false, 100'000},
      {"smaller than the array: nothing", false, 500, 0, false, 1'000},
      {"equal to the array: nothing", false, 1'000, 0, false, 1'000},
      {"map form: nothing", true, 5'000'000, 5'000'000, true, 0},
  };
  for (const Case& c : cases) {
    BibOrIDIndex idx;
    idx.Resize(1'000, 0);
    idx.Set(3, 30);
    idx.Set(899, 40);  // 999 slots needed: the array keeps its 1,000
    if (c.startAsMap) idx.Resize(1'000'000, 0);
    idx.Resize(c.size, c.expected);
    EXPECT_EQ(Peer::IsMap(idx), c.wantMap) << c.name;
    EXPECT_EQ(Peer::Slots(idx), c.wantSlots) << c.name;
    // Entries survive every change of form.
    EXPECT_EQ(idx.Get(3), Hit(30, true)) << c.name;
    EXPECT_EQ(idx.Get(899), Hit(40, true)) << c.name;
    EXPECT_EQ(idx.Get(898), Hit(0, false)) << c.name;
    EXPECT_EQ(CountOf(idx), 2) << c.name;
    EXPECT_EQ(idx.MaxExisting(), 899) << c.name;
  }
}

TEST(BibOrIDIndexTest, SetOfAFarKeySwitchesToMap) {
  BibOrIDIndex idx;
  for (int64_t k = 1; k <= 10; ++k) idx.Set(k, static_cast<PartID>(k + 100));
  idx.Set(200'000, 7);  // Resize to 200,100 expecting 11
  EXPECT_TRUE(Peer::IsMap(idx));
  EXPECT_EQ(CountOf(idx), 11);
  for (int64_t k = 1; k <= 10; ++k) EXPECT_EQ(idx.Get(k), Hit(static_cast<PartID>(k + 100), true));
  EXPECT_EQ(idx.Get(200'000), Hit(7, true));
  EXPECT_EQ(idx.Get(11), Hit(0, false));
  EXPECT_EQ(idx.MaxExisting(), 200'000);

  // Map form: replacing keeps the count, removing lowers it, MaxExisting follows.
  idx.Set(200'000, 8);
  EXPECT_EQ(idx.Get(200'000), Hit(8, true));
  EXPECT_EQ(CountOf(idx), 11);
  idx.Remove(200'000);
  idx.Remove(200'000);
  idx.Remove(12345);
  EXPECT_EQ(CountOf(idx), 10);
  EXPECT_EQ(idx.MaxExisting(), 10);
  EXPECT_TRUE(Peer::IsMap(idx));  // a map never turns back by itself

  idx.Clear();
  EXPECT_FALSE(Peer::IsMap(idx));
  EXPECT_EQ(Peer::Slots(idx), 0u);
  EXPECT_EQ(CountOf(idx), 0);
  EXPECT_EQ(idx.MaxExisting(), 0);
  EXPECT_EQ(idx.Get(1), Hit(0, false));
  idx.Set(2, 5);  // an array again
  EXPECT_FALSE(Peer::IsMap(idx));
  EXPECT_EQ(idx.Get(2), Hit(5, true));
}

TEST(BibOrIDIndexTest, ClearInArrayForm) {
  BibOrIDIndex idx;
  idx.Set(50, 1);
  idx.Clear();
  EXPECT_EQ(Peer::Slots(idx), 0u);
  EXPECT_EQ(CountOf(idx), 0);
  EXPECT_EQ(idx.Get(50), Hit(0, false));
}

TEST(BibOrIDIndexTest, NegativeAndHugeKeys) {
  BibOrIDIndex arr;
  arr.Set(5, 1);
  arr.Set(-1, 2);  // no slot for it in array form
  arr.Remove(-1);
  EXPECT_EQ(arr.Get(-1), Hit(0, false));
  EXPECT_EQ(CountOf(arr), 1);
  EXPECT_FALSE(Peer::IsMap(arr));

  BibOrIDIndex map;
  map.Set(5, 1);
  map.Set(std::numeric_limits<int64_t>::max(), 2);  // no overflow: straight to map form
  EXPECT_TRUE(Peer::IsMap(map));
  EXPECT_EQ(map.Get(std::numeric_limits<int64_t>::max()), Hit(2, true));
  map.Set(-1, 3);  // the map stores a negative key like any other
  EXPECT_EQ(map.Get(-1), Hit(3, true));
  EXPECT_EQ(CountOf(map), 3);
  map.Remove(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(map.MaxExisting(), 5);
  map.Remove(5);
  EXPECT_EQ(map.MaxExisting(), 0);  // never below 0
  map.Remove(-1);
  EXPECT_EQ(CountOf(map), 0);
}

TEST(BibOrIDIndexTest, ReadAndWriteRunManyOperationsUnderOneLock) {
  BibOrIDIndex idx;
  const int64_t n = idx.Write([](const IndexWriter& w) {
    w.Resize(1'000, 3);
    w.Set(10, 1);
    w.Set(20, 2);
    w.Set(30, 3);
    w.Remove(20);
    return w.Count();
  });
  EXPECT_EQ(n, 2);
  const std::vector<PartID> got = idx.Read([](const IndexReader& r) {
    std::vector<PartID> out;
    for (int64_t key : {10, 20, 30, 40}) {
      if (auto [pid, ok] = r.Get(key); ok) out.push_back(pid);
    }
    out.push_back(static_cast<PartID>(r.MaxExisting()));
    return out;
  });
  EXPECT_EQ(got, (std::vector<PartID>{1, 3, 30}));
  EXPECT_TRUE(Peer::Unlocked(idx));
}

TEST(BibOrIDIndexTest, LockIsReleasedWhenTheCallbackThrows) {
  BibOrIDIndex idx;
  EXPECT_THROW(idx.Write([](const IndexWriter& w) {
    w.Set(1, 1);
    throw std::runtime_error("callback failed");
  }),
               std::runtime_error);
  EXPECT_TRUE(Peer::Unlocked(idx));
  EXPECT_THROW(idx.Read([](const IndexReader&) { throw std::runtime_error("callback failed"); }),
               std::runtime_error);
  EXPECT_TRUE(Peer::Unlocked(idx));
  EXPECT_EQ(idx.Get(1), Hit(1, true));
}

TEST(BibOrIDIndexTest, ConcurrentReadersAndAWriter) {
  BibOrIDIndex idx;
  constexpr int64_t kKeys = 2'000;
  std::thread writer([&idx] {
    for (int64_t k = 1; k <= kKeys; ++k) idx.Set(k * 97, static_cast<PartID>(k));
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&idx] {
      for (int64_t k = 1; k <= kKeys; ++k) {
        // A key is either absent or maps to its own number, never to garbage.
        const auto [pid, ok] = idx.Get(k * 97);
        if (ok) {
          EXPECT_EQ(pid, static_cast<PartID>(k));
        }
      }
    });
  }
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(CountOf(idx), kKeys);
  EXPECT_EQ(idx.MaxExisting(), kKeys * 97);
}

}  // namespace
}  // namespace omnix::gen
