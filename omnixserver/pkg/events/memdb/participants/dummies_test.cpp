#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participants.h"
#include "omnixserver/pkg/events/memdb/participants/participants_testing.h"

namespace omnix::participants {
namespace {

using variant::RString;

class DummiesTest : public TableFixture {
 protected:
  // A dummy's number; fails the test on an error.
  gen::PartID Dummy(gen::PartID copyOf, const std::string& key) {
    auto [p, err] = table->GetDummyRecord(copyOf, key);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return p ? p->PID() : 0;
  }

  // Whether the number still has a dummy.
  bool Exists(gen::PartID pid) { return table->ParticipantByPID(pid).err == nullptr; }

  // A text custom field with a default; its ID.
  int64_t ShirtField() {
    model::CustomField f;
    f.Name = "Shirt";
    f.Default = "M";
    auto [ids, err] = customFields->InsertChange({f});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids.at(0);
  }

  std::string Shirt(int64_t field, gen::PartID pid) {
    auto [store, err] = customFields->GetValueStore(field);
    EXPECT_EQ(err, nullptr);
    auto [values, vErr] = store->GetValueMulti({pid});
    EXPECT_EQ(vErr, nullptr);
    return values.Item(0).toString();
  }
};

TEST_F(DummiesTest, NumbersStartAtMinusOneAndFreedOnesAreReused) {
  EXPECT_EQ(Dummy(0, "a"), -1);
  EXPECT_EQ(Dummy(0, "b"), -2);
  table->RemoveDummies("a");
  EXPECT_FALSE(Exists(-1));
  EXPECT_TRUE(Exists(-2));
  EXPECT_EQ(Dummy(0, "c"), -1);
  EXPECT_EQ(Dummy(0, "d"), -3);

  for (const char* key : {"b", "c", "d"}) table->RemoveDummies(key);
  EXPECT_TRUE(table->GetDummyPIDs(0).empty());
  EXPECT_EQ(Dummy(0, "e"), -1);
  // Dummies are never participants of the event.
  EXPECT_EQ(table->Count(), 0);
  auto [rows, err] = file.db()->ParticipantsLoadBasics();
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(rows.empty());
}

TEST_F(DummiesTest, TheSameKeyReusesTheNumberAndStartsCustomValuesAfresh) {
  const int64_t shirt = ShirtField();
  EXPECT_EQ(Dummy(0, "req1_0"), -1);
  EXPECT_EQ(Shirt(shirt, -1), "M");  // a new dummy gets the defaults
  auto [store, err] = customFields->GetValueStore(shirt);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(store->SaveValue(-1, RString("XL")).err, nullptr);
  EXPECT_EQ(Shirt(shirt, -1), "XL");

  EXPECT_EQ(Dummy(0, "req1_0"), -1);
  EXPECT_EQ(Shirt(shirt, -1), "M");
  EXPECT_EQ(Dummy(0, "req1_1"), -2);
}

TEST_F(DummiesTest, ACopyAnswersForItsSourceButChangesOnlyItself) {
  const int64_t shirt = ShirtField();
  const gen::PartID source = AddParticipant(12, "Miller");
  auto [store, err] = customFields->GetValueStore(shirt);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(store->SaveValue(source, RString("L")).err, nullptr);
  const int64_t id = Held(source)->ID();

  auto [copy, copyErr] = table->GetDummyRecord(source, "gf123");
  ASSERT_EQ(copyErr, nullptr);
  EXPECT_EQ(copy->PID(), -1);
  EXPECT_EQ(copy->ID(), id);
  EXPECT_EQ(copy->Bib(), 12);
  EXPECT_EQ(copy->Lastname(), "Miller");
  EXPECT_EQ(Shirt(shirt, -1), "L");
  EXPECT_EQ(Held(-1), copy);
  auto [both, bothErr] = table->ParticipantsByPIDs({source, -1});
  ASSERT_EQ(bothErr, nullptr);
  EXPECT_EQ(both[1], copy);

  copy->ChangeField(participant::FldLastName, RString("Smith"));
  EXPECT_EQ(Held(-1)->Lastname(), "Smith");
  EXPECT_EQ(Held(source)->Lastname(), "Miller");
  EXPECT_EQ(table->Count(), 1);

  // Writes by a dummy's number never reach the source's row.
  auto [updated, upErr] = table->UpdateParticipant(
      -1, {{participant::FldLastName, RString("Jones")}}, false, false, Job());
  EXPECT_EQ(errors::Text(upErr), "pid -1 not found");
  EXPECT_EQ(errors::Text(table->ChangeBib(-1, variant::RInt(13), false, Job()).err),
            "pid -1 not found");
  EXPECT_EQ(errors::Text(table->Delete({-1})), "pid not found");
  EXPECT_EQ(Column("Lastname", id), "Miller");
  EXPECT_EQ(Column("Bib", id), "12");

  table->RemoveDummies("gf123");
  EXPECT_FALSE(Exists(-1));
  EXPECT_EQ(Shirt(shirt, source), "L");
}

TEST_F(DummiesTest, DummiesExpireByKeyAndAge) {
  locked::FakeClock clock(std::chrono::system_clock::now());
  const gen::PartID a = Dummy(0, "A");
  const gen::PartID keyless = Dummy(0, "");
  const gen::PartID b = Dummy(0, "B");

  clock.Advance(std::chrono::seconds(11));
  // A key removes its own dummies and keyless ones past their time.
  table->RemoveDummies("A");
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(keyless));
  EXPECT_TRUE(Exists(b));

