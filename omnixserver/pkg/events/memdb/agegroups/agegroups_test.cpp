#include "omnixserver/pkg/events/memdb/agegroups/agegroups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::agegroups {
namespace {

using memdbtest::EventFile;

date::Date D(int y, int m, int d) { return date::New(y, m, d); }

model::AgeGroup ByDates(std::string name, date::Date start, date::Date end, int64_t contest = 0,
                        std::string sex = "", int64_t agSet = 1, int64_t orderPos = 0) {
  model::AgeGroup g;
  g.Name = std::move(name);
  g.NameShort = g.Name.substr(0, 3);
  g.DateStart = start;
  g.DateEnd = end;
  g.Contest = contest;
  g.Sex = std::move(sex);
  g.AGSet = agSet;
  g.OrderPos = orderPos;
  return g;
}

model::AgeGroup ByAges(std::string name, int64_t from, int64_t to, int64_t contest = 0,
                       std::string sex = "", int64_t agSet = 1) {
  model::AgeGroup g =
      ByDates(std::move(name), date::Date(), date::Date(), contest, std::move(sex), agSet);
  g.AgeFrom = from;
  g.AgeTo = to;
  return g;
}

// EventDate 2024-06-15; contests 1 (day 1), 2 (day 3) and 3 (day 0).
class AgeGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [s, err] = settings::NewSettings(ef.db(), ef.la());
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    st = s;
    ct = contests::NewContests(ef.db(), ef.la());
    Set("EventDate", variant::RDate(D(2024, 6, 15)));
    AddContest(1, 1);
    AddContest(2, 3);
    AddContest(3, 0);
    table = NewAgeGroups(ef.db(), ef.la(), st, ct);
  }

  void Set(std::string_view name, const variant::Variant& v) {
    auto [changed, err] = st->SaveValue(name, v, 0, 0);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  void AgeMode(int64_t mode) { Set("InputAgeGroupsBasedOn", variant::RInt(mode)); }
  void ContestAgeGroups(bool on) { Set("contestAgeGroups", variant::RBool(on)); }

  void AddContest(int64_t id, int64_t day) {
    model::Contest c;
    c.ID = id;
    c.Name = "Contest " + std::to_string(id);
    c.Day = day;
    auto [got, err] = ct->InsertChange(0, c);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }

  std::vector<int64_t> Save(const std::vector<model::AgeGroup>& groups) {
    auto [ids, err] = table->InsertChange(groups);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids;
  }

  int64_t Find(std::string_view sex, date::Date dob, int64_t contest, int64_t agSet) {
    FindResult r = table->Find(sex, dob, contest, agSet);
    EXPECT_EQ(r.err, nullptr) << errors::Text(r.err);
    EXPECT_EQ(r.found, r.ID != 0);
    return r.ID;
  }

  std::vector<std::string> Names(const std::vector<AgeGroupPtr>& list) {
    std::vector<std::string> out;
    for (const auto& g : list) out.push_back(g->Name + "/" + std::to_string(g->Contest));
    return out;
  }

  EventFile ef;
  std::shared_ptr<settings::Settings> st;
  std::shared_ptr<contests::Contests> ct;
  std::shared_ptr<AgeGroups> table;
};

TEST_F(AgeGroupsTest, FindByDate) {
  // IDs 1 to 4.
  Save({ByDates("M20", D(1995, 1, 1), D(2004, 12, 31), 0, "M"),
        ByDates("W20", D(1995, 1, 1), D(2004, 12, 31), 0, "w"),
        ByDates("Open", D(1900, 1, 1), D(2010, 12, 31), 0, "", 2),
        ByDates("Contest only", D(1900, 1, 1), D(2010, 12, 31), 1)});
  table = NewAgeGroups(ef.db(), ef.la(), st, ct);
  struct Case {
    std::string sex;
    date::Date dob;
    int64_t contest, agSet, want;
  };
  const Case cases[] = {
      {"M", D(1995, 1, 1), 1, 1, 1},   {"m", D(2004, 12, 31), 1, 1, 1},  // inclusive, any case
      {"M", D(1994, 12, 31), 1, 1, 0}, {"M", D(2005, 1, 1), 1, 1, 0},
      {"W", D(2000, 5, 5), 1, 1, 2},   {"", D(2000, 5, 5), 1, 1, 1},    // no sex: first in order
      {"M", D(1980, 5, 5), 1, 0, 3},   {"M", D(1980, 5, 5), 1, 1, 0},   // set 0: every set
      {"X", D(2000, 5, 5), 1, 0, 3},   {"M", D(2000, 5, 5), 1, -2, 0},  // negative sets compare
      {"M", D(2000, 5, 5), 99, 1, 1},  // contest filter unused without contest age groups
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sex + " " + c.dob.String() + " set " + std::to_string(c.agSet));
    EXPECT_EQ(Find(c.sex, c.dob, c.contest, c.agSet), c.want);
  }
}

