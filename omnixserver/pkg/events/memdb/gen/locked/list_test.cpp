#include "omnixserver/pkg/events/memdb/gen/locked/list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/gen/locked/test_peer.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

// A table row as the owners keep them: ID, an order position and a name.
struct Row {
  int64_t ID;        // primary key
  double OrderPos;   // sort position
  std::string Name;  // secondary key
};
using RowPtr = std::shared_ptr<const Row>;
using RowList = List<RowPtr, int64_t>;

RowPtr row(int64_t id, double pos, std::string name = "") {
  return std::make_shared<const Row>(Row{id, pos, std::move(name)});
}

int64_t rowID(const RowPtr& r) { return r->ID; }
// The contest order: OrderPos, then ID.
bool byPosThenID(const RowPtr& a, const RowPtr& b) {
  if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
  return a->ID < b->ID;
}
// The custom-field order: OrderPos alone, ties left open.
bool byPos(const RowPtr& a, const RowPtr& b) { return a->OrderPos < b->OrderPos; }

RowList::Loader loaderOf(std::vector<RowPtr> rows) {
  return [rows] { return errors::Result<std::vector<RowPtr>>{rows, nullptr}; };
}

// The IDs in list order.
std::vector<int64_t> ids(RowList& list) {
  std::vector<int64_t> out;
  EXPECT_EQ(list.Read([&](auto& r) {
    r.Iterate([&](const RowPtr& x) { out.push_back(x->ID); });
    return errors::Error{};
  }),
            nullptr);
  return out;
}

// Every item of the list is found under its own key.
void expectEveryKeyFound(RowList& list) {
  ASSERT_EQ(list.Read([&](auto& r) {
    for (int64_t i = 0; i < r.Length(); ++i) {
      const RowPtr& at = r.getByIndex(i);
      auto [found, ok] = r.GetByPK(at->ID);
      EXPECT_TRUE(ok) << "ID " << at->ID;
      EXPECT_EQ(found, at) << "ID " << at->ID;
    }
    return errors::Error{};
  }),
            nullptr);
}

errors::Error addOrUpdate(RowList& list, RowPtr r) {
  return list.Write([&](auto& w) {
    w.AddOrUpdate(r);
    return errors::Error{};
  });
}

TEST(List, EmptyList) {
  RowList list(loaderOf({}), rowID, 600s);
  ASSERT_EQ(list.Read([](auto& r) {
    EXPECT_EQ(r.Length(), 0);
    EXPECT_TRUE(r.GetAll().empty());
    EXPECT_TRUE(r.Filter([](const RowPtr&) { return true; }).empty());
    EXPECT_FALSE(r.Find([](const RowPtr&) { return true; }).second);
    auto [item, ok] = r.GetByPK(1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(item, nullptr);
    return errors::Error{};
  }),
            nullptr);
}

TEST(List, LoadSortsBySorter) {
  RowList list(loaderOf({row(3, 2), row(1, 9), row(2, 2), row(4, 0.5)}), rowID, 600s);
  list.SetSorter(byPosThenID);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{4, 2, 3, 1}));
  expectEveryKeyFound(list);
}

