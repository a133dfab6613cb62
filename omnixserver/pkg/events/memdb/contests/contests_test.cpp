#include "omnixserver/pkg/events/memdb/contests/contests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixserver/pkg/events/memdb/gen/locked/now_testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::contests {
namespace {

model::Contest rec(int64_t id, std::string name, double orderPos = 0) {
  model::Contest c;
  c.ID = id;
  c.Name = std::move(name);
  c.OrderPos = orderPos;
  return c;
}

std::vector<int64_t> ids(const std::vector<ContestPtr>& list) {
  std::vector<int64_t> out;
  for (const auto& c : list) out.push_back(c ? c->ID() : -1);
  return out;
}

class ContestsTest : public ::testing::Test {
 protected:
  // Writes rows straight into the file, as another program would have.
  void store(const model::Contest& c) {
    auto [id, err] = ev_.db()->ContestCreateOrUpdate(0, c);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  std::shared_ptr<Contests> fresh() { return NewContests(ev_.db(), ev_.la()); }

  memdbtest::EventFile ev_;
};

TEST_F(ContestsTest, LoadsOnFirstUseInSortOrder) {
  store(rec(3, "C", 1));
  store(rec(1, "A", 2));
  store(rec(2, "B", 1));
  auto t = fresh();
  EXPECT_FALSE(t->IsLoaded());
  auto [all, err] = t->Get();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_TRUE(t->IsLoaded());
  EXPECT_EQ(ids(all), (std::vector<int64_t>{2, 3, 1}));
  EXPECT_EQ(t->ExistingIDs().value, (std::vector<int64_t>{2, 3, 1}));
}

TEST_F(ContestsTest, LoadFailureIsWrappedAndLeavesTableUnloaded) {
  ASSERT_EQ(ev_.Drop("contests"), nullptr);
  auto t = fresh();
  auto [all, err] = t->Get();
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("could not load contests"), std::string::npos);
  EXPECT_FALSE(t->IsLoaded());
}

TEST_F(ContestsTest, InsertChangeReachesTheFile) {
  auto t = fresh();
  auto [id, err] = t->InsertChange(0, rec(0, "Marathon"));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_GT(id, 0);
  auto [neg, err2] = t->InsertChange(0, rec(5, "Kids", -3));
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(neg, 5);

  ev_.Reopen();
  auto again = fresh();
  auto [c, gerr] = again->GetByID(id);
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  EXPECT_EQ(c->Name(), "Marathon");
  // The first contest of an empty table goes to position 1; a negative
  // position is kept.
  EXPECT_EQ(c->OrderPos(), 1);
  EXPECT_EQ(again->GetByID(5).value->OrderPos(), -3);
  EXPECT_EQ(ids(again->Get().value), (std::vector<int64_t>{5, id}));
}

TEST_F(ContestsTest, OrderPosZeroGoesBehindTheHighest) {
  store(rec(1, "A", 7.5));
  store(rec(2, "B", 2));
  auto t = fresh();
  auto [id, err] = t->InsertChange(0, rec(9, "New"));
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(t->GetByID(id).value->OrderPos(), 8.5);
}

TEST_F(ContestsTest, ChangingTheIDLeavesNothingUnderTheOldOne) {
  store(rec(1, "A", 1));
  auto t = fresh();
  auto [id, err] = t->InsertChange(1, rec(7, "A renamed", 1));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(ids(t->Get().value), (std::vector<int64_t>{7}));
  EXPECT_EQ(errors::No(t->GetByID(1).err), -404);

  ev_.Reopen();
  EXPECT_EQ(ids(fresh()->Get().value), (std::vector<int64_t>{7}));
}

TEST_F(ContestsTest, NotFoundTextsAndNumbers) {
  store(rec(1, "A", 1));
  auto t = fresh();
  auto [c, err] = t->GetByID(9);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "contest 9 not found");
  EXPECT_EQ(errors::No(err), -404);
  EXPECT_EQ(c, nullptr);

  // A delete of a contest that is not held never reaches the file: with the
  // table gone from the file the answer is still the plain not-found.
  ASSERT_EQ(ev_.Drop("contests"), nullptr);
  errors::Error derr = t->Delete(9);
  ASSERT_NE(derr, nullptr);
  EXPECT_EQ(errors::Text(derr), "contest 9 not found");
  EXPECT_EQ(errors::No(derr), -400);
}

