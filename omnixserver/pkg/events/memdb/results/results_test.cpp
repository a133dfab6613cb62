#include "omnixserver/pkg/events/memdb/results/results.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::results {
namespace {

using log::testhook::Capture;

ResultWithOldID R(int64_t oldID, int64_t id, std::string name, std::string formula = "") {
  ResultWithOldID r;
  r.OldID = oldID;
  r.ID = id;
  r.Name = std::move(name);
  r.Formula = std::move(formula);
  r.TimeFormat = "hh:mm:ss.k";
  r.Location = "Stadium";
  r.TimeRounding = 3;
  r.Group = "Splits";
  return r;
}

std::string JSON(const model::Result& r) { return json::Marshal(r).value; }

// "ID:Name" of every result, in the table's order.
std::vector<std::string> Listing(Results& t) { return memdbtest::Listing(t, memdbtest::IDName); }

class ResultsTest : public memdbtest::TableTest<Results, NewResults, Listing> {
 protected:
  // Saves results under the given IDs, named "R<id>".
  void Save(Results& t, std::initializer_list<int64_t> ids) {
    for (int64_t id : ids) {
      auto [got, err] = t.InsertChange(R(0, id, "R" + std::to_string(id)));
      ASSERT_FALSE(err) << errors::Text(err);
      ASSERT_EQ(got, id);
    }
  }
};

TEST_F(ResultsTest, LoadsOnFirstUseWithItsOwnLogLines) {
  {
    auto t = Fresh();
    Save(*t, {4, 2});
  }
  auto t = Fresh();
  EXPECT_FALSE(t->IsLoaded());
  Capture cap;
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"2:R2", "4:R4"}));
  EXPECT_TRUE(t->IsLoaded());
  EXPECT_NE(cap.text().find("Results loaded [2]"), std::string::npos) << cap.text();
  EXPECT_EQ(cap.text().find("Start loading"), std::string::npos) << cap.text();
}

TEST_F(ResultsTest, InsertGivesTheFilesIDAndKeepsEveryValue) {
  auto t = Fresh();
  auto [id, err] = t->InsertChange(R(0, 0, "Finish", "[T1]-[T0]"));
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_GT(id, 0);
  const std::string want = JSON(R(0, id, "Finish", "[T1]-[T0]"));
  EXPECT_EQ(JSON(*t->GetByID(id).value), want);
  file.Reopen();
  EXPECT_EQ(JSON(*Fresh()->GetByID(id).value), want);
}

TEST_F(ResultsTest, RenumberingLeavesOnlyTheNewID) {
  auto t = Fresh();
  Save(*t, {5});
  auto [before, getErr] = t->GetByID(5);
  ASSERT_FALSE(getErr);
  auto [id, err] = t->InsertChange(R(5, 8, "Eight"));
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"8:Eight"}));
  EXPECT_EQ(errors::No(t->GetByID(5).err), -404);
  EXPECT_EQ(before->Name, "R5");  // a reader's record never changes under it
  EXPECT_TRUE(t->GetByName("r5").err);
  EXPECT_EQ(t->GetByName("EIGHT").value->ID, 8);
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"8:Eight"}));
}

TEST_F(ResultsTest, RenumberingToNoIDIsRefusedByTheFile) {
  auto t = Fresh();
  Save(*t, {5});
  auto [id, err] = t->InsertChange(R(5, 0, "None"));
  EXPECT_NE(errors::Text(err).find("no new result ID given"), std::string::npos)
      << errors::Text(err);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"5:R5"}));
}

TEST_F(ResultsTest, GetByNameIgnoresCaseAndPrefersTheLowestID) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(R(0, 7, "Finish")).err);
  ASSERT_FALSE(t->InsertChange(R(0, 3, "FINISH")).err);
  ASSERT_FALSE(t->InsertChange(R(0, 9, "Zwischenzeit Ü")).err);
  struct Case {
    std::string name;  // as the caller writes it
    int64_t want;      // result ID; 0: not found
  };
  const Case cases[] = {
      {"finish", 3}, {"Finish", 3}, {"zwischenzeit ü", 9}, {" finish", 0}, {"Finis", 0},
  };
  for (const auto& c : cases) {
    auto [r, err] = t->GetByName(c.name);
    if (c.want == 0) {
      EXPECT_EQ(errors::Text(err), "result with name \"" + c.name + "\" not found") << c.name;
      EXPECT_EQ(errors::No(err), -404) << c.name;
      continue;
    }
    ASSERT_FALSE(err) << c.name << ": " << errors::Text(err);
    EXPECT_EQ(r->ID, c.want) << c.name;
  }
  // The name key follows a rename and a delete.
  ASSERT_FALSE(t->InsertChange(R(3, 3, "Start")).err);
  EXPECT_EQ(t->GetByName("FINISH").value->ID, 7);
  ASSERT_FALSE(t->Delete(7));
  EXPECT_EQ(errors::No(t->GetByName("finish").err), -404);
  EXPECT_EQ(t->GetByName("start").value->ID, 3);
}