  clock.Advance(std::chrono::seconds(600));
  // Another key never touches keyed dummies, whatever their age.
  table->RemoveDummies("other");
  EXPECT_TRUE(Exists(b));
  const gen::PartID fresh = Dummy(0, "C");  // clears stale dummies first
  EXPECT_FALSE(Exists(b));
  EXPECT_EQ(fresh, -1);

  const gen::PartID young = Dummy(0, "");
  clock.Advance(std::chrono::seconds(5));
  table->RemoveDummies("");
  EXPECT_TRUE(Exists(young));  // not yet 10 s old
  EXPECT_TRUE(Exists(fresh));
  clock.Advance(std::chrono::seconds(600));
  table->RemoveDummies("");
  EXPECT_FALSE(Exists(young));
  EXPECT_FALSE(Exists(fresh));
  EXPECT_EQ(Dummy(0, ""), -1);
}

TEST_F(DummiesTest, CountingAndListingSeeKeyedDummiesInSlotOrder) {
  EXPECT_EQ(Dummy(0, "A_0"), -1);
  EXPECT_EQ(Dummy(0, ""), -2);
  EXPECT_EQ(Dummy(0, "B_0"), -3);
  EXPECT_EQ(Dummy(0, "B_1"), -4);
  EXPECT_EQ(Dummy(0, "C_0"), -5);
  auto [b1, err] = table->GetDummyRecord(0, "B_1");  // the same key: the same slot
  ASSERT_EQ(err, nullptr);
  b1->ChangeField(participant::FldContest, variant::RInt(2));

  struct Case {
    int64_t contest;
    std::string stopAt;
    int64_t count;
  };
  const Case cases[] = {
      {0, "", 4}, {0, "C", 3}, {0, "B", 1}, {-1, "A", 0}, {2, "", 1}, {2, "B", 0}, {3, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table->CountDummies(c.contest, c.stopAt), c.count) << c.contest << c.stopAt;
  }

  EXPECT_EQ(table->GetDummyPIDs(0), (gen::PartIDList{-1, -3, -4, -5}));
  EXPECT_EQ(table->GetDummyPIDs(7), (gen::PartIDList{-1, -3, -4, -5}));
  EXPECT_EQ(table->GetDummyPIDs(-3), (gen::PartIDList{-1, -3}));
  EXPECT_EQ(table->GetDummyPIDs(-2), (gen::PartIDList{-1}));
}

TEST_F(DummiesTest, BadSources) {
  auto [p, err] = table->GetDummyRecord(-1, "");
  EXPECT_EQ(errors::Text(err), "invalid copyOfPID");
  EXPECT_EQ(errors::No(err), 0);
  auto [q, missing] = table->GetDummyRecord(99, "k");
  EXPECT_EQ(errors::Text(missing), "pid 99 not found");
  EXPECT_TRUE(table->GetDummyPIDs(0).empty());
}

}  // namespace
}  // namespace omnix::participants