TEST_F(AgeGroupsTest, FindWithoutDateOfBirthTouchesNothing) {
  for (date::Date dob : {date::Date(), date::ZeroDate, date::ZeroDateVB}) {
    FindResult r = table->Find("M", dob, 1, 1);
    EXPECT_EQ(r.ID, 0);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.err, nullptr);
  }
  EXPECT_FALSE(table->IsLoaded());
}

TEST_F(AgeGroupsTest, FindByAgeAtTheContestsDay) {
  AgeMode(1);
  Save({ByAges("20-29", 20, 29)});
  struct Case {
    date::Date dob;
    int64_t contest;
    bool found;
  };
  const Case cases[] = {
      {D(2004, 6, 15), 1, true},                               // 20 on 2024-06-15
      {D(2004, 6, 16), 1, false},                              // 19
      {D(1994, 6, 16), 1, true},                               // 29
      {D(1994, 6, 15), 1, false},                              // 30
      {D(2004, 6, 17), 2, true},                               // contest on day 3: 20 on 2024-06-17
      {D(2004, 6, 17), 1, false}, {D(1994, 6, 17), 2, false},  // 30 on day 3
      {D(2004, 6, 15), 3, true},                               // day 0 counts as day 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dob.String() + " contest " + std::to_string(c.contest));
    EXPECT_EQ(Find("", c.dob, c.contest, 1) != 0, c.found);
  }
}

TEST_F(AgeGroupsTest, ReferenceDatesGiveTheDates) {
  struct Case {
    int64_t mode;
    variant::Variant fixed;  // "AgeGroupsReferenceDate"
    int64_t contest;
    int64_t from, to;
    date::Date start, end;
  };
  const Case cases[] = {
      {1, {}, 2, 20, 29, D(1994, 6, 18), D(2004, 6, 17)},
      {1, {}, 1, 20, 29, D(1994, 6, 16), D(2004, 6, 15)},
      {2, {}, 2, 20, 29, D(1995, 1, 1), D(2004, 12, 31)},
      {3, variant::RDate(D(2024, 1, 1)), 2, 20, 29, D(1994, 1, 2), D(2004, 1, 1)},
      {3, {}, 2, 20, 29, D(1869, 12, 31), D(1879, 12, 30)},  // unset: 1899-12-30
      {4, {}, 2, 20, 29, D(1994, 1, 1), D(2003, 12, 31)},
      {5, {}, 2, 20, 29, D(1994, 6, 16), D(2004, 6, 15)},
      {7, {}, 2, 20, 29, D(1994, 6, 18), D(2004, 6, 17)},
      // 29 February of a common year rolls over to 1 March.
      {3, variant::RDate(D(2024, 2, 29)), 0, 1, 4, D(2019, 3, 1), D(2023, 3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " contest " + std::to_string(c.contest));
    AgeMode(c.mode);
    Set("AgeGroupsReferenceDate", c.fixed);
    auto ids = Save({ByAges("g", c.from, c.to, c.contest)});
    ASSERT_EQ(ids.size(), 1u);
    AgeGroupPtr g = table->GetByID(ids[0]).value;
    EXPECT_EQ(g->DateStart.String(), c.start.String());
    EXPECT_EQ(g->DateEnd.String(), c.end.String());
    EXPECT_EQ(g->AgeFrom, c.from);
    EXPECT_EQ(g->AgeTo, c.to);
  }
}

TEST_F(AgeGroupsTest, DateModeDerivesAgesAndEverythingReachesTheFile) {
  auto ids = Save({ByDates("A", D(1994, 6, 16), D(2004, 6, 15)),
                   ByDates("B", D(1994, 6, 18), D(2004, 6, 17), 2)});
  ASSERT_EQ(ids, (std::vector<int64_t>{1, 2}));
  table = NewAgeGroups(ef.db(), ef.la(), st, ct);
  ef.Reopen();
  auto fresh = NewAgeGroups(ef.db(), ef.la(), st, ct);
  AgeGroupPtr a = fresh->GetByID(1).value;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->AgeFrom, 20);
  EXPECT_EQ(a->AgeTo, 29);
  EXPECT_EQ(a->DateStart.String(), "1994-06-16");
  AgeGroupPtr b = fresh->GetByID(2).value;
  EXPECT_EQ(b->AgeFrom, 20);  // at the contest's day 3
  EXPECT_EQ(b->AgeTo, 29);

  auto [none, err] = fresh->GetByID(9);
  EXPECT_EQ(errors::Text(err), "age group 9 not found");
  EXPECT_EQ(errors::No(err), -404);
  auto [some, serr] = fresh->GetByIDs({2, 9, 1});
  ASSERT_EQ(serr, nullptr);
  ASSERT_EQ(some.size(), 3u);
  EXPECT_EQ(some[0]->ID, 2);
  EXPECT_EQ(some[1], nullptr);
  EXPECT_EQ(some[2]->ID, 1);
}