TEST_F(ResultsTest, GetIDsFromTo) {
  auto t = Fresh();
  Save(*t, {1, 2, 7});
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t from, to;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {-3, 2, {0, 1, 2}},
      {5, 4, {}},
      {0, 0, {0}},
      {-3, -1, {0}},
      {1, 7, {1, 2, 7}},  // wide: a walk over the table
      {2, 2, {2}},        // narrow: a lookup per ID
      {7, 8, {7}},
      {3, 6, {}},
      {kMax - 1, kMax, {}},  // narrow up to the largest ID: no
                             // wrap
      {1, kMax, {1, 2, 7}},
  };
  for (const auto& c : cases) {
    auto [ids, err] = t->GetIDsFromTo(c.from, c.to);
    ASSERT_FALSE(err);
    EXPECT_EQ(ids, c.want) << c.from << ".." << c.to;
  }
}

TEST_F(ResultsTest, IDsAndFirstID) {
  auto t = Fresh();
  EXPECT_EQ(t->GetFirstID().value, 0);
  EXPECT_FALSE(t->GetFirstID().err);
  EXPECT_TRUE(t->GetIDs(false).value.empty());
  ASSERT_FALSE(t->InsertChange(R(0, 6, "Total", "[T2]+[T3]")).err);
  Save(*t, {4, 2});
  EXPECT_EQ(t->GetFirstID().value, 2);
  EXPECT_EQ(t->GetIDs(false).value, (std::vector<int64_t>{2, 4, 6}));
  EXPECT_EQ(t->GetIDs(true).value, (std::vector<int64_t>{2, 4}));
}

TEST_F(ResultsTest, GetNamesPlaceByPlace) {
  auto t = Fresh();
  ASSERT_FALSE(t->InsertChange(R(0, 3, "Finish")).err);
  ASSERT_FALSE(t->InsertChange(R(0, 4, "Start")).err);
  auto [names, err] = t->GetNames(variant::IntList{3, 3, -1, 9, 4, -1, -1, 3});
  ASSERT_FALSE(err);
  const variant::StringList* list = names.Get<variant::StringList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::vector<std::string>(list->begin(), list->end()),
            (std::vector<std::string>{"Finish", "Finish", "", "", "Start", "", "", "Finish"}));
  auto [none, noneErr] = t->GetNames(variant::IntList{});
  ASSERT_FALSE(noneErr);
  EXPECT_EQ(none.Len(), 0);
}

TEST_F(ResultsTest, NotFound) {
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  // Without its table the store would fail: a not-found delete never reaches it.
  ASSERT_FALSE(file.Drop("results"));
  Capture cap;
  errors::Error err = t->Delete(12);
  EXPECT_EQ(errors::Text(err), "result 12 not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_NE(cap.text().find("Deleting result 12"), std::string::npos) << cap.text();
  auto [r, getErr] = t->GetByID(12);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(errors::Text(getErr), "result 12 not found");
  EXPECT_EQ(errors::No(getErr), -404);
}

TEST_F(ResultsTest, DeleteReachesTheFile) {
  auto t = Fresh();
  Save(*t, {1, 2, 3});
  ASSERT_FALSE(t->Delete(2));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:R1", "3:R3"}));
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"1:R1", "3:R3"}));
}

TEST_F(ResultsTest, FailedStoreLeavesMemory) {
  auto t = Fresh();
  Save(*t, {1, 2});
  ASSERT_FALSE(file.Drop("results"));
  auto [id, err] = t->InsertChange(R(0, 0, "new"));
  EXPECT_TRUE(err);
  EXPECT_EQ(id, 0);
  auto [renumbered, renErr] = t->InsertChange(R(2, 9, "nine"));
  EXPECT_TRUE(renErr);
  EXPECT_EQ(renumbered, 9);
  EXPECT_TRUE(t->InsertChange(R(1, 1, "changed")).err);
  EXPECT_TRUE(t->Delete(1));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:R1", "2:R2"}));
  EXPECT_EQ(t->GetByName("r2").value->ID, 2);
}

TEST_F(ResultsTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("results"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get().err).starts_with("could not load results: "));
  EXPECT_TRUE(t->GetIDsFromTo(0, 5).err);
  EXPECT_TRUE(t->GetNames(variant::IntList{1}).err);
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::results
