#include "omnixserver/pkg/events/memdb/customfields/customfields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/customfields/customfield/customfield_testing.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"

namespace omnix::customfields {
namespace {

using customfield::testing::Event;
using customfield::testing::Items;
using customfield::testing::RecordID;
using variant::RString;
using variant::Variant;

model::CustomField field(const std::string& name, model::CustomFieldType type = 0,
                         int64_t orderPos = 0, int64_t id = 0) {
  model::CustomField f;
  f.ID = id;
  f.Name = name;
  f.FieldType = type;
  f.OrderPos = orderPos;
  return f;
}

class CustomFieldsTest : public ::testing::Test {
 protected:
  std::shared_ptr<CustomFields> fresh() {
    return NewCustomFields(ev_.partIDs, ev_.ef.db(), ev_.settings, ev_.ef.la());
  }
  std::vector<std::string> names(CustomFields& cf) {
    auto [n, err] = cf.GetNames();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return n;
  }
  std::vector<int64_t> positions(CustomFields& cf) {
    auto [list, err] = cf.Get();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<int64_t> out;
    for (const auto& f : list) out.push_back(f->OrderPos);
    return out;
  }
  std::vector<int64_t> insert(const std::vector<model::CustomField>& records) {
    auto [ids, err] = cf_->InsertChange(records);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids;
  }
  // The text forms of one field's values of the participants.
  std::vector<std::string> values(int64_t id, const gen::PartIDList& pids) {
    auto [store, err] = cf_->GetValueStore(id);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    if (!store) return {};
    auto [list, lerr] = store->GetValueMulti(pids);
    EXPECT_EQ(lerr, nullptr) << errors::Text(lerr);
    std::vector<std::string> out;
    for (const Variant& v : Items(list)) out.push_back(variant::ToString(v));
    return out;
  }
  Variant value(int64_t id, gen::PartID pid) {
    auto [store, err] = cf_->GetValueStore(id);
    EXPECT_EQ(err, nullptr);
    return store->GetValueMulti({pid}).value.Item(0);
  }

  Event ev_{5};
  std::shared_ptr<CustomFields> cf_ = fresh();
};

TEST_F(CustomFieldsTest, LoadsOnFirstUseInPositionOrder) {
  for (auto [name, pos] : {std::pair{"C", 300}, {"A", 100}, {"B", 200}}) {
    ASSERT_EQ(ev_.ef.db()->CustomFieldCreateOrUpdate(field(name, 3, pos)).err, nullptr);
  }
  EXPECT_FALSE(cf_->IsLoaded());
  EXPECT_EQ(names(*cf_), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(cf_->IsLoaded());
  auto [ints, err] = cf_->GetByType(3);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(ints.size(), 3u);
  EXPECT_TRUE(cf_->GetByType(0).value.empty());
}

TEST_F(CustomFieldsTest, FailedLoadIsWrappedAndRetried) {
  ev_.Exec("ALTER TABLE customFields RENAME TO gone");
  auto [list, err] = cf_->Get();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err).rfind("could not load custom fields: ", 0), 0u) << errors::Text(err);
  EXPECT_FALSE(cf_->IsLoaded());
  ev_.Exec("ALTER TABLE gone RENAME TO customFields");
  EXPECT_EQ(cf_->Get().err, nullptr);
}

TEST_F(CustomFieldsTest, FirstFieldGets1001AndPositionsAreAppended) {
  EXPECT_EQ(insert({field("A"), field("B")}), (std::vector<int64_t>{1001, 1002}));
  EXPECT_EQ(positions(*cf_), (std::vector<int64_t>{100, 200}));

  // The change reached the file.
  ev_.ef.Reopen();
  ev_.NewSettings();
  auto reopened = fresh();
  EXPECT_EQ(names(*reopened), (std::vector<std::string>{"A", "B"}));
  auto [f, err] = reopened->GetByID(1002);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(f->OrderPos, 200);
}

TEST_F(CustomFieldsTest, NewPositionsFollowTheLargestHeld) {
  ASSERT_EQ(insert({field("X", 0, 250)}), std::vector<int64_t>{1001});
  insert({field("A"), field("B", 0, -5), field("C")});
  EXPECT_EQ(positions(*cf_), (std::vector<int64_t>{250, 350, 450, 550}));
}

TEST_F(CustomFieldsTest, IDsMustBeAbove1000) {
  for (int64_t id : {1000, 5, -3}) {
    SCOPED_TRACE(id);
    auto [ids, err] = cf_->InsertChange({field("A", 0, 0, id)});
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errors::Text(err), "custom field ID must be greater than 1000");
    EXPECT_EQ(errors::No(err), -400);
  }
  EXPECT_TRUE(names(*cf_).empty());
  EXPECT_EQ(insert({field("A", 0, 0, 1001)}), std::vector<int64_t>{1001});

