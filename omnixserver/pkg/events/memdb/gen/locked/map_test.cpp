#include "omnixserver/pkg/events/memdb/gen/locked/map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/gen/locked/test_peer.h"

namespace omnix::locked {
namespace {

using namespace std::chrono_literals;

// ---- Invoices: by ID, with the number as secondary key ---------------------

struct Invoice {
  int64_t ID;          // primary key
  std::string Number;  // invoice number
};
using InvoicePtr = std::shared_ptr<const Invoice>;
using InvoiceMap = Map<InvoicePtr, int64_t>;
using NumberKey = MapIndexKey<InvoicePtr, std::string, int64_t>;

InvoicePtr invoice(int64_t id, std::string number) {
  return std::make_shared<const Invoice>(Invoice{id, std::move(number)});
}

int64_t invoiceID(const InvoicePtr& i) { return i->ID; }

// The owner's map with its number key.
struct Invoices {
  explicit Invoices(std::vector<InvoicePtr> rows)
      : rows(std::move(rows)),
        invoices(
            [this] {
              ++loads;
              return errors::Result<std::vector<InvoicePtr>>{this->rows, nullptr};
            },
            invoiceID, 600s) {
    invoices.AddKey(keyNumber);
  }

  // IDs of the invoices with `number`, or nothing.
  std::optional<std::vector<int64_t>> byNumber(const std::string& number) {
    std::optional<std::vector<int64_t>> out;
    EXPECT_EQ(invoices.Read([&](auto& r) {
      if (auto items = keyNumber->GetItems(r, number)) {
        out.emplace();
        for (const InvoicePtr& i : *items) out->push_back(i->ID);
      }
      return errors::Error{};
    }),
              nullptr);
    return out;
  }

  errors::Error write(
      const std::function<void(MapWriter<InvoicePtr, int64_t, std::less<int64_t>>&)>& fn) {
    return invoices.Write([&](auto& w) {
      fn(w);
      return errors::Error{};
    });
  }

