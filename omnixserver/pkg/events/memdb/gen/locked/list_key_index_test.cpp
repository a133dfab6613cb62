#include "omnixserver/pkg/events/memdb/gen/locked/list_key_index.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/gen/locked/test_peer.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <class P>
std::vector<int64_t> idsOf(const std::vector<P>& items) {
  std::vector<int64_t> out;
  for (const P& p : items) out.push_back(p->ID);
  return out;
}

// ---- The result definitions table: a list by ID with the name key ---------

struct ResultDef {
  int64_t ID;        // result definition ID
  std::string Name;  // its name, any case
};
using ResultPtr = std::shared_ptr<const ResultDef>;
using NameKey = IndexKey<ResultPtr, std::string>;

ResultPtr result(int64_t id, std::string name) {
  return std::make_shared<const ResultDef>(ResultDef{id, std::move(name)});
}

// Like the owner: the list sorted by ID with the upper-cased name as key.
class Results {
 public:
  explicit Results(std::vector<ResultPtr> defs)
      : list_(
            [this] {
              ++loads;
              return errors::Result<std::vector<ResultPtr>>{defs_, nullptr};
            },
            [](const ResultPtr& r) { return r->ID; }, 600s),
        defs_(std::move(defs)) {
    list_.SetSorter([](const ResultPtr& a, const ResultPtr& b) { return a->ID < b->ID; });
    list_.AddKey(keyResultNameUC);
  }

  // The first match of the name, ignoring case.
  std::pair<ResultPtr, bool> GetByName(const std::string& name) {
    std::pair<ResultPtr, bool> out{nullptr, false};
    EXPECT_EQ(list_.Read([&](auto& r) {
      auto found = keyResultNameUC->GetItems(r, upper(name));
      if (!found.empty()) out = {found.front(), true};
      return errors::Error{};
    }),
              nullptr);
    return out;
  }

  std::vector<int64_t> Lookup(const std::string& name) {
    std::vector<int64_t> out;
    EXPECT_EQ(list_.Read([&](auto& r) {
      out = idsOf(keyResultNameUC->GetItems(r, upper(name)));
      return errors::Error{};
    }),
              nullptr);
    return out;
  }

  errors::Error Write(
      const std::function<void(ListWriter<ResultPtr, int64_t, Hash<int64_t>>&)>& fn) {
    return list_.Write([&](auto& w) {
      fn(w);
      return errors::Error{};
    });
  }

  std::shared_ptr<NameKey> keyResultNameUC =
      NewIndexKey<ResultPtr, std::string>([](const ResultPtr& r) { return upper(r->Name); });
  List<ResultPtr, int64_t> list_;
  std::vector<ResultPtr> defs_;  // what the loader reads
  int loads = 0;                 // loader calls
};

TEST(IndexKey, SameNameInAnyCaseComesInListOrder) {
  Results results({result(7, "Finish"), result(3, "FINISH"), result(5, "Start")});
  EXPECT_EQ(results.Lookup("finish"), (std::vector<int64_t>{3, 7}));
  auto [def, ok] = results.GetByName("finish");
  ASSERT_TRUE(ok);
  EXPECT_EQ(def->ID, 3);
}

TEST(IndexKey, FirstLookupOnEmptyListThenAdd) {
  Results results({});
  EXPECT_TRUE(results.Lookup("x").empty());
  EXPECT_EQ(TestPeer::entries(*results.keyResultNameUC), 0u);  // built, empty
  ASSERT_EQ(results.Write([](auto& w) { w.AddOrUpdate(result(1, "x")); }), nullptr);
  EXPECT_EQ(TestPeer::entries(*results.keyResultNameUC), 1u);  // kept current, not dropped
  EXPECT_EQ(results.Lookup("X"), (std::vector<int64_t>{1}));
}