TEST_F(AgeGroupsTest, TableOrderDecides) {
  // Saved in an order other than the table's.
  Save({ByDates("c1", D(1900, 1, 1), D(2020, 1, 1), 1),
        ByDates("set2", D(1900, 1, 1), D(2020, 1, 1), 0, "", 2),
        ByDates("pos5", D(1900, 1, 1), D(2020, 1, 1), 0, "", 1, 5),
        ByDates("pos3", D(1900, 1, 1), D(2020, 1, 1), 0, "", 1, 3),
        ByDates("pos3 later", D(1900, 1, 1), D(2020, 1, 1), 0, "", 1, 3)});
  auto [all, err] = table->Get(0, 0, "", false);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"pos3/0", "pos3 later/0", "pos5/0", "set2/0"}));
  EXPECT_EQ(Find("", D(2000, 1, 1), 0, 0), 4);
  ContestAgeGroups(true);
  EXPECT_EQ(Find("", D(2000, 1, 1), 0, 0), 1);
}

TEST_F(AgeGroupsTest, ContestAgeGroups) {
  ContestAgeGroups(true);
  Save({ByDates("All", D(1900, 1, 1), D(2020, 1, 1)),
        ByDates("Only 2", D(1900, 1, 1), D(2020, 1, 1), 2),
        ByDates("Only 1", D(1900, 1, 1), D(2020, 1, 1), 1)});
  EXPECT_EQ(Find("", D(2000, 1, 1), 1, 0), 3);
  EXPECT_EQ(Find("", D(2000, 1, 1), 2, 0), 2);
  EXPECT_EQ(Find("", D(2000, 1, 1), 0, 0), 3);  // any contest: the first in order
  EXPECT_EQ(Find("", D(2000, 1, 1), 5, 0), 0);
  EXPECT_EQ(Names(table->Get(2, 0, "", true).value), (std::vector<std::string>{"Only 2/2"}));
  EXPECT_EQ(Names(table->Get(0, 0, "only 2", false).value), (std::vector<std::string>{"Only 2/2"}));

  auto [g, err] = table->FindByName("ONL", 0);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(errors::Text(err), "contest age groups are enabled, but no contest ID given");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(table->FindByName("onl", -1).value->ID, 3);  // any contest
  EXPECT_EQ(table->FindByName("only 2", 2).value->ID, 2);
  auto [none, nerr] = table->FindByName("only 2", 1);
  EXPECT_EQ(errors::Text(nerr), "age group \"only 2\" not found");
  EXPECT_EQ(errors::No(nerr), -404);
}