  // The records before a refused one stay saved; those after it are not handled.
  auto [ids, err] = cf_->InsertChange({field("B"), field("C", 0, 0, 7), field("D")});
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(ids, std::vector<int64_t>{1002});
  EXPECT_EQ(names(*cf_), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CustomFieldsTest, LookupsAndNotFound) {
  auto a = field("Shirt", 0, 20);
  a.AltName = "T-Shirt";
  auto b = field("Size", 0, 10);
  b.AltName = "shirt";
  insert({a, b});  // Shirt 1001 at 20, Size 1002 at 10

  auto [byAlt, err] = cf_->GetByName("t-SHIRT");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(byAlt->ID, 1001);
  // Two fields match "SHIRT": the one placed first wins.
  auto [first, err2] = cf_->GetByName("SHIRT");
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(first->ID, 1002);

  struct Case {
    const char* name;
    errors::Error err;
    const char* text;
    int64_t no;
  };
  const Case cases[] = {
      {"GetByName", cf_->GetByName("Hat").err, "custom field \"Hat\" not found", -404},
      {"GetByID", cf_->GetByID(1003).err, "custom field with ID 1003 not found", -404},
      {"GetValueStore", cf_->GetValueStore(7).err, "custom field with ID 7 not found", -404},
      {"Delete", cf_->Delete(1003), "custom field with ID 1003 not found", -400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.err, nullptr);
    EXPECT_EQ(errors::Text(c.err), c.text);
    EXPECT_EQ(errors::No(c.err), c.no);
  }
}

TEST_F(CustomFieldsTest, DeleteRemovesTheFieldWithItsValues) {
  const auto ids = insert({field("A"), field("B")});
  auto [store, err] = cf_->GetValueStore(ids[0]);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(store->SaveValue(1, RString("x")).err, nullptr);
  ASSERT_EQ(cf_->Delete(ids[0]), nullptr);
  EXPECT_EQ(names(*cf_), std::vector<std::string>{"B"});
  EXPECT_TRUE(ev_.Rows(ids[0]).empty());

  ev_.ef.Reopen();
  ev_.NewSettings();
  EXPECT_EQ(names(*fresh()), std::vector<std::string>{"B"});
}

TEST_F(CustomFieldsTest, StoreFailuresLeaveMemoryAsItWas) {
  const auto ids = insert({field("A")});
  ev_.Exec("ALTER TABLE customFields RENAME TO gone");
  // A delete of an ID that is not held asks no store: the not-found answer.
  EXPECT_EQ(errors::No(cf_->Delete(4711)), -400);
  EXPECT_NE(cf_->Delete(ids[0]), nullptr);
  EXPECT_NE(cf_->InsertChange({field("B")}).err, nullptr);
  auto renamed = field("Renamed", 0, 100, ids[0]);
  EXPECT_NE(cf_->InsertChange({renamed}).err, nullptr);
  EXPECT_EQ(names(*cf_), std::vector<std::string>{"A"});
}

TEST_F(CustomFieldsTest, TypeChangeReadsSavedValuesAgainAndKeepsCopies) {
  const int64_t id = insert({field("N", model::CustomFieldTypeText)})[0];
  auto [oldStore, err] = cf_->GetValueStore(id);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(oldStore->SaveValue(1, RString("42")).err, nullptr);
  ASSERT_EQ(oldStore->SaveValue(-1, RString("copy")).err, nullptr);
  EXPECT_EQ(value(id, 1).getType(), variant::TypeRString);

  insert({field("N", model::CustomFieldTypeInteger, 100, id)});
  auto [newStore, err2] = cf_->GetValueStore(id);
  ASSERT_EQ(err2, nullptr);
  EXPECT_NE(newStore, oldStore);
  EXPECT_EQ(newStore->FieldType(), model::CustomFieldTypeInteger);
  EXPECT_FALSE(newStore->IsLoaded());
  const Variant v = value(id, 1);
  ASSERT_EQ(v.getType(), variant::TypeRInt);
  EXPECT_EQ(v.AsInt(), 42);
  EXPECT_EQ(variant::ToString(value(id, -1)), "copy");
}

TEST_F(CustomFieldsTest, DefaultValuesOfNewParticipants) {
  auto no = field("No", model::CustomFieldTypeYesNo);
  no.Default = "0";
  auto yes = field("Yes", model::CustomFieldTypeYesNo);
  yes.Default = "1";
  auto text = field("Text", model::CustomFieldTypeText);
  text.Default = "abc";
  auto none = field("None", model::CustomFieldTypeInteger);
  const auto ids = insert({no, yes, text, none});

  ASSERT_EQ(cf_->OnParticipantAdded(2), nullptr);
  EXPECT_TRUE(ev_.Rows(ids[0]).empty());
  EXPECT_EQ(variant::ToString(value(ids[0], 2)), "0");
  EXPECT_EQ(ev_.Rows(ids[1]), (std::map<int64_t, std::string>{{RecordID(2), "1"}}));
  EXPECT_EQ(ev_.Rows(ids[2]), (std::map<int64_t, std::string>{{RecordID(2), "abc"}}));
  EXPECT_TRUE(ev_.Rows(ids[3]).empty());

  // A copy gets the defaults in memory only.
  ASSERT_EQ(cf_->SetDefaultValues(-4), nullptr);
  EXPECT_EQ(values(ids[2], {-4}), std::vector<std::string>{"abc"});
  EXPECT_EQ(ev_.Rows(ids[2]).size(), 1u);

  // A failure goes on with the other fields and is returned.
  auto [res, err] = ev_.ef.store().Exec("DELETE FROM participants WHERE ID = ?", {RecordID(3)});
  ASSERT_EQ(err, nullptr);
  EXPECT_NE(cf_->SetDefaultValues(3), nullptr);  // the file refuses values of a lost participant
  EXPECT_EQ(values(ids[1], {3}), std::vector<std::string>{"1"});
  EXPECT_EQ(values(ids[2], {3}), std::vector<std::string>{"abc"});
  EXPECT_NE(cf_->SetDefaultValues(9), nullptr);  // no record ID at all
}

TEST_F(CustomFieldsTest, CopyTakesEveryValueEmptyOnesIncluded) {
  const auto ids = insert({field("A"), field("B", model::CustomFieldTypeInteger)});
  auto [a, e1] = cf_->GetValueStore(ids[0]);
  auto [b, e2] = cf_->GetValueStore(ids[1]);
  ASSERT_EQ(a->SaveValue(1, RString("one")).err, nullptr);
  ASSERT_EQ(b->SaveValue(2, variant::RInt(9)).err, nullptr);
  ASSERT_EQ(cf_->Copy(1, 2), nullptr);
  EXPECT_EQ(values(ids[0], {2}), std::vector<std::string>{"one"});
  EXPECT_EQ(values(ids[1], {2}), std::vector<std::string>{"0"});
  EXPECT_EQ(ev_.Rows(ids[0]),
            (std::map<int64_t, std::string>{{RecordID(1), "one"}, {RecordID(2), "one"}}));
  EXPECT_EQ(ev_.Rows(ids[1]), (std::map<int64_t, std::string>{{RecordID(2), "0"}}));
  // The first failure ends the copy.
  EXPECT_EQ(errors::Text(cf_->Copy(1, 9)), "pid 9 not found");
}

TEST_F(CustomFieldsTest, CopiesOfParticipantsAcrossAllFields) {
  const auto ids = insert({field("A"), field("B")});
  for (int64_t id : ids) {
    auto [s, err] = cf_->GetValueStore(id);
    ASSERT_EQ(s->SaveValue(1, RString("v" + std::to_string(id))).err, nullptr);
  }
  ASSERT_EQ(cf_->CopyForDummy(1, -1), nullptr);
  ASSERT_EQ(cf_->CopyForDummy(1, -2), nullptr);
  EXPECT_EQ(values(ids[0], {-1, -2}), (std::vector<std::string>{"v1001", "v1001"}));
  EXPECT_EQ(values(ids[1], {-1}), std::vector<std::string>{"v1002"});
  cf_->RemoveDummy(-1);
  EXPECT_EQ(values(ids[1], {-1, -2}), (std::vector<std::string>{"", "v1002"}));
  cf_->RemoveDummy(0);
  EXPECT_EQ(values(ids[0], {-2, 1}), (std::vector<std::string>{"", "v1001"}));
}

TEST_F(CustomFieldsTest, DeletedParticipantsLeaveMemory) {
  // Unloaded definitions: nothing to do, nothing loaded.
  ASSERT_EQ(cf_->OnParticipantDeleted({}), nullptr);
  EXPECT_FALSE(cf_->IsLoaded());

  const auto ids = insert({field("A"), field("B")});
  for (int64_t id : ids) {
    auto [s, err] = cf_->GetValueStore(id);
    for (gen::PartID pid : {1, 2, 3, -1}) ASSERT_EQ(s->SaveValue(pid, RString("x")).err, nullptr);
  }
  ASSERT_EQ(cf_->OnParticipantDeleted({2}), nullptr);
  EXPECT_EQ(values(ids[0], {1, 2, 3}), (std::vector<std::string>{"x", "", "x"}));
  ASSERT_EQ(cf_->OnParticipantDeleted({}), nullptr);
  for (int64_t id : ids) {
    EXPECT_EQ(values(id, {1, 3, -1}), (std::vector<std::string>{"", "", "x"}));
    EXPECT_EQ(ev_.Rows(id).size(), 3u);  // the file's rows are the listener's caller's business
  }
}

TEST_F(CustomFieldsTest, ReduceMemUnloadsIdleValuesOnly) {
  locked::FakeClock clock(std::chrono::system_clock::now());
  const auto ids = insert({field("A")});
  auto [s, err] = cf_->GetValueStore(ids[0]);
  ASSERT_EQ(s->SaveValue(1, RString("x")).err, nullptr);
  ASSERT_TRUE(s->IsLoaded());
  clock.Advance(std::chrono::seconds(599));
  cf_->ReduceMem();
  EXPECT_TRUE(s->IsLoaded());
  clock.Advance(std::chrono::seconds(2));
  cf_->ReduceMem();
  EXPECT_FALSE(s->IsLoaded());
  EXPECT_TRUE(cf_->IsLoaded());  // definitions stay
  EXPECT_EQ(values(ids[0], {1}), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace omnix::customfields