TEST(IndexKey, MissingKeyAddsNoEntry) {
  Results results({result(1, "A"), result(2, "B")});
  EXPECT_EQ(results.Lookup("a"), (std::vector<int64_t>{1}));
  EXPECT_EQ(TestPeer::entries(*results.keyResultNameUC), 2u);
  EXPECT_TRUE(results.Lookup("nobody").empty());
  EXPECT_EQ(TestPeer::entries(*results.keyResultNameUC), 2u);
}

TEST(IndexKey, ChangedKeyThroughAddOrUpdate) {
  Results results({result(1, "A"), result(2, "B"), result(3, "A")});
  ASSERT_EQ(results.Lookup("A"), (std::vector<int64_t>{1, 3}));
  ASSERT_EQ(results.Write([](auto& w) { w.AddOrUpdate(result(1, "B")); }), nullptr);
  EXPECT_EQ(results.Lookup("A"), (std::vector<int64_t>{3}));
  EXPECT_EQ(results.Lookup("B"), (std::vector<int64_t>{1, 2}));
}

// A list sorted by position: moving the item at place 5 to place 2 re-enters
// places 2 to 5 under their own keys.
TEST(IndexKey, MovedItemReindexesTheRange) {
  struct Item {
    int64_t ID;   // primary key
    int64_t pos;  // sort position
    std::string name;
  };
  using ItemPtr = std::shared_ptr<const Item>;
  auto item = [](int64_t id, int64_t pos, std::string name) {
    return std::make_shared<const Item>(Item{id, pos, std::move(name)});
  };
  List<ItemPtr, int64_t> list(
      [&] {
        return errors::Result<std::vector<ItemPtr>>{
            {item(0, 0, "x"), item(1, 10, "y"), item(2, 20, "x"), item(3, 30, "y"),
             item(4, 40, "x"), item(5, 50, "z"), item(6, 60, "x")},
            nullptr};
      },
      [](const ItemPtr& i) { return i->ID; }, 0s);
  list.SetSorter([](const ItemPtr& a, const ItemPtr& b) { return a->pos < b->pos; });
  auto key = NewIndexKey<ItemPtr, std::string>([](const ItemPtr& i) { return i->name; });
  list.AddKey(key);

  ASSERT_EQ(list.Read([&](auto& r) {
    EXPECT_EQ(idsOf(key->GetItems(r, "x")), (std::vector<int64_t>{0, 2, 4, 6}));
    return errors::Error{};
  }),
            nullptr);
  ASSERT_EQ(list.Write([&](auto& w) {
    w.AddOrUpdate(item(5, 15, "z"));  // from place 5 to place 2
    return errors::Error{};
  }),
            nullptr);
  // List now: 0:x 1:y 5:z 2:x 3:y 4:x 6:x at places 0..6.
  EXPECT_EQ(TestPeer::places(*key, std::string("x")), (std::vector<int64_t>{0, 3, 5, 6}));
  EXPECT_EQ(TestPeer::places(*key, std::string("y")), (std::vector<int64_t>{1, 4}));
  EXPECT_EQ(TestPeer::places(*key, std::string("z")), (std::vector<int64_t>{2}));
  ASSERT_EQ(list.Read([&](auto& r) {
    EXPECT_EQ(idsOf(key->GetItems(r, "x")), (std::vector<int64_t>{0, 2, 4, 6}));
    EXPECT_EQ(idsOf(key->GetItems(r, "y")), (std::vector<int64_t>{1, 3}));
    return errors::Error{};
  }),
            nullptr);
}

