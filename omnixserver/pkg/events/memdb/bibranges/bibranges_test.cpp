#include "omnixserver/pkg/events/memdb/bibranges/bibranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::bibranges {
namespace {

using memdbtest::EventFile;

void AddContest(EventFile& ef, int64_t id) {
  model::Contest c;
  c.ID = id;
  c.Name = "Contest " + std::to_string(id);
  auto [got, err] = ef.db()->ContestCreateOrUpdate(0, c);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(got, id);
}

model::BibRange Range(int64_t start, int64_t end, int64_t contest, bool disabled = false) {
  model::BibRange r;
  r.BibStart = start;
  r.BibEnd = end;
  r.Contest = contest;
  r.Disabled = disabled;
  r.Comment = "c" + std::to_string(start);
  return r;
}

// Contests 1 and 2 with ranges 1: 1-100, 2: 50-150 (overlapping the first),
// 3: 200-300 of contest 1, disabled. The table is a fresh one on the file.
class BibRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddContest(ef, 1);
    AddContest(ef, 2);
    auto [ids, err] =
        NewBibRanges(ef.db(), ef.la())
            ->InsertChange({Range(1, 100, 1), Range(50, 150, 2), Range(200, 300, 1, true)});
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    ASSERT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
    table = NewBibRanges(ef.db(), ef.la());
  }

  std::vector<int64_t> IDs() {
    auto [all, err] = table->Get();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<int64_t> ids;
    for (const auto& r : all) ids.push_back(r->ID);
    return ids;
  }

  EventFile ef;
  std::shared_ptr<BibRanges> table;
};

TEST_F(BibRangesTest, LoadsOnFirstUseInIDOrder) {
  EXPECT_FALSE(table->IsLoaded());
  EXPECT_EQ(IDs(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(table->IsLoaded());
  auto [r, err] = table->GetByID(3);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(r->BibStart, 200);
  EXPECT_TRUE(r->Disabled);
  EXPECT_EQ(r->Comment, "c200");
}

TEST_F(BibRangesTest, Lookups) {
  struct Case {
    int64_t bib;
    int64_t contestByBib;  // GetContestByBib, 0 = not found
    bool validFor1;        // ValidForContest(bib, 1)
    bool validFor2;        // ValidForContest(bib, 2)
  };
  const Case cases[] = {
      {0, 0, false, false},   {1, 1, true, false},
      {100, 1, true, true},   {50, 1, true, true},  // overlap: the lower ID wins
      {101, 2, false, true},  {150, 2, false, true},
      {151, 0, false, false}, {200, 1, true, false},  // a disabled range counts
      {300, 1, true, false},  {301, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bib);
    ContestByBib got = table->GetContestByBib(c.bib);
    EXPECT_EQ(got.err, nullptr);
    EXPECT_EQ(got.contest, c.contestByBib);
    EXPECT_EQ(got.found, c.contestByBib != 0);
    EXPECT_EQ(table->ValidForContest(c.bib, 1).value, c.validFor1);
    EXPECT_EQ(table->ValidForContest(c.bib, 2).value, c.validFor2);
  }

  auto [byContest, err] = table->GetByContest(1);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(byContest.size(), 2u);
  EXPECT_EQ(byContest[0]->ID, 1);
  EXPECT_EQ(byContest[1]->ID, 3);

  auto [end, endErr] = table->GetRangesEnd();
  EXPECT_EQ(endErr, nullptr);
  EXPECT_EQ(end, 300);
}

TEST_F(BibRangesTest, GetByBibAndContestKeepsPositions) {
  auto [got, err] = table->GetByBibAndContest({75, 75, 400, 120}, {2, 1, 1, 2});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0]->ID, 2);
  EXPECT_EQ(got[1]->ID, 1);
  EXPECT_EQ(got[2], nullptr);
  EXPECT_EQ(got[3]->ID, 2);

  auto [none, shortErr] = table->GetByBibAndContest({1, 2}, {1});
  EXPECT_EQ(errors::No(shortErr), -400);
  EXPECT_TRUE(none.empty());
}

TEST_F(BibRangesTest, NotFound) {
  auto [r, err] = table->GetByID(9);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(errors::Text(err), "bib range 9 not found");
  EXPECT_EQ(errors::No(err), -404);

  // A delete of a range that is not held calls no store operation: with the
  // table gone from the file the answer is still the not-found error.
  ASSERT_EQ(IDs().size(), 3u);
  ASSERT_EQ(ef.Drop("bibranges"), nullptr);
  err = table->Delete(9);
  EXPECT_EQ(errors::Text(err), "bib range 9 not found");
  EXPECT_EQ(errors::No(err), -400);
}