// A new item lands after the last item that sorts before it and in front of
// the items it ties with.
TEST(List, AddNewItemGoesInFrontOfTies) {
  struct Case {
    const char* name;
    double pos;                  // OrderPos of the new item (ID 9)
    std::vector<int64_t> order;  // IDs afterwards
  };
  const Case cases[] = {
      {"tie in the middle", 20, {1, 9, 2, 3, 4}}, {"before all", 5, {9, 1, 2, 3, 4}},
      {"after all", 40, {1, 2, 3, 4, 9}},         {"between", 25, {1, 2, 3, 9, 4}},
      {"tie with the last", 30, {1, 2, 3, 9, 4}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    RowList list(loaderOf({row(1, 10), row(2, 20), row(3, 20), row(4, 30)}), rowID, 0s);
    list.SetSorter(byPos);
    expectEveryKeyFound(list);  // builds the primary key's map first
    ASSERT_EQ(addOrUpdate(list, row(9, tc.pos)), nullptr);
    EXPECT_EQ(ids(list), tc.order);
    expectEveryKeyFound(list);
  }
}

// An update whose sort value changed moves the item; every key, also those of
// the items that shifted, still finds its item.
TEST(List, ChangedSortKeyMovesTheItem) {
  struct Case {
    const char* name;
    int64_t id;                  // the item that changes
    double pos;                  // its new OrderPos
    std::vector<int64_t> order;  // IDs afterwards
  };
  const Case cases[] = {
      {"to the front", 5, 0, {5, 1, 2, 3, 4, 6}},
      {"to the back", 1, 99, {2, 3, 4, 5, 6, 1}},
      {"two to the left", 5, 25, {1, 2, 5, 3, 4, 6}},
      {"one to the right", 2, 35, {1, 3, 2, 4, 5, 6}},
      {"stays", 3, 31, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    RowList list(loaderOf({row(1, 10), row(2, 20), row(3, 30), row(4, 40), row(5, 50), row(6, 60)}),
                 rowID, 0s);
    list.SetSorter(byPosThenID);
    expectEveryKeyFound(list);
    ASSERT_EQ(addOrUpdate(list, row(tc.id, tc.pos, "changed")), nullptr);
    EXPECT_EQ(ids(list), tc.order);
    expectEveryKeyFound(list);
    ASSERT_EQ(list.Read([&](auto& r) {
      EXPECT_EQ(r.Length(), 6);  // replaced, not added
      EXPECT_EQ(r.GetByPK(tc.id).first->Name, "changed");
      return errors::Error{};
    }),
              nullptr);
  }
}

// Overwrite values: a composite key and no sorter.
struct OverwriteKey {
  int32_t PID;       // participant number
  int64_t ResultID;  // result definition
  bool operator==(const OverwriteKey&) const = default;
};
struct OverwriteKeyHash {
  size_t operator()(const OverwriteKey& k) const {
    return std::hash<int64_t>{}(k.ResultID) * 31 + std::hash<int32_t>{}(k.PID);
  }
};
struct Overwrite {
  OverwriteKey key;  // participant and result
  int64_t value;     // the overwritten value
};
using OverwritePtr = std::shared_ptr<const Overwrite>;

TEST(List, WithoutSorterKeepsLoadOrderAndAppends) {
  using OverwriteList = List<OverwritePtr, OverwriteKey, OverwriteKeyHash>;
  auto ow = [](int32_t pid, int64_t res, int64_t v) {
    return std::make_shared<const Overwrite>(Overwrite{{pid, res}, v});
  };
  OverwriteList list(
      [&] {
        return errors::Result<std::vector<OverwritePtr>>{{ow(5, 1, 10), ow(2, 1, 20), ow(5, 2, 30)},
                                                         nullptr};
      },
      [](const OverwritePtr& o) { return o->key; }, 600s);
  auto values = [&] {
    std::vector<int64_t> out;
    EXPECT_EQ(list.Read([&](auto& r) {
      r.Iterate([&](const OverwritePtr& o) { out.push_back(o->value); });
      return errors::Error{};
    }),
              nullptr);
    return out;
  };
  EXPECT_EQ(values(), (std::vector<int64_t>{10, 20, 30}));
  ASSERT_EQ(list.Write([&](auto& w) {
    w.AddOrUpdate(ow(1, 1, 40));  // new: at the end
    w.AddOrUpdate(ow(5, 1, 11));  // update: stays in place
    return errors::Error{};
  }),
            nullptr);
  EXPECT_EQ(values(), (std::vector<int64_t>{11, 20, 30, 40}));
  ASSERT_EQ(list.Read([&](auto& r) {
    EXPECT_EQ(r.GetByPK({5, 2}).first->value, 30);
    EXPECT_FALSE(r.GetByPK({2, 2}).second);
    return errors::Error{};
  }),
            nullptr);
}

TEST(List, RemovePK) {
  RowList list(loaderOf({row(1, 1), row(2, 2), row(3, 3), row(4, 4)}), rowID, 600s);
  list.SetSorter(byPosThenID);
  expectEveryKeyFound(list);
  ASSERT_EQ(list.Write([](auto& w) {
    w.RemovePK(99);
    return errors::Error{};
  }),
            nullptr);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_TRUE(TestPeer::primaryBuilt(list));  // nothing removed, nothing reset

  ASSERT_EQ(list.Write([](auto& w) {
    w.RemovePK(2);
    return errors::Error{};
  }),
            nullptr);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{1, 3, 4}));
  EXPECT_FALSE(TestPeer::primaryBuilt(list));  // rebuilt on the next lookup
  expectEveryKeyFound(list);
  ASSERT_EQ(list.Read([](auto& r) {
    EXPECT_FALSE(r.GetByPK(2).second);
    return errors::Error{};
  }),
            nullptr);
}

TEST(List, DuplicateKeysFromLoader) {
  RowPtr first = row(7, 1, "first");
  RowPtr second = row(7, 2, "second");
  RowList list(loaderOf({first, row(1, 0), second}), rowID, 600s);  // no sorter: load order
  ASSERT_EQ(list.Write([&](auto& w) {
    EXPECT_EQ(w.GetByPK(7).first, second);  // the higher place
    w.RemovePK(7);
    EXPECT_EQ(w.GetByPK(7).first, first);
    EXPECT_EQ(w.Length(), 2);
    return errors::Error{};
  }),
            nullptr);
}

TEST(List, ClearEmptiesListAndKeys) {
  RowList list(loaderOf({row(1, 1), row(2, 2)}), rowID, 600s);
  expectEveryKeyFound(list);
  ASSERT_EQ(list.Write([](auto& w) {
    w.Clear();
    EXPECT_FALSE(w.GetByPK(1).second);
    EXPECT_EQ(w.Length(), 0);
    return errors::Error{};
  }),
            nullptr);
  ASSERT_EQ(addOrUpdate(list, row(3, 3)), nullptr);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{3}));
}