TEST_F(ContestsTest, DeleteReachesTheFile) {
  store(rec(1, "A", 1));
  store(rec(2, "B", 2));
  auto t = fresh();
  ASSERT_EQ(t->Delete(1), nullptr);
  EXPECT_EQ(ids(t->Get().value), (std::vector<int64_t>{2}));
  ev_.Reopen();
  EXPECT_EQ(ids(fresh()->Get().value), (std::vector<int64_t>{2}));
}

TEST_F(ContestsTest, StoreFailureLeavesMemoryAsItWas) {
  store(rec(1, "A", 1));
  auto t = fresh();
  ASSERT_EQ(t->Get().err, nullptr);
  ASSERT_EQ(ev_.Drop("contests"), nullptr);

  auto [id, err] = t->InsertChange(1, rec(1, "changed", 1));
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(id, 1);
  auto [nid, nerr] = t->InsertChange(0, rec(4, "new", 0));
  EXPECT_NE(nerr, nullptr);
  EXPECT_EQ(nid, 4);
  EXPECT_NE(t->Delete(1), nullptr);

  auto [all, gerr] = t->Get();
  ASSERT_EQ(gerr, nullptr);
  ASSERT_EQ(ids(all), (std::vector<int64_t>{1}));
  EXPECT_EQ(all[0]->Name(), "A");
}

TEST_F(ContestsTest, GetByIDsKeepsPlacesOfMissingIDs) {
  store(rec(1, "A", 1));
  store(rec(2, "B", 2));
  auto [list, err] = fresh()->GetByIDs({2, 2, 5, 1, 1});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(ids(list), (std::vector<int64_t>{2, 2, -1, 1, 1}));
}

TEST_F(ContestsTest, GetIDByNameTrimsAndIgnoresCase) {
  store(rec(1, "  Half Marathon ", 1));
  store(rec(2,
            "Stra\xC3\x9F"
            "enlauf",
            2));  // "Straßenlauf"
  auto t = fresh();
  struct Case {
    std::string name;
    int64_t id;
  } cases[] = {{"half marathon", 1},
               {" HALF MARATHON\t", 1},
               {"STRA\xE1\xBA\x9E"
                "ENLAUF",
                2},  // capital sharp s folds to ß
               {"Marathon", 0},
               {"", 0}};
  for (const auto& c : cases) {
    IDByName r = t->GetIDByName(c.name);
    EXPECT_EQ(r.err, nullptr);
    EXPECT_EQ(r.ID, c.id) << c.name;
    EXPECT_EQ(r.found, c.id > 0) << c.name;
  }
}

