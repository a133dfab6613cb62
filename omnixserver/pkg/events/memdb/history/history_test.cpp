#include "omnixserver/pkg/events/memdb/history/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "omnixserver/pkg/database/dbmodel/history_options.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::history {
namespace {

using variant::RBool;
using variant::RDecimal;
using variant::RInt;
using variant::RString;
using variant::Variant;

// An event file with participants of record IDs 1 to 3 (contest 1) and 4
// (contest 2): history entries reference participants.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int64_t id : {1, 2, 3, 4}) {
      auto [res, err] =
          ef_.store().Exec("INSERT INTO participants (ID, Bib, Contest) VALUES (?, ?, ?)",
                           {id, id * 10, id < 4 ? 1 : 2});
      ASSERT_EQ(err, nullptr) << errors::Text(err);
    }
  }

  // Adds an entry with a chosen timestamp (Add always stamps the present).
  void addAt(int64_t pid, int64_t field, const std::string& oldValue, const std::string& newValue,
             const std::string& user, const std::string& app, date::Time at) {
    dbmodel::History h;
    h.PID = pid;
    h.Field = field;
    h.OldValue = oldValue;
    h.NewValue = newValue;
    h.User = user;
    h.Application = app;
    h.Timestamp = at;
    ASSERT_EQ(ef_.db()->HistoryCreate(h), nullptr);
  }

  std::vector<int64_t> ids(const Entries& entries) {
    std::vector<int64_t> out;
    for (const auto& e : entries) out.push_back(e->ID);
    return out;
  }

  memdbtest::EventFile ef_;
  History h_{ef_.db()};
};

TEST_F(HistoryTest, AddStoresTextFormsAndReachesTheFile) {
  const auto before = date::Now();
  ASSERT_EQ(h_.Add(1, 5, Variant(), RString("Smith"), "anna", "web"), nullptr);
  ASSERT_EQ(h_.Add(1, 44, RBool(false), RBool(true), "anna", "web"), nullptr);
  auto [d, derr] = decimal::Decimal::FromString("3.5");
  ASSERT_EQ(derr, nullptr);
  ASSERT_EQ(h_.Add(1, 1001, RInt(2), RDecimal(d), "bob", "app"), nullptr);
  ASSERT_EQ(h_.Add(2, -7, RString("1:00"), Variant(), "bob", "app"), nullptr);

  ef_.Reopen();
  History reopened(ef_.db());
  auto [list, err] = reopened.GetByPID(1);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(list.size(), 3u);
  struct Want {
    int64_t field;
    std::string oldValue, newValue, user, app;
  };
  const Want want[] = {{5, "", "Smith", "anna", "web"},
                       {44, "0", "1", "anna", "web"},
                       {1001, "2", "3.5", "bob", "app"}};
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i]->PID, 1);
    EXPECT_EQ(list[i]->Field, want[i].field);
    EXPECT_EQ(list[i]->OldValue, want[i].oldValue);
    EXPECT_EQ(list[i]->NewValue, want[i].newValue);
    EXPECT_EQ(list[i]->User, want[i].user);
    EXPECT_EQ(list[i]->Application, want[i].app);
    // Stamped with the present (the file keeps whole seconds at least).
    EXPECT_GE(list[i]->Timestamp.Unix(), before.Unix() - 1);
    EXPECT_LE(list[i]->Timestamp.Unix(), date::Now().Unix() + 1);
  }
  auto [other, err2] = reopened.GetByPID(2);
  ASSERT_EQ(err2, nullptr);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0]->Field, -7);
  EXPECT_EQ(other[0]->NewValue, "");
}