TEST_F(AgeGroupsTest, FindByNameWithoutContestAgeGroups) {
  Save({ByDates("Masters", D(1900, 1, 1), D(1980, 1, 1), 4),
        ByDates("Youth", D(2000, 1, 1), D(2020, 1, 1))});
  // The contest is ignored, and age groups of any contest are candidates.
  EXPECT_EQ(table->FindByName("MASTERS", 9).value->ID, 1);
  EXPECT_EQ(table->FindByName("you", 0).value->ID, 2);  // the short name
  EXPECT_EQ(errors::No(table->FindByName("Seniors", 0).err), -404);
}

TEST_F(AgeGroupsTest, GetGeneratesCopiesPerContest) {
  AgeMode(1);
  Save({ByAges("20-29", 20, 29), ByAges("30-39", 30, 39)});
  // Contest 2 runs on day 3: one copy per age group and contest, whatever
  // contest was asked for, with dates for that contest's day.
  auto [all, err] = table->Get(2, 0, "", true);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"20-29/1", "20-29/2", "20-29/3", "30-39/1",
                                                  "30-39/2", "30-39/3"}));
  EXPECT_EQ(all[0]->ID, 1);
  EXPECT_EQ(all[0]->DateEnd.String(), "2004-06-15");
  EXPECT_EQ(all[1]->DateEnd.String(), "2004-06-17");
  EXPECT_EQ(all[1]->DateStart.String(), "1994-06-18");
  // The held record keeps what it was saved with.
  EXPECT_EQ(table->GetByID(1).value->DateEnd.String(), "2004-06-15");
  EXPECT_EQ(table->GetByID(1).value->Contest, 0);

  // Without a contest on a later day, or with a fixed reference date: the
  // plain list.
  EXPECT_EQ(Names(table->Get(0, 1, "", false).value),
            (std::vector<std::string>{"20-29/0", "30-39/0"}));
  AgeMode(5);
  EXPECT_EQ(table->Get(0, 0, "", true).value.size(), 2u);
  AgeMode(1);
  model::Contest c2 = ct->GetByID(2).value->Model();
  c2.Day = 1;
  ASSERT_EQ(ct->InsertChange(2, c2).err, nullptr);
  EXPECT_EQ(Names(table->Get(0, 0, "", true).value),
            (std::vector<std::string>{"20-29/0", "30-39/0"}));
}

TEST_F(AgeGroupsTest, GetFailsWhenTheContestsCannotBeRead) {
  Save({ByDates("A", D(1900, 1, 1), D(2020, 1, 1))});
  auto fresh = NewAgeGroups(ef.db(), ef.la(), st, contests::NewContests(ef.db(), ef.la()));
  ASSERT_EQ(fresh->Get(0, 0, "", false).value.size(), 1u);
  ASSERT_EQ(ef.store().Exec("ALTER TABLE contests RENAME TO kept").err, nullptr);
  auto [none, err] = fresh->Get(0, 0, "", true);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(errors::Text(err).rfind("could not load contests: ", 0), 0u) << errors::Text(err);
}