TEST_F(ContestsTest, ByStartTransponderAndResultIDs) {
  auto a = rec(1, "A", 1);
  a.StartTransponder = 77;
  a.StartResult = 3;
  a.FinishResult = 9;
  auto b = rec(2, "B", 2);
  b.FinishResult = 9;
  auto c = rec(3, "C", 3);
  c.StartTransponder = 77;
  c.StartResult = 3;
  store(a);
  store(b);
  store(c);
  auto t = fresh();
  EXPECT_EQ(ids(t->GetByStartTransponder(77).value), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(t->StartResultIDs().value, (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(t->FinishResultIDs().value, (std::vector<int64_t>{0, 9}));
}

TEST_F(ContestsTest, UnloadsAfterCacheTime) {
  locked::FakeClock clock(std::chrono::system_clock::now());
  store(rec(1, "A", 1));
  auto t = fresh();
  ASSERT_EQ(t->Get().err, nullptr);
  clock.Advance(kCacheTTL - std::chrono::seconds(1));
  t->ReduceMem();
  EXPECT_TRUE(t->IsLoaded());
  clock.Advance(std::chrono::seconds(1));
  t->ReduceMem();
  EXPECT_FALSE(t->IsLoaded());
  EXPECT_EQ(ids(t->Get().value), (std::vector<int64_t>{1}));
}

TEST(ContestTest, SortFieldsAndSortDescMatch) {
  model::Contest r;
  r.Sort2 = "Lastname";
  r.SortDesc1 = true;
  r.SortDesc2 = true;
  r.SortDesc3 = false;
  auto c = NewContestFromModel(r);
  EXPECT_EQ(c->SortFields(), (std::vector<std::string>{"Lastname"}));
  EXPECT_EQ(c->SortDesc(), (std::vector<bool>{true}));

  r.Sort1 = "A";
  r.Sort4 = "D";
  r.SortDesc4 = false;
  c = NewContestFromModel(r);
  EXPECT_EQ(c->SortFields(), (std::vector<std::string>{"A", "Lastname", "D"}));
  EXPECT_EQ(c->SortDesc(), (std::vector<bool>{true, true, false}));
}

TEST(ContestTest, DayTimeFormat) {
  struct Case {
    std::string timeFormat;
    std::string want;
  } cases[] = {{"hh:mm:ss.k", "D:hh:mm:ss.k"},   {"", "D:hh:mm:ss"},
               {"%hh:mm:ss.kk", "%hh:mm:ss.kk"}, {"mm:ss", "D:hh:mm:ss"},
               {"hh:mm", "D:hh:mm:ss"},          {"s.s.kkk", "D:hh:mm:ss.kkk"}};
  for (const auto& c : cases) {
    model::Contest r;
    r.TimeFormat = c.timeFormat;
    EXPECT_EQ(NewContestFromModel(r)->DayTimeFormat(), c.want) << c.timeFormat;
  }
}

TEST(ContestTest, Eligible) {
  model::Contest r;
  r.AgeStart = date::New(1980, 1, 1);
  r.AgeEnd = date::New(1989, 12, 31);
  r.Sex = "mf";
  auto c = NewContestFromModel(r);
  struct Case {
    date::Date dob;
    std::string sex;
    int64_t want;
  } cases[] = {
      {date::New(1985, 6, 1), "M", 0},
      {date::New(1980, 1, 1), "f", 0},
      {date::New(1979, 12, 31), "m", kTooOld},
      {date::New(1990, 1, 1), "m", kTooYoung},
      {date::New(1990, 1, 1), "x", kTooYoung | kWrongSex},
      {date::New(1985, 6, 1), "", 0},  // an empty sex is always admitted
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c->Eligible(k.dob, k.sex), k.want) << k.dob.Year() << " " << k.sex;
  }
  // A contest without sexes admits only the empty one.
  r.Sex = "";
  auto open = NewContestFromModel(r);
  EXPECT_EQ(open->Eligible(date::New(1985, 6, 1), "m"), kWrongSex);
  EXPECT_EQ(open->Eligible(date::New(1985, 6, 1), ""), 0);
}

TEST(ContestTest, AttributesByUpperCaseName) {
  model::Contest r;
  r.Attributes = R"({"Start":"Wave 1","laps":3,"flag":true})";
  auto c = NewContestFromModel(r);
  EXPECT_EQ(c->GetAttribute("start").toString(), "Wave 1");
  EXPECT_EQ(c->GetAttribute("LAPS").toInt(), 3);
  EXPECT_TRUE(c->GetAttribute("Flag").toBool());
  EXPECT_TRUE(c->GetAttribute("missing").IsEmpty());
  // Numbers read from the JSON text are floats, as every JSON number is.
  EXPECT_EQ(c->GetAttribute("laps").getType(), variant::TypeRFloat);
  r.Attributes = R"({"big":9007199254740993})";
  EXPECT_EQ(NewContestFromModel(r)->GetAttribute("big").toString(), "9007199254740992");

  for (const char* notObject : {"", "[1,2]", "{broken", "\"text\"", R"({"a":1e400})"}) {
    r.Attributes = notObject;
    EXPECT_TRUE(NewContestFromModel(r)->GetAttribute("start").IsEmpty()) << notObject;
  }
}

TEST(ContestTest, SerialisesLikeItsRecord) {
  model::Contest r = rec(4, "10 km <fast>", 2);
  r.Attributes = R"({"a":1})";
  auto c = NewContestFromModel(r);
  auto [got, err] = c->MarshalJSON();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(got, json::Marshal(r).value);
  EXPECT_EQ(c->Model().Name, "10 km <fast>");
}

}  // namespace
}  // namespace omnix::contests