TEST_F(BibRangesTest, WritesReachTheFile) {
  model::BibRange changed = *table->GetByID(2).value;
  changed.BibEnd = 180;
  auto [ids, err] = table->InsertChange({changed, Range(400, 500, 2)});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 4}));
  ASSERT_EQ(table->Delete(1), nullptr);
  EXPECT_EQ(IDs(), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(table->GetContestByBib(160).contest, 2);

  ef.Reopen();
  table = NewBibRanges(ef.db(), ef.la());
  EXPECT_EQ(IDs(), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(table->GetByID(2).value->BibEnd, 180);
  EXPECT_EQ(table->GetRangesEnd().value, 500);
}

TEST_F(BibRangesTest, RefusedRangeEndsTheRunAfterTheSavedOnes) {
  ASSERT_EQ(IDs().size(), 3u);
  // Contest 9 does not exist: the file's contest reference refuses the range.
  auto [ids, err] =
      table->InsertChange({Range(400, 500, 2), Range(600, 700, 9), Range(800, 900, 1)});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err).rfind("could not save bib range: ", 0), 0u) << errors::Text(err);
  EXPECT_EQ(ids, (std::vector<int64_t>{4}));
  EXPECT_EQ(IDs(), (std::vector<int64_t>{1, 2, 3, 4}));

  ef.Reopen();
  table = NewBibRanges(ef.db(), ef.la());
  EXPECT_EQ(IDs(), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(BibRangesTest, FailedStoreLeavesMemory) {
  ASSERT_EQ(IDs().size(), 3u);
  ASSERT_EQ(ef.Drop("bibranges"), nullptr);

  model::BibRange changed = *table->GetByID(1).value;
  changed.BibEnd = 10;
  auto [ids, err] = table->InsertChange({changed});
  EXPECT_NE(err, nullptr);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(table->GetByID(1).value->BibEnd, 100);

  EXPECT_NE(table->Delete(1), nullptr);
  EXPECT_EQ(IDs(), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(BibRangesTest, FailedLoadIsReturnedAndRetried) {
  ASSERT_EQ(ef.store().Exec("ALTER TABLE bibranges RENAME TO kept").err, nullptr);
  auto [all, err] = table->Get();
  EXPECT_EQ(errors::Text(err).rfind("could not load bib ranges: ", 0), 0u) << errors::Text(err);
  EXPECT_FALSE(table->IsLoaded());
  ASSERT_EQ(ef.store().Exec("ALTER TABLE kept RENAME TO bibranges").err, nullptr);
  EXPECT_EQ(IDs(), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(BibRangesTest, ContestListenersChangeMemoryOnlyWhenLoaded) {
  // Unloaded: nothing happens and nothing is loaded.
  EXPECT_EQ(table->OnContestIDChanged(1, 5), nullptr);
  EXPECT_EQ(table->OnContestDeleted(2), nullptr);
  EXPECT_FALSE(table->IsLoaded());

  // Loaded: memory follows; the file is left to its foreign key, so the
  // ranges in the file keep their contest while the contest row stays.
  ASSERT_EQ(IDs().size(), 3u);
  EXPECT_EQ(table->OnContestIDChanged(1, 5), nullptr);
  EXPECT_EQ(table->GetByContest(5).value.size(), 2u);
  EXPECT_TRUE(table->GetByContest(1).value.empty());
  EXPECT_EQ(table->OnContestDeleted(2), nullptr);
  EXPECT_EQ(IDs(), (std::vector<int64_t>{1, 3}));

  auto fresh = NewBibRanges(ef.db(), ef.la());
  auto [inFile, err] = fresh->GetByContest(1);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(inFile.size(), 2u);
  EXPECT_EQ(fresh->Get().value.size(), 3u);
}

TEST(BibRangesEmpty, RangesEndOfNoRangesIsZero) {
  EventFile ef;
  auto table = NewBibRanges(ef.db(), ef.la());
  auto [end, err] = table->GetRangesEnd();
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(end, 0);
  EXPECT_FALSE(table->GetContestByBib(1).found);
  EXPECT_FALSE(table->ValidForContest(1, 1).value);
}

}  // namespace
}  // namespace omnix::bibranges