TEST_F(HistoryTest, OrderByIsCheckedBeforeTheStoreIsAsked) {
  ASSERT_EQ(h_.Add(1, 5, RString("a"), RString("b"), "zed", "web"), nullptr);
  ASSERT_EQ(h_.Add(2, 6, RString("a"), RString("b"), "amy", "web"), nullptr);

  const char* accepted[] = {"ID",         "Timestamp DESC", "User asc", "PID",
                            "Field DeSc", "NewValue",       "OldValue", "Application ASC"};
  for (const char* order : accepted) {
    SCOPED_TRACE(order);
    auto [list, err] = h_.Get(nullptr, 0, 0, order);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(list.size(), 2u);
  }
  // The order reaches the store as given.
  auto [byUser, err] = h_.Get(nullptr, 0, 0, "User asc");
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(byUser.size(), 2u);
  EXPECT_EQ(byUser[0]->User, "amy");
  auto [byIDDesc, err2] = h_.Get(nullptr, 0, 0, "ID DESC");
  ASSERT_EQ(err2, nullptr);
  ASSERT_EQ(byIDDesc.size(), 2u);
  EXPECT_GT(byIDDesc[0]->ID, byIDDesc[1]->ID);

  // With the table gone a refused order still answers "invalid order by":
  // the store was not asked.
  ASSERT_EQ(ef_.Drop("history"), nullptr);
  const char* refused[] = {"id",      "Timestamp  DESC", "Bib",
                           "ID UP",   "ID ASC ",         " ID",
                           "ID;DROP", "ID DESC x",       "Timestamp desc,ID"};
  for (const char* order : refused) {
    SCOPED_TRACE(order);
    auto [list, getErr] = h_.Get(nullptr, 0, 0, order);
    ASSERT_NE(getErr, nullptr);
    EXPECT_EQ(errors::Text(getErr), "invalid order by");
    EXPECT_EQ(errors::No(getErr), -400);
    EXPECT_TRUE(list.empty());
  }
}