TEST(IndexKey, RemovalDropsTheIndexAndLookupRebuilds) {
  Results results({result(1, "A"), result(2, "B"), result(3, "A"), result(4, "A")});
  ASSERT_EQ(results.Lookup("A"), (std::vector<int64_t>{1, 3, 4}));
  ASSERT_EQ(results.Write([](auto& w) { w.RemovePK(1); }), nullptr);
  EXPECT_EQ(TestPeer::entries(*results.keyResultNameUC), std::nullopt);
  EXPECT_EQ(results.Lookup("A"), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(TestPeer::places(*results.keyResultNameUC, std::string("A")),
            (std::vector<int64_t>{1, 2}));
}

TEST(IndexKey, RebuiltFromFreshItemsAfterUnload) {
  FakeClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));
  Results results({result(1, "A")});
  ASSERT_EQ(results.Lookup("A"), (std::vector<int64_t>{1}));
  results.defs_ = {result(1, "B"), result(2, "A")};  // the event file changed meanwhile
  clock.Advance(600s);
  results.list_.ReduceMem();
  ASSERT_FALSE(results.list_.IsLoaded());
  EXPECT_EQ(TestPeer::entries(*results.keyResultNameUC), std::nullopt);
  EXPECT_EQ(results.Lookup("A"), (std::vector<int64_t>{2}));
  EXPECT_EQ(results.loads, 2);
}

TEST(IndexKey, ConcurrentFirstLookupsBuildOnce) {
  constexpr int kReaders = 6;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> keyCalls{0};
    auto key = NewIndexKey<ResultPtr, std::string>([&](const ResultPtr& r) {
      ++keyCalls;
      return r->Name;
    });
    List<ResultPtr, int64_t> list(
        [] {
          return errors::Result<std::vector<ResultPtr>>{
              {result(1, "A"), result(2, "B"), result(3, "A")}, nullptr};
        },
        [](const ResultPtr& r) { return r->ID; }, 0s);
    list.AddKey(key);
    ASSERT_EQ(list.Read([](auto&) { return errors::Error{}; }), nullptr);  // loaded, key not built

    std::latch start(kReaders);
    std::vector<std::vector<int64_t>> got(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.emplace_back([&, i] {
        start.arrive_and_wait();
        EXPECT_EQ(list.Read([&](auto& r) {
          got[i] = idsOf(key->GetItems(r, "A"));
          return errors::Error{};
        }),
                  nullptr);
      });
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(keyCalls, 3);  // one pass over three items
    for (const auto& g : got) EXPECT_EQ(g, (std::vector<int64_t>{1, 3}));
  }
}

// ---- The lookup table: four index texts, each empty one taken as "0" --------

struct TableValue {
  int64_t ID;                        // row ID
  std::array<std::string, 4> Index;  // Index1 to Index4
  std::string Value;                 // the looked-up value
};
using TableValuePtr = std::shared_ptr<const TableValue>;
using TableKey = std::array<std::string, 4>;

TableKey normalizeKey(TableKey k) {
  for (std::string& s : k) {
    if (s.empty()) s = "0";
  }
  return k;
}

TEST(IndexKey, LookupTableRowsByFourTexts) {
  auto keyIndex = NewIndexKey<TableValuePtr, TableKey>(
      [](const TableValuePtr& v) { return normalizeKey(v->Index); });
  auto row = [](int64_t id, TableKey index, std::string value) {
    return std::make_shared<const TableValue>(TableValue{id, std::move(index), std::move(value)});
  };
  List<TableValuePtr, int64_t> table(
      [&] {
        return errors::Result<std::vector<TableValuePtr>>{
            {row(1, {"M", "", "X", "Y"}, "second empty"), row(2, {"", "", "", ""}, "all empty"),
             row(3, {"M", "40", "", "0"}, "two texts"),
             row(4, {"M", "40", "0", ""}, "two texts too")},
            nullptr};
      },
      [](const TableValuePtr& v) { return v->ID; }, 600s);
  table.SetSorter([](const TableValuePtr& a, const TableValuePtr& b) { return a->ID < b->ID; });
  table.AddKey(keyIndex);

  // Like GetValueMulti: missing or empty texts taken as "0", the first match wins.
  auto getValueMulti = [&](std::vector<std::string> texts) {
    TableKey k;
    for (size_t i = 0; i < 4; ++i) k[i] = i < texts.size() ? texts[i] : "";
    std::string out = "<none>";
    EXPECT_EQ(table.Read([&](auto& r) {
      auto found = keyIndex->GetItems(r, normalizeKey(k));
      if (!found.empty()) out = found.front()->Value;
      return errors::Error{};
    }),
              nullptr);
    return out;
  };
  struct Case {
    std::vector<std::string> texts;
    std::string want;
  };
  const Case cases[] = {
      {{"M", "", "X", "Y"}, "second empty"},
      {{"M", "0", "X", "Y"}, "second empty"},
      {{"0", "0", "0", "0"}, "all empty"},
      {{}, "all empty"},
      {{"M", "40"}, "two texts"},
      {{"M", "40", "0", "0"}, "two texts"},
      {{"M", "41"}, "<none>"},
      {{"m", "40"}, "<none>"},  // case matters here
  };
  for (const Case& tc : cases) EXPECT_EQ(getValueMulti(tc.texts), tc.want);
}