  std::vector<InvoicePtr> rows;  // what the loader reads
  int loads = 0;                 // loader calls
  std::shared_ptr<NumberKey> keyNumber =
      std::make_shared<NumberKey>(invoiceID, [](const InvoicePtr& i) { return i->Number; });
  InvoiceMap invoices;
};

using IDs = std::vector<int64_t>;

TEST(Map, LaterDuplicateFromLoaderWins) {
  InvoicePtr later = invoice(1, "B");
  Invoices inv({invoice(1, "A"), invoice(2, "C"), later});
  ASSERT_EQ(inv.invoices.Read([&](auto& r) {
    EXPECT_EQ(r.Length(), 2);
    EXPECT_EQ(r.GetByPK(1).first, later);
    return errors::Error{};
  }),
            nullptr);
  EXPECT_EQ(inv.byNumber("A"), std::nullopt);
  EXPECT_EQ(inv.byNumber("B"), IDs{1});
}

TEST(Map, MissingValueGivesNoListAndFilterAnEmptyOne) {
  Invoices inv({invoice(1, "A")});
  EXPECT_EQ(inv.byNumber("Z"), std::nullopt);  // this lookup built the key
  EXPECT_EQ(TestPeer::entries(*inv.keyNumber), 1u);
  EXPECT_EQ(inv.byNumber("Z"), std::nullopt);
  ASSERT_EQ(inv.invoices.Read([](auto& r) {
    auto none = r.Filter([](const InvoicePtr&) { return false; });
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(r.Find([](const InvoicePtr&) { return false; }).second);
    return errors::Error{};
  }),
            nullptr);
}

TEST(Map, UpdatesMoveToTheEndOfTheirValue) {
  struct Case {
    const char* name;
    InvoicePtr update;  // replaces invoice 1
    std::optional<IDs> a, b;
  };
  const Case cases[] = {
      {"value changed", invoice(1, "B"), IDs{3}, IDs{2, 1}},
      {"value kept", invoice(1, "A"), IDs{3, 1}, IDs{2}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Invoices inv({invoice(1, "A"), invoice(2, "B"), invoice(3, "A")});
    ASSERT_EQ(inv.byNumber("A"), (IDs{1, 3}));  // built in walk order
    ASSERT_EQ(inv.write([&](auto& w) { w.AddOrUpdate(tc.update); }), nullptr);
    EXPECT_EQ(inv.byNumber("A"), tc.a);
    EXPECT_EQ(inv.byNumber("B"), tc.b);
  }
}

TEST(Map, RemovePK) {
  for (bool built : {false, true}) {
    SCOPED_TRACE(built ? "key built" : "key not built");
    Invoices inv({invoice(1, "A"), invoice(2, "A")});
    if (built) {
      ASSERT_EQ(inv.byNumber("A"), (IDs{1, 2}));
    }
    ASSERT_EQ(inv.write([](auto& w) { w.RemovePK(99); }), nullptr);
    EXPECT_EQ(inv.byNumber("A"), (IDs{1, 2}));
    ASSERT_EQ(inv.write([](auto& w) { w.RemovePK(1); }), nullptr);
    EXPECT_EQ(inv.byNumber("A"), IDs{2});
    ASSERT_EQ(inv.write([](auto& w) { w.RemovePK(2); }), nullptr);
    EXPECT_EQ(inv.byNumber("A"), std::nullopt);  // an emptied list reads as none
  }
}

TEST(Map, EmptyTable) {
  Invoices inv({});
  ASSERT_EQ(inv.invoices.Read([](auto& r) {
    EXPECT_EQ(r.Length(), 0);
    EXPECT_TRUE(r.GetAll().empty());
    EXPECT_FALSE(r.GetByPK(1).second);
    return errors::Error{};
  }),
            nullptr);
}

TEST(Map, WalksGoByPrimaryKey) {
  Invoices inv({invoice(5, "E"), invoice(2, "B"), invoice(9, "I")});
  ASSERT_EQ(inv.invoices.Read([](auto& r) {
    IDs seen;
    r.Iterate([&](const InvoicePtr& i) { seen.push_back(i->ID); });
    EXPECT_EQ(seen, (IDs{2, 5, 9}));
    auto all = r.GetAll();
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(r.Find([](const InvoicePtr& i) { return i->ID > 3; }).first->ID, 5);
    return errors::Error{};
  }),
            nullptr);
}

TEST(Map, UnloadThenReloadRebuildsKeys) {
  FakeClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));
  Invoices inv({invoice(1, "A")});
  ASSERT_EQ(inv.byNumber("A"), IDs{1});
  inv.rows = {invoice(1, "B"), invoice(2, "A")};
  clock.Advance(600s);
  inv.invoices.ReduceMem();
  EXPECT_FALSE(inv.invoices.IsLoaded());
  EXPECT_EQ(TestPeer::entries(*inv.keyNumber), std::nullopt);
  EXPECT_EQ(inv.byNumber("A"), IDs{2});
  EXPECT_EQ(inv.byNumber("B"), IDs{1});
  EXPECT_EQ(inv.loads, 2);
}

TEST(Map, ClearLeavesAnEmptyTable) {
  Invoices inv({invoice(1, "A"), invoice(2, "B")});
  ASSERT_EQ(inv.byNumber("A"), IDs{1});
  errors::Error err = errors::New("write failed");
  EXPECT_EQ(inv.invoices.Write([&](auto& w) {
    w.Clear();
    EXPECT_FALSE(inv.keyNumber->GetItems(w, "A").has_value());
    return err;  // changes stay although the callback fails
  }),
            err);
  ASSERT_EQ(inv.invoices.Read([](auto& r) {
    EXPECT_EQ(r.Length(), 0);
    return errors::Error{};
  }),
            nullptr);
  EXPECT_EQ(inv.byNumber("B"), std::nullopt);
}

// ---- Invoice source items: two keys on one map -----------------------------

TEST(Map, SourceItemsByParticipantAndByInvoice) {
  struct SourceItem {
    int64_t ID, InvoiceID, PID;
  };
  using ItemPtr = std::shared_ptr<const SourceItem>;
  auto it = [](int64_t id, int64_t inv, int64_t pid) {
    return std::make_shared<const SourceItem>(SourceItem{id, inv, pid});
  };
  auto id = [](const ItemPtr& i) { return i->ID; };
  Map<ItemPtr, int64_t> items(
      [&] {
        return errors::Result<std::vector<ItemPtr>>{
            {it(1, 10, 100), it(2, 10, 200), it(3, 11, 100)}, nullptr};
      },
      id, 600s);
  auto keyItemPID = std::make_shared<MapIndexKey<ItemPtr, int64_t, int64_t>>(
      id, [](const ItemPtr& i) { return i->PID; });
  auto keyItemInvID = std::make_shared<MapIndexKey<ItemPtr, int64_t, int64_t>>(
      id, [](const ItemPtr& i) { return i->InvoiceID; });
  items.AddKey(keyItemPID);
  items.AddKey(keyItemInvID);
  auto ids = [](const std::optional<std::vector<ItemPtr>>& v) {
    IDs out;
    if (v) {
      for (auto& i : *v) out.push_back(i->ID);
    }
    return out;
  };
  ASSERT_EQ(items.Write([&](auto& w) {
    EXPECT_EQ(ids(keyItemPID->GetItems(w, 100)), (IDs{1, 3}));
    EXPECT_EQ(ids(keyItemInvID->GetItems(w, 10)), (IDs{1, 2}));
    // Remove every item of invoice 10 while walking the list GetItems made.
    auto ofInvoice = keyItemInvID->GetItems(w, 10);
    for (const ItemPtr& i : *ofInvoice) w.RemovePK(i->ID);
    w.AddOrUpdate(it(4, 11, 200));
    return errors::Error{};
  }),
            nullptr);
  ASSERT_EQ(items.Read([&](auto& r) {
    EXPECT_EQ(ids(keyItemPID->GetItems(r, 100)), (IDs{3}));
    EXPECT_EQ(ids(keyItemPID->GetItems(r, 200)), (IDs{4}));
    EXPECT_EQ(ids(keyItemInvID->GetItems(r, 11)), (IDs{3, 4}));
    EXPECT_FALSE(keyItemInvID->GetItems(r, 10).has_value());
    return errors::Error{};
  }),
            nullptr);
}

// ---- Settings: a composite key, never unloaded -----------------------------

struct settingIndex {
  std::string name;   // the setting's name in upper case
  int64_t foreignID;  // the record the setting belongs to, 0 for the event
  auto operator<=>(const settingIndex&) const = default;
};

TEST(Map, SettingsByNameAndForeignID) {
  FakeClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));
  struct Setting {
    std::string Name;
    int64_t ForeignID;
    std::string Value;
  };
  using SettingPtr = std::shared_ptr<const Setting>;
  auto s = [](std::string name, int64_t fid, std::string value) {
    return std::make_shared<const Setting>(Setting{std::move(name), fid, std::move(value)});
  };
  Map<SettingPtr, settingIndex> settings(
      [&] {
        return errors::Result<std::vector<SettingPtr>>{
            {s("EventName", 0, "Run"), s("eventname", 7, "Other"), s("Color", 0, "red")}, nullptr};
      },
      [](const SettingPtr& x) {
        std::string up = x->Name;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return settingIndex{up, x->ForeignID};
      },
      0s);
  ASSERT_EQ(settings.Read([](auto& r) {
    EXPECT_EQ(r.Length(), 3);
    EXPECT_EQ(r.GetByPK({"EVENTNAME", 0}).first->Value, "Run");
    EXPECT_EQ(r.GetByPK({"EVENTNAME", 7}).first->Value, "Other");
    EXPECT_FALSE(r.GetByPK({"EventName", 0}).second);  // keys are upper case
    return errors::Error{};
  }),
            nullptr);
  clock.Advance(24h * 30);
  settings.ReduceMem();
  EXPECT_TRUE(settings.IsLoaded());
}

}  // namespace
}  // namespace omnix::locked