TEST_F(HistoryTest, LimitAndOffset) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(h_.Add(1, i, Variant(), RInt(i), "u", "a"), nullptr);
  struct Case {
    int64_t limit, offset;
    std::vector<int64_t> fields;
  };
  const Case cases[] = {{0, 0, {0, 1, 2, 3, 4}},
                        {-1, -1, {0, 1, 2, 3, 4}},
                        {2, 0, {0, 1}},
                        {2, 1, {1, 2}},
                        {0, 3, {3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << "/" << c.offset);
    auto [list, err] = h_.Get(nullptr, c.limit, c.offset, "ID");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    std::vector<int64_t> fields;
    for (const auto& e : list) fields.push_back(e->Field);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST_F(HistoryTest, FilterOptionsInOrderAndOnlyWhenSet) {
  EXPECT_TRUE(getHistoryOptionsFromFilter(nullptr).empty());
  Filter empty;
  EXPECT_TRUE(getHistoryOptionsFromFilter(&empty).empty());

  Filter f;
  f.PID = {3, 3};
  f.User = {"anna"};
  f.From = datetime::New(2024, 5, 1, 10, 0, 0);
  const auto opts = getHistoryOptionsFromFilter(&f);
  ASSERT_EQ(opts.size(), 3u);
  const auto o = dbmodel::ApplyOptions<dbmodel::HistoryOptions>(opts);
  EXPECT_TRUE(o.PIDFilter);
  EXPECT_EQ(o.PID, (std::vector<int64_t>{3, 3}));  // handed on as given
  EXPECT_TRUE(o.UsersFilter);
  EXPECT_TRUE(o.FromFilter);
  EXPECT_TRUE(o.From.Equal(f.From.ToTime()));
  EXPECT_FALSE(o.IDFilter || o.FieldFilter || o.ToFilter || o.OldValuesFilter ||
               o.NewValuesFilter || o.ApplicationsFilter || o.ContestFilter || o.LimitFilter ||
               o.OffsetFilter || o.OrderByFilter);
  // The last option set is To when every member restricts.
  Filter all;
  all.ID = {1};
  all.PID = {1};
  all.Field = {1};
  all.OldValue = {"a"};
  all.NewValue = {"b"};
  all.Application = {"c"};
  all.User = {"d"};
  all.From = datetime::New(2024, 1, 1, 0, 0, 0);
  all.To = datetime::New(2024, 1, 2, 0, 0, 0);
  EXPECT_EQ(getHistoryOptionsFromFilter(&all).size(), 9u);
}

TEST_F(HistoryTest, FiltersSelectCountAndDelete) {
  const date::Time t0 = date::MakeTime(2024, 5, 1, 10, 0, 0, 0, date::Location::UTC());
  auto at = [&](int minutes) { return t0.Add(std::chrono::minutes(minutes)); };
  addAt(1, 5, "", "A", "anna", "web", at(0));
  addAt(1, 6, "x", "B", "bob", "web", at(10));
  addAt(2, 5, "", "C", "anna", "app", at(20));
  addAt(3, 7, "y", "D", "carl", "app", at(30));
  addAt(4, 5, "z", "E", "anna", "web", at(40));

  struct Case {
    const char* name;
    Filter filter;
    std::vector<std::string> newValues;  // in ID order
  };
  auto filter = [](auto set) {
    Filter f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"none", Filter{}, {"A", "B", "C", "D", "E"}},
      {"pid",
       filter([](Filter& f) {
         f.PID = {1, 3};
       }),
       {"A", "B", "D"}},
      {"field", filter([](Filter& f) { f.Field = {5}; }), {"A", "C", "E"}},
      {"old", filter([](Filter& f) { f.OldValue = {""}; }), {"A", "C"}},
      {"new",
       filter([](Filter& f) {
         f.NewValue = {"B", "E"};
       }),
       {"B", "E"}},
      {"app", filter([](Filter& f) { f.Application = {"app"}; }), {"C", "D"}},
      {"user", filter([](Filter& f) { f.User = {"anna"}; }), {"A", "C", "E"}},
      {"from inclusive",
       filter([&](Filter& f) { f.From = datetime::DateTime(at(30), true); }),
       {"D", "E"}},
      {"to inclusive",
       filter([&](Filter& f) { f.To = datetime::DateTime(at(10), true); }),
       {"A", "B"}},
      {"combined",
       filter([&](Filter& f) {
         f.User = {"anna"};
         f.Field = {5};
         f.From = datetime::DateTime(at(10), true);
         f.To = datetime::DateTime(at(20), true);
       }),
       {"C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [list, err] = h_.Get(&c.filter, 0, 0, "ID");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> got;
    for (const auto& e : list) got.push_back(e->NewValue);
    EXPECT_EQ(got, c.newValues);
    auto [count, cerr] = h_.Count(&c.filter);
    ASSERT_EQ(cerr, nullptr);
    EXPECT_EQ(count, static_cast<int64_t>(c.newValues.size()));
  }
  // Entries of three participants: the total of their counts.
  Filter three;
  three.PID = {1, 2, 4};
  EXPECT_EQ(h_.Count(&three).value, 4);
  EXPECT_EQ(h_.Count(nullptr).value, 5);

  // A delete with a filter removes only what it matches.
  Filter web;
  web.Application = {"web"};
  ASSERT_EQ(h_.Delete(&web), nullptr);
  auto [rest, err] = h_.Get(nullptr, 0, 0, "ID");
  ASSERT_EQ(err, nullptr);
  std::vector<std::string> got;
  for (const auto& e : rest) got.push_back(e->NewValue);
  EXPECT_EQ(got, (std::vector<std::string>{"C", "D"}));
}

TEST_F(HistoryTest, DeleteWithoutRestrictionEmptiesTheHistory) {
  Filter empty;
  const Filter* filters[] = {nullptr, &empty};
  for (const Filter* f : filters) {
    ASSERT_EQ(h_.Add(1, 5, Variant(), RString("a"), "u", "a"), nullptr);
    ASSERT_EQ(h_.Add(2, 6, Variant(), RString("b"), "u", "a"), nullptr);
    ASSERT_EQ(h_.Delete(f), nullptr);
    EXPECT_EQ(h_.Count(nullptr).value, 0);
  }
}

TEST_F(HistoryTest, CountOfAnEmptyHistoryIsZero) {
  auto [n, err] = h_.Count(nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(HistoryTest, StoreFailuresArePassedOnUnchanged) {
  ASSERT_EQ(ef_.Drop("history"), nullptr);
  EXPECT_NE(h_.Add(1, 5, Variant(), RString("a"), "u", "a"), nullptr);
  EXPECT_NE(h_.GetByPID(1).err, nullptr);
  EXPECT_NE(h_.Get(nullptr, 0, 0, "ID").err, nullptr);
  auto [n, err] = h_.Count(nullptr);
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_NE(h_.Delete(nullptr), nullptr);
  EXPECT_NE(h_.ClearBankInformation(0, 0), nullptr);
}

// A store that records the options of every history delete.
class RecordingStore : public sqlite::SQLite {
 public:
  errors::Error HistoryDeleteWithOptions(const std::vector<dbmodel::HistoryOption>& opts) override {
    calls.push_back(dbmodel::ApplyOptions<dbmodel::HistoryOptions>(opts));
    if (failAt >= 0 && static_cast<int>(calls.size()) - 1 == failAt) {
      return errors::New("disk full");
    }
    return sqlite::SQLite::HistoryDeleteWithOptions(opts);
  }
  std::vector<dbmodel::HistoryOptions> calls;  // options of each delete, in call order
  int failAt = -1;                             // the call (0-based) that fails; -1 none
};

class ClearBankTest : public HistoryTest {
 protected:
  void SetUp() override {
    // A second file of its own, so the store under test records its calls.
    sqlite::SQLite maker;
    maker.filename = ef_.dir().File("bank.ses");
    ASSERT_EQ(maker.Create(), nullptr);
    store_ = std::make_shared<RecordingStore>();
    store_->filename = maker.filename;
    ASSERT_EQ(store_->Open(), nullptr);
    for (int64_t id : {1, 2, 3}) {
      auto [res, err] = store_->Exec("INSERT INTO participants (ID, Bib, Contest) VALUES (?, ?, ?)",
                                     {id, id, id < 3 ? 1 : 2});
      ASSERT_EQ(err, nullptr);
    }
    h_ = std::make_unique<History>(store_);
    for (int64_t pid : {1, 2, 3}) {
      for (int64_t field : {17, 15, 16, 222, 223, 224, 18, 3, 1001}) {
        ASSERT_EQ(h_->Add(pid, field, Variant(), RString("x"), "u", "a"), nullptr);
      }
    }
  }
  void TearDown() override { store_->Close(); }

  std::vector<int64_t> fieldsOf(int64_t pid) {
    auto [list, err] = h_->GetByPID(pid);
    EXPECT_EQ(err, nullptr);
    std::vector<int64_t> out;
    for (const auto& e : list) out.push_back(e->Field);
    return out;
  }

  std::shared_ptr<RecordingStore> store_;
  std::unique_ptr<History> h_;
};

TEST_F(ClearBankTest, AllParticipantsSevenDeletesInOrder) {
  ASSERT_EQ(h_->ClearBankInformation(0, 0), nullptr);
  const std::vector<int64_t> order = {17, 15, 16, 222, 223, 224, 18};
  ASSERT_EQ(store_->calls.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& o = store_->calls[i];
    EXPECT_TRUE(o.FieldFilter);
    EXPECT_EQ(o.Field, std::vector<int64_t>{order[i]});
    EXPECT_FALSE(o.PIDFilter);
    EXPECT_FALSE(o.ContestFilter);
  }
  for (int64_t pid : {1, 2, 3}) EXPECT_EQ(fieldsOf(pid), (std::vector<int64_t>{3, 1001}));
}

TEST_F(ClearBankTest, RestrictedToOneParticipantOrOneContest) {
  ASSERT_EQ(h_->ClearBankInformation(2, 0), nullptr);
  ASSERT_EQ(store_->calls.size(), 7u);
  EXPECT_TRUE(store_->calls[0].PIDFilter);
  EXPECT_EQ(store_->calls[0].PID, std::vector<int64_t>{2});
  EXPECT_EQ(fieldsOf(2), (std::vector<int64_t>{3, 1001}));
  EXPECT_EQ(fieldsOf(1).size(), 9u);

  store_->calls.clear();
  ASSERT_EQ(h_->ClearBankInformation(0, 2), nullptr);
  ASSERT_EQ(store_->calls.size(), 7u);
  EXPECT_TRUE(store_->calls[6].ContestFilter);
  EXPECT_EQ(store_->calls[6].Contest, 2);
  EXPECT_EQ(fieldsOf(3), (std::vector<int64_t>{3, 1001}));
  EXPECT_EQ(fieldsOf(1).size(), 9u);
}

TEST_F(ClearBankTest, FirstFailureEndsAndEarlierDeletesStay) {
  store_->failAt = 2;  // the third delete (field 16)
  errors::Error err = h_->ClearBankInformation(0, 0);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "disk full");
  EXPECT_EQ(store_->calls.size(), 3u);
  EXPECT_EQ(fieldsOf(1), (std::vector<int64_t>{16, 222, 223, 224, 18, 3, 1001}));
}

}  // namespace
}  // namespace omnix::history
