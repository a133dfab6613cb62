#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "lib/helpers/format/format.h"

namespace omnix::gen {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The event's in-memory participant table as the number space sees it: a
// number without participant gives "pid <n> not found" and 0.
class FakeParticipants final : public Participants {
 public:
  struct Row {
    int64_t bib;  // start number
    int64_t id;   // record ID in the event file
  };
  std::map<PartID, Row> rows;

  errors::Result<int64_t> BibByPID(PartID pid) override {
    const auto it = rows.find(pid);
    if (it == rows.end()) return {0, NotFound(pid)};
    return {it->second.bib, nullptr};
  }
  errors::Result<int64_t> IDByPID(PartID pid) override {
    const auto it = rows.find(pid);
    if (it == rows.end()) return {0, NotFound(pid)};
    return {it->second.id, nullptr};
  }

 private:
  static errors::Error NotFound(PartID pid) {
    return errors::New(helpers::Sprintf("pid %d not found", pid));
  }
};

TEST(PartIDsTest, NumbersAreIssuedInOrderAndNeverReused) {
  const auto ids = NewPartIDs(nullptr);
  EXPECT_EQ(ids->MaxPID(), 0);
  EXPECT_THAT(ids->AllPIDs(), IsEmpty());
  EXPECT_EQ(ids->GetNew(), 1);
  EXPECT_EQ(ids->GetNew(), 2);
  EXPECT_EQ(ids->GetNew(), 3);
  ids->Remove(2);
  EXPECT_THAT(ids->AllPIDs(), ElementsAre(1, 3));
  EXPECT_EQ(ids->GetNew(), 4);
  EXPECT_EQ(ids->MaxPID(), 4);

  ids->RemoveAll();
  EXPECT_THAT(ids->AllPIDs(), IsEmpty());
  EXPECT_EQ(ids->MaxPID(), 4);
  EXPECT_EQ(ids->GetNew(), 5);
  EXPECT_THAT(ids->AllPIDs(), ElementsAre(5));
}

TEST(PartIDsTest, Remove) {
  struct Case {
    const char* name;
    PartIDList removed;  // issue 1..10, then remove these in order
    PartIDList want;
  };
  const Case cases[] = {
      {"absent, negative and zero change nothing",
       {11, -1, 0, 12345},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"after gaps the number sits below its value", {3, 5, 10, 9, 1}, {2, 4, 6, 7, 8}},
      {"twice", {4, 4}, {1, 2, 3, 5, 6, 7, 8, 9, 10}},
      {"all from the top", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}},
      {"all from the bottom", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
  };
  for (const Case& c : cases) {
    const auto ids = NewPartIDs(nullptr);
    ids->GetNewMulti(10);
    for (PartID pid : c.removed) ids->Remove(pid);
    EXPECT_THAT(ids->AllPIDs(), ElementsAreArray(c.want)) << c.name;
    EXPECT_EQ(ids->MaxPID(), 10) << c.name;
  }
  const auto empty = NewPartIDs(nullptr);
  empty->Remove(1);
  EXPECT_THAT(empty->AllPIDs(), IsEmpty());
}

TEST(PartIDsTest, AllPIDsIsASnapshot) {
  const auto ids = NewPartIDs(nullptr);
  ids->GetNewMulti(3);
  const PartIDList all = ids->AllPIDs();
  ids->Remove(1);
  ids->GetNew();
  EXPECT_THAT(all, ElementsAre(1, 2, 3));
  EXPECT_THAT(ids->AllPIDs(), ElementsAre(2, 3, 4));
}

TEST(PartIDsTest, GetNewMulti) {
  const auto ids = NewPartIDs(nullptr);
  EXPECT_THAT(ids->GetNewMulti(0), IsEmpty());
  EXPECT_THAT(ids->GetNewMulti(-2), IsEmpty());
  EXPECT_EQ(ids->MaxPID(), 0);
  ids->GetNew();
  const PartIDList got = ids->GetNewMulti(3);
  EXPECT_THAT(got, ElementsAre(2, 3, 4));
  EXPECT_EQ(got.capacity(), 3u);
  EXPECT_THAT(ids->AllPIDs(), ElementsAre(1, 2, 3, 4));
}

TEST(PartIDsTest, ConcurrentIssuesAreUniqueAndAscending) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  const auto ids = NewPartIDs(nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < kEach; ++i) {
        if (t % 2 == 0) {
          ids->GetNew();
        } else if (i % 2 == 0) {
          ids->GetNewMulti(2);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  const PartIDList all = ids->AllPIDs();
  ASSERT_EQ(static_cast<int>(all.size()), 2 * kEach * 2);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<PartID>(i + 1));
  EXPECT_EQ(ids->MaxPID(), static_cast<PartID>(all.size()));
}

TEST(PartIDsTest, BibAndIDComeFromTheParticipants) {
  FakeParticipants people;
  people.rows[1] = {101, 7001};
  people.rows[-1] = {555, 0};  // a temporary copy
  const auto ids = NewPartIDs(&people);

  struct Case {
    PartID pid;
    int64_t bib, id;
    const char* err;
  };
  const Case cases[] = {
      {1, 101, 7001, ""},
      {-1, 555, 0, ""},
      {9, 0, 0, "pid 9 not found"},
  };
  for (const Case& c : cases) {
    const auto [bib, bibErr] = ids->BibByPID(c.pid);
    const auto [id, idErr] = ids->IDByPID(c.pid);
    EXPECT_EQ(bib, c.bib) << c.pid;
    EXPECT_EQ(id, c.id) << c.pid;
    EXPECT_EQ(bibErr ? bibErr->Error() : "", c.err) << c.pid;
    EXPECT_EQ(idErr ? idErr->Error() : "", c.err) << c.pid;
  }
}

// The participant table numbers the participants at open: it sizes both
// indexes, then, holding the bib index's exclusive lock and inside it the
// record-ID index's, issues a number to every participant not numbered yet.
TEST(PartIDsTest, NumberingAtOpenFollowsTheStoreOrder) {
  struct Stored {
    int64_t id, bib;
  };
  const std::vector<Stored> store = {{40, 3}, {12, 250000}, {7, 1}, {12, 250000}};
  const auto ids = NewPartIDs(nullptr);
  ASSERT_EQ(ids->BibIndex->Read([](const IndexReader& r) { return r.Count(); }), 0);

  int64_t maxID = 0, maxBib = 0;
  for (const Stored& s : store) {
    maxID = std::max(maxID, s.id);
    maxBib = std::max(maxBib, s.bib);
  }
  const auto n = static_cast<int64_t>(store.size());
  ids->BibIndex->Resize(maxBib + 10, n);
  ids->IDIndex->Resize(maxID + 10, n);
  ids->BibIndex->Write([&](const IndexWriter& bibs) {
    ids->IDIndex->Write([&](const IndexWriter& recs) {
      for (const Stored& s : store) {
        if (recs.Get(s.id).second) continue;
        const PartID pid = ids->GetNew();
        bibs.Set(s.bib, pid);
        recs.Set(s.id, pid);
      }
    });
  });

  EXPECT_THAT(ids->AllPIDs(), ElementsAre(1, 2, 3));
  EXPECT_EQ(ids->IDIndex->Get(40), std::make_pair(PartID{1}, true));
  EXPECT_EQ(ids->IDIndex->Get(12), std::make_pair(PartID{2}, true));
  EXPECT_EQ(ids->IDIndex->Get(7), std::make_pair(PartID{3}, true));
  EXPECT_EQ(ids->BibIndex->Get(250000), std::make_pair(PartID{2}, true));
  EXPECT_EQ(ids->BibIndex->MaxExisting(), 250000);
  EXPECT_EQ(ids->IDIndex->MaxExisting(), 40);
}

}  // namespace
}  // namespace omnix::gen