TEST_F(AgeGroupsTest, DeleteByFilter) {
  // IDs 1 to 5.
  Save({ByDates("a", D(1900, 1, 1), D(2020, 1, 1), 5, "", 1),
        ByDates("b", D(1900, 1, 1), D(2020, 1, 1), 5, "", 2),
        ByDates("c", D(1900, 1, 1), D(2020, 1, 1), 1, "", 1),
        ByDates("d", D(1900, 1, 1), D(2020, 1, 1), 1, "", 2),
        ByDates("e", D(1900, 1, 1), D(2020, 1, 1), 0, "", 2)});
  auto ids = [&](AgeGroups& t) {
    std::vector<int64_t> out;
    t.Read([&](auto& r) {
      r.Iterate([&](const AgeGroupPtr& g) { out.push_back(g->ID); });
      return errors::Error();
    });
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(table->Delete(9, 0, 0), nullptr);  // nothing selected
  ASSERT_EQ(table->Delete(0, 5, 0), nullptr);
  EXPECT_EQ(ids(*table), (std::vector<int64_t>{3, 4, 5}));
  ASSERT_EQ(table->Delete(0, 0, 2), nullptr);
  EXPECT_EQ(ids(*table), (std::vector<int64_t>{3}));
  auto fresh = NewAgeGroups(ef.db(), ef.la(), st, ct);
  EXPECT_EQ(ids(*fresh), (std::vector<int64_t>{3}));
  ASSERT_EQ(fresh->Delete(0, 0, 0), nullptr);
  EXPECT_TRUE(ids(*fresh).empty());
  EXPECT_TRUE(ids(*NewAgeGroups(ef.db(), ef.la(), st, ct)).empty());
}

TEST_F(AgeGroupsTest, FailedStoreLeavesMemory) {
  Save({ByDates("a", D(1900, 1, 1), D(2020, 1, 1), 1),
        ByDates("b", D(1900, 1, 1), D(2020, 1, 1), 1)});
  ASSERT_EQ(ef.Refuse("INSERT", "agegroups", "NEW.Name = 'bad'"), nullptr);
  auto [ids, err] = table->InsertChange({ByDates("ok", D(1900, 1, 1), D(2020, 1, 1)),
                                         ByDates("bad", D(1900, 1, 1), D(2020, 1, 1)),
                                         ByDates("never", D(1900, 1, 1), D(2020, 1, 1))});
  EXPECT_EQ(errors::Text(err).rfind("could not save age group: ", 0), 0u) << errors::Text(err);
  EXPECT_EQ(ids, (std::vector<int64_t>{3}));
  auto [held, herr] = table->GetByIDs({1, 2, 3, 4});
  ASSERT_EQ(herr, nullptr);
  EXPECT_NE(held[2], nullptr);
  EXPECT_EQ(held[3], nullptr);

  ASSERT_EQ(ef.Drop("agegroups"), nullptr);
  err = table->Delete(0, 1, 0);
  EXPECT_EQ(errors::Text(err).rfind(
                "could not delete one ore more age groups for filter id 0 contest 1 AGSet 0: ", 0),
            0u)
      << errors::Text(err);
  EXPECT_NE(table->OnContestIDChanged(1, 7), nullptr);
  EXPECT_NE(table->OnContestDeleted(1), nullptr);
  EXPECT_EQ(table->GetByID(1).value->Contest, 1);
  EXPECT_EQ(table->GetByID(2).value->Contest, 1);

  auto [none, lerr] = NewAgeGroups(ef.db(), ef.la(), st, ct)->GetByID(1);
  EXPECT_EQ(errors::Text(lerr).rfind("could not load age groups: ", 0), 0u);
}

TEST_F(AgeGroupsTest, ContestListeners) {
  Save({ByDates("a", D(1900, 1, 1), D(2020, 1, 1), 1),
        ByDates("b", D(1900, 1, 1), D(2020, 1, 1), 2)});

  // Unloaded: the file changes, the table stays unloaded.
  table = NewAgeGroups(ef.db(), ef.la(), st, ct);
  ASSERT_EQ(table->OnContestIDChanged(1, 7), nullptr);
  EXPECT_FALSE(table->IsLoaded());
  EXPECT_EQ(table->GetByID(1).value->Contest, 7);

  // Loaded: file and memory.
  ASSERT_EQ(table->OnContestIDChanged(7, 8), nullptr);
  EXPECT_EQ(table->GetByID(1).value->Contest, 8);
  EXPECT_EQ(NewAgeGroups(ef.db(), ef.la(), st, ct)->GetByID(1).value->Contest, 8);

  // Deletion loads the table and writes the file.
  table = NewAgeGroups(ef.db(), ef.la(), st, ct);
  ASSERT_EQ(table->OnContestDeleted(8), nullptr);
  EXPECT_TRUE(table->IsLoaded());
  EXPECT_EQ(errors::No(table->GetByID(1).err), -404);
  EXPECT_EQ(errors::No(NewAgeGroups(ef.db(), ef.la(), st, ct)->GetByID(1).err), -404);
  EXPECT_EQ(table->GetByID(2).value->Contest, 2);
}

}  // namespace
}  // namespace omnix::agegroups
