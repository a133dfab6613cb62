#include "omnixserver/pkg/events/memdb/entryfees/entryfees.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::entryfees {
namespace {

using memdbtest::EventFile;

model::EntryFee Fee(std::string name, int64_t contest, int64_t orderPos = 0) {
  model::EntryFee f;
  f.Name = std::move(name);
  f.Contest = contest;
  f.OrderPos = orderPos;
  f.Fee = decimal::Decimal::FromInt(25);
  return f;
}

std::vector<std::string> Names(EntryFees& t) {
  auto [all, err] = t.Get();
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  std::vector<std::string> names;
  for (const auto& f : all) names.push_back(f->Name);
  return names;
}

// Saves the fees through a table of their own, so the table under test
// starts unloaded.
void Seed(EventFile& ef, const std::vector<model::EntryFee>& fees) {
  auto seeder = NewEntryFees(ef.db(), ef.la());
  for (const auto& f : fees) {
    auto [id, err] = seeder->InsertChange(f);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    ASSERT_GT(id, 0);
  }
}

TEST(EntryFees, TableOrder) {
  EventFile ef;
  // IDs 1 to 6 in this order.
  Seed(ef, {Fee("c2", 2), Fee("all", 0), Fee("processing", -1), Fee("c1 pos 5", 1, 5),
            Fee("c1 pos 3 first", 1, 3), Fee("c1 pos 3 second", 1, 3), Fee("minus 2", -2)});
  auto table = NewEntryFees(ef.db(), ef.la());
  EXPECT_FALSE(table->IsLoaded());
  EXPECT_EQ(Names(*table),
            (std::vector<std::string>{"c1 pos 3 first", "c1 pos 3 second", "c1 pos 5", "c2", "all",
                                      "processing", "minus 2"}));

  // A changed fee moves to its new place.
  model::EntryFee moved = *table->GetByID(1).value;
  moved.Contest = -1;
  ASSERT_EQ(table->InsertChange(moved).err, nullptr);
  EXPECT_EQ(Names(*table),
            (std::vector<std::string>{"c1 pos 3 first", "c1 pos 3 second", "c1 pos 5", "all", "c2",
                                      "processing", "minus 2"}));
}

TEST(EntryFees, WritesReachTheFileAndNotFound) {
  EventFile ef;
  auto table = NewEntryFees(ef.db(), ef.la());
  auto [id, err] = table->InsertChange(Fee("basic", 0));
  ASSERT_EQ(err, nullptr);
  model::EntryFee changed = *table->GetByID(id).value;
  changed.Fee = decimal::Decimal::FromInt(30);
  ASSERT_EQ(table->InsertChange(changed).value, id);
  auto [id2, err2] = table->InsertChange(Fee("late", 0));
  ASSERT_EQ(err2, nullptr);
  ASSERT_EQ(table->Delete(id2), nullptr);

  ef.Reopen();
  table = NewEntryFees(ef.db(), ef.la());
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"basic"}));
  EXPECT_EQ(table->GetByID(id).value->Fee, decimal::Decimal::FromInt(30));

  auto [none, getErr] = table->GetByID(id2);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(errors::Text(getErr), "entry fee " + std::to_string(id2) + " not found");
  EXPECT_EQ(errors::No(getErr), -404);

  // Not held: no store call, so a missing table in the file does not matter.
  ASSERT_EQ(ef.Drop("entryfees"), nullptr);
  errors::Error delErr = table->Delete(id2);
  EXPECT_EQ(errors::Text(delErr), "entry fee " + std::to_string(id2) + " not found");
  EXPECT_EQ(errors::No(delErr), -400);
}

TEST(EntryFees, FailedStoreLeavesMemory) {
  EventFile ef;
  Seed(ef, {Fee("a", 1), Fee("b", 0)});
  auto table = NewEntryFees(ef.db(), ef.la());
  ASSERT_EQ(Names(*table).size(), 2u);
  ASSERT_EQ(ef.Drop("entryfees"), nullptr);

  model::EntryFee changed = *table->GetByID(1).value;
  changed.Name = "renamed";
  auto [id, err] = table->InsertChange(changed);
  EXPECT_EQ(errors::Text(err).rfind("could not save entry fee: ", 0), 0u) << errors::Text(err);
  EXPECT_NE(table->InsertChange(Fee("new", 0)).err, nullptr);
  EXPECT_NE(table->Delete(2), nullptr);
  EXPECT_NE(table->OnContestDeleted(1), nullptr);
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"a", "b"}));

  auto [all, loadErr] = NewEntryFees(ef.db(), ef.la())->Get();
  EXPECT_EQ(errors::Text(loadErr).rfind("could not load entry fees: ", 0), 0u);
}

TEST(EntryFees, ContestListenersWriteTheFileAndLoadTheTable) {
  EventFile ef;
  Seed(ef, {Fee("a", 1), Fee("b", 1), Fee("all", 0), Fee("other", 2)});

  auto table = NewEntryFees(ef.db(), ef.la());
  ASSERT_EQ(table->OnContestIDChanged(1, 7), nullptr);
  EXPECT_TRUE(table->IsLoaded());
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"other", "a", "b", "all"}));

  table = NewEntryFees(ef.db(), ef.la());
  ASSERT_EQ(table->OnContestDeleted(7), nullptr);
  EXPECT_TRUE(table->IsLoaded());
  EXPECT_EQ(Names(*table), (std::vector<std::string>{"other", "all"}));

  ef.Reopen();
  EXPECT_EQ(Names(*NewEntryFees(ef.db(), ef.la())), (std::vector<std::string>{"other", "all"}));
}

TEST(EntryFees, ListenerStopsAtTheFirstRefusedRow) {
  EventFile ef;
  Seed(ef, {Fee("a", 1, 1), Fee("b", 1, 2), Fee("c", 1, 3)});
  ASSERT_EQ(ef.Refuse("UPDATE", "entryfees", "NEW.Name = 'b'"), nullptr);
  auto table = NewEntryFees(ef.db(), ef.la());
  errors::Error err = table->OnContestIDChanged(1, 4);
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  // a moved in file and memory; b and c kept contest 1 in both.
  auto contestOf = [&](EntryFees& t, int64_t id) { return t.GetByID(id).value->Contest; };
  EXPECT_EQ(contestOf(*table, 1), 4);
  EXPECT_EQ(contestOf(*table, 2), 1);
  EXPECT_EQ(contestOf(*table, 3), 1);
  auto fresh = NewEntryFees(ef.db(), ef.la());
  EXPECT_EQ(contestOf(*fresh, 1), 4);
  EXPECT_EQ(contestOf(*fresh, 2), 1);
  EXPECT_EQ(contestOf(*fresh, 3), 1);
}

}  // namespace
}  // namespace omnix::entryfees