// ---- Vouchers by code (ignoring case), sorted by OrderPos then ID ----------

TEST(IndexKey, VoucherCodesDifferingInCaseShareOneKey) {
  struct Voucher {
    int64_t ID;
    std::string Code;
    double OrderPos;
  };
  using VoucherPtr = std::shared_ptr<const Voucher>;
  auto v = [](int64_t id, std::string code, double pos) {
    return std::make_shared<const Voucher>(Voucher{id, std::move(code), pos});
  };
  auto indexName =
      NewIndexKey<VoucherPtr, std::string>([](const VoucherPtr& x) { return upper(x->Code); });
  List<VoucherPtr, int64_t> vouchers(
      [&] {
        return errors::Result<std::vector<VoucherPtr>>{
            {v(1, "summer", 2), v(2, "SUMMER", 1), v(3, "Summer", 2), v(4, "winter", 0)}, nullptr};
      },
      [](const VoucherPtr& x) { return x->ID; }, 600s);
  vouchers.SetSorter([](const VoucherPtr& a, const VoucherPtr& b) {
    if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
    return a->ID < b->ID;
  });
  vouchers.AddKey(indexName);
  ASSERT_EQ(vouchers.Read([&](auto& r) {
    EXPECT_EQ(idsOf(indexName->GetItems(r, upper("sUmMeR"))), (std::vector<int64_t>{2, 1, 3}));
    return errors::Error{};
  }),
            nullptr);
}

// ---- The engine's raw-data rules by result ---------------------------------

TEST(IndexKey, RawDataRulesByResult) {
  struct Rule {
    int64_t ID;
    int64_t ResultID;
  };
  using RulePtr = std::shared_ptr<const Rule>;
  auto rule = [](int64_t id, int64_t res) { return std::make_shared<const Rule>(Rule{id, res}); };
  auto keyResult = NewIndexKey<RulePtr, int64_t>([](const RulePtr& r) { return r->ResultID; });
  List<RulePtr, int64_t> rules(
      [&] {
        return errors::Result<std::vector<RulePtr>>{
            {rule(9, 100), rule(2, 100), rule(5, 200), rule(4, 100)}, nullptr};
      },
      [](const RulePtr& r) { return r->ID; }, 600s);
  rules.SetSorter([](const RulePtr& a, const RulePtr& b) { return a->ID < b->ID; });
  rules.AddKey(keyResult);
  ASSERT_EQ(rules.Read([&](auto& r) {
    EXPECT_EQ(idsOf(keyResult->GetItems(r, 100)), (std::vector<int64_t>{2, 4, 9}));
    EXPECT_EQ(idsOf(keyResult->GetItems(r, 200)), (std::vector<int64_t>{5}));
    EXPECT_TRUE(keyResult->GetItems(r, 300).empty());
    return errors::Error{};
  }),
            nullptr);
}

}  // namespace
}  // namespace omnix::locked