TEST(List, IterateErrStopsAtTheFirstError) {
  RowList list(loaderOf({row(1, 1), row(2, 2), row(3, 3), row(4, 4), row(5, 5)}), rowID, 600s);
  list.SetSorter(byPosThenID);
  errors::Error third = errors::New("third failed");
  std::vector<int64_t> visited;
  EXPECT_EQ(list.Read([&](auto& r) {
    return r.IterateErr([&](const RowPtr& x) -> errors::Error {
      visited.push_back(x->ID);
      return x->ID == 3 ? third : nullptr;
    });
  }),
            third);
  EXPECT_EQ(visited, (std::vector<int64_t>{1, 2, 3}));
}

TEST(List, FindFilterGetAllInListOrder) {
  RowList list(loaderOf({row(4, 4, "b"), row(1, 1, "a"), row(3, 3, "b"), row(2, 2, "a")}), rowID,
               600s);
  list.SetSorter(byPosThenID);
  ASSERT_EQ(list.Read([](auto& r) {
    auto isB = [](const RowPtr& x) { return x->Name == "b"; };
    EXPECT_EQ(r.Find(isB).first->ID, 3);
    auto bs = r.Filter(isB);
    EXPECT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[0]->ID, 3);
    EXPECT_EQ(bs[1]->ID, 4);
    auto all = r.GetAll();
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front()->ID, 1);
    return errors::Error{};
  }),
            nullptr);
}

TEST(List, WriteChangesStayWhenTheCallbackFails) {
  RowList list(loaderOf({row(1, 1)}), rowID, 600s);
  errors::Error err = errors::New("store failed");
  EXPECT_EQ(list.Write([&](auto& w) {
    w.AddOrUpdate(row(2, 2));
    return err;
  }),
            err);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{1, 2}));
}

TEST(List, UnloadDropsItemsAndKeysAndReloadsFresh) {
  FakeClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));
  int loads = 0;
  RowList list(
      [&] {
        ++loads;  // each load sees what reached the event file meanwhile
        return errors::Result<std::vector<RowPtr>>{{row(loads, 1)}, nullptr};
      },
      rowID, 600s);
  expectEveryKeyFound(list);
  ASSERT_TRUE(TestPeer::primaryBuilt(list));
  clock.Advance(600s);
  list.ReduceMem();
  EXPECT_FALSE(list.IsLoaded());
  EXPECT_FALSE(TestPeer::primaryBuilt(list));
  ASSERT_EQ(list.Read([](auto& r) {
    EXPECT_FALSE(r.GetByPK(1).second);
    EXPECT_TRUE(r.GetByPK(2).second);
    EXPECT_EQ(r.Length(), 1);
    return errors::Error{};
  }),
            nullptr);
}

// Many random changes against a plain model: the order, every primary key and
// every secondary key stay right, whether the key maps were built before the
// change or not.
TEST(List, RandomChangesAgainstModel) {
  auto nameKey = NewIndexKey<RowPtr, std::string>([](const RowPtr& r) { return r->Name; });
  RowList list(loaderOf({}), rowID, 0s);
  list.SetSorter(byPosThenID);
  list.AddKey(nameKey);

  std::map<int64_t, RowPtr> model;  // by ID
  std::mt19937 rng(20240601);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* names[] = {"a", "b", "c", "d"};

  for (int step = 0; step < 2000; ++step) {
    const int op = pick(10);
    const int64_t id = pick(40);
    if (op < 7) {
      RowPtr r = row(id, pick(12), names[pick(4)]);  // positions repeat: ties broken by ID
      model[id] = r;
      ASSERT_EQ(addOrUpdate(list, r), nullptr);
    } else if (op < 9) {
      model.erase(id);
      ASSERT_EQ(list.Write([&](auto& w) {
        w.RemovePK(id);
        return errors::Error{};
      }),
                nullptr);
    } else if (pick(20) == 0) {
      model.clear();
      ASSERT_EQ(list.Write([](auto& w) {
        w.Clear();
        return errors::Error{};
      }),
                nullptr);
    }
    if (pick(3) == 0) continue;  // leave the maps as they are now

    std::vector<RowPtr> want;
    for (auto& [k, r] : model) want.push_back(r);
    std::sort(want.begin(), want.end(), byPosThenID);
    ASSERT_EQ(list.Read([&](auto& r) {
      EXPECT_EQ(r.GetAll(), want) << "step " << step;
      for (int64_t probe = 0; probe < 40; ++probe) {
        auto it = model.find(probe);
        auto [got, ok] = r.GetByPK(probe);
        EXPECT_EQ(ok, it != model.end()) << "step " << step << " ID " << probe;
        if (ok && it != model.end()) {
          EXPECT_EQ(got, it->second);
        }
      }
      for (const char* name : names) {
        std::vector<RowPtr> same;
        for (const RowPtr& x : want) {
          if (x->Name == name) same.push_back(x);
        }
        EXPECT_EQ(nameKey->GetItems(r, name), same) << "step " << step << " name " << name;
      }
      return errors::Error{};
    }),
              nullptr);
  }
}

}  // namespace
}  // namespace omnix::locked
