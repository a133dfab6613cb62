#include "omnixserver/pkg/events/engine/rankings/calculator/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace omnix::rankings::calculator {
namespace {

using variant::RInt;
using variant::RString;

SortDirections Asc(size_t n = 1) { return std::make_shared<const std::vector<bool>>(n, false); }
SortValues V(int64_t v) { return SortValues{RInt(v)}; }

// Every page's entries with (offset, count) of each page.
std::vector<std::pair<int64_t, int>> Layout(const rankingGroup& g) {
  std::vector<std::pair<int64_t, int>> out;
  for (int32_t p = 0; p < g.PageCount(); ++p) out.emplace_back(g.Page(p).Offset, g.PageSize(p));
  return out;
}

std::vector<int64_t> Ranks(const rankingGroup& g) {
  std::vector<int64_t> out;
  for (int32_t p = 0; p < g.PageCount(); ++p) {
    for (uint8_t i = 0; i < g.PageSize(p); ++i) out.push_back(g.GetRank(p, i));
  }
  return out;
}

TEST(RankingGroupTest, BulkFillOf400MakesPagesOf180) {
  rankingGroup g({}, Asc(), false);
  for (int i = 1; i <= 400; ++i) g.AddToEnd(i, V(i));
  EXPECT_EQ(Layout(g), (std::vector<std::pair<int64_t, int>>{{1, 180}, {181, 180}, {361, 40}}));
  EXPECT_EQ(g.GetRankMax(), 400);
  EXPECT_EQ(g.GetRank(1, 0), 181);
  EXPECT_EQ(g.GetRank(2, 39), 400);
}

TEST(RankingGroupTest, FullPageSplitsInHalves) {
  rankingGroup g({}, Asc(), false);
  for (int i = 1; i <= 180; ++i) g.AddToEnd(i * 10, V(i * 10));
  for (int i = 1; i <= 20; ++i) {
    const PagePos pp = g.Add(i * 10 + 5, V(i * 10 + 5));
    EXPECT_EQ(pp.page, 0);
    if (i < 20) EXPECT_FALSE(g.SplitPageIfFull(0));
  }
  ASSERT_EQ(g.PageSize(0), 200);
  EXPECT_TRUE(g.SplitPageIfFull(0));
  EXPECT_EQ(Layout(g), (std::vector<std::pair<int64_t, int>>{{1, 100}, {101, 100}}));
  // Order survives: the first entry of the second page follows the last of the first.
  EXPECT_LT(g.Page(0).GetSortValue(99, 0).toInt(), g.Page(1).GetSortValue(0, 0).toInt());
  EXPECT_FALSE(g.SplitPageIfFull(1));
}

TEST(RankingGroupTest, TiesShareTheRankOfTheFirst) {
  struct Case {
    bool ties;
    std::vector<int64_t> want;
  };
  for (const Case& c : {Case{true, {1, 2, 2, 4}}, Case{false, {1, 2, 3, 4}}}) {
    rankingGroup g({}, Asc(), c.ties);
    int pid = 1;
    for (int v : {10, 20, 20, 30}) g.AddToEnd(pid++, V(v));
    EXPECT_EQ(Ranks(g), c.want) << "ties " << c.ties;
  }
}

TEST(RankingGroupTest, TieRunAcrossThreePages) {
  rankingGroup g({}, Asc(), true);
  int pid = 1;
  for (int v = 1; v <= 4; ++v) g.AddToEnd(pid++, V(v));
  for (int i = 0; i < 400; ++i) g.AddToEnd(pid++, V(10));
  g.AddToEnd(pid++, V(11));
  ASSERT_EQ(g.PageCount(), 3);
  std::vector<int64_t> r = Ranks(g);
  ASSERT_EQ(r.size(), 405u);
  for (size_t i = 4; i < 404; ++i) ASSERT_EQ(r[i], 5) << i;
  EXPECT_EQ(r[404], 405);
}

TEST(RankingGroupTest, TextsOrderByBytesButTieWithoutCase) {
  rankingGroup g({}, std::make_shared<const std::vector<bool>>(1, false), true);
  g.Add(1, SortValues{RString("abc")});
  g.Add(2, SortValues{RString("ABC")});
  g.Add(3, SortValues{RString("b")});
  EXPECT_EQ(g.GetPID(0, 0), 2);  // "ABC" before "abc"
  EXPECT_EQ(g.GetPID(0, 1), 1);
  EXPECT_EQ(Ranks(g), (std::vector<int64_t>{1, 1, 3}));
}

TEST(RankingGroupTest, PIDArrayByRank) {
  rankingGroup g({}, Asc(), true);
  int pid = 1;
  for (int v : {1, 2, 3, 3, 5}) g.AddToEnd(pid++, V(v));
  ASSERT_EQ(Ranks(g), (std::vector<int64_t>{1, 2, 3, 3, 5}));
  struct Case {
    int64_t from, to;
    std::vector<gen::PartID> want;
  };
  for (const Case& c : {Case{1, 3, {1, 2, 3, 4}}, Case{5, 4, {}}, Case{6, 9, {}},
                        Case{3, 3, {3, 4}}, Case{4, 5, {5}}}) {
    EXPECT_EQ(g.GetPIDArray(c.from, c.to), gen::PartIDList(c.want)) << c.from << ".." << c.to;
  }
}

TEST(RankingGroupTest, EmptyCases) {
  rankingGroup g({}, Asc(), true);
  EXPECT_EQ(g.GetRankMax(), 0);
  EXPECT_EQ(g.PageSize(0), 0);
  EXPECT_EQ(g.PageSize(-1), 0);
  g.AddToEnd(1, V(5));
  EXPECT_EQ(g.Page(0).TieSubtraction(0), 0);
}

TEST(RankingGroupTest, RemovingTheOnlyEntryOfAPage) {
  rankingGroup g({}, Asc(), false);
  for (int i = 1; i <= 361; ++i) g.AddToEnd(i, V(i));
  ASSERT_EQ(Layout(g), (std::vector<std::pair<int64_t, int>>{{1, 180}, {181, 180}, {361, 1}}));
  g.Remove(0, 0);
  g.Remove(2, 0);
  EXPECT_EQ(Layout(g), (std::vector<std::pair<int64_t, int>>{{1, 179}, {180, 180}, {360, 0}}));
  EXPECT_FALSE(g.RemovePageIfEmpty(1));
  EXPECT_TRUE(g.RemovePageIfEmpty(2));
  EXPECT_EQ(Layout(g), (std::vector<std::pair<int64_t, int>>{{1, 179}, {180, 180}}));
  // A middle page emptied: the later ones already have their Offset lowered.
  rankingGroup h({}, Asc(), false);
  for (int i = 1; i <= 361; ++i) h.AddToEnd(i, V(i));
  for (int i = 0; i < 180; ++i) h.Remove(1, 0);
  EXPECT_EQ(Layout(h), (std::vector<std::pair<int64_t, int>>{{1, 180}, {181, 0}, {181, 1}}));
  EXPECT_TRUE(h.RemovePageIfEmpty(1));
  EXPECT_EQ(Layout(h), (std::vector<std::pair<int64_t, int>>{{1, 180}, {181, 1}}));
}

TEST(RankingGroupTest, EqualValuesOrderByNumberInGroupButStayBehindOnAPage) {
  rankingGroup g({}, Asc(), false);
  EXPECT_EQ(g.compare(V(5), V(5), 3, 7), -1);
  EXPECT_EQ(g.compare(V(5), V(5), 7, 3), 1);
  EXPECT_EQ(g.compare(V(5), V(5), 7, 7), 0);
  rankingPage p(Asc(), 1);
  p.Add(9, V(5));
  const uint8_t pos = p.Add(2, V(5));
  EXPECT_EQ(pos, 1);  // behind the earlier one despite the lower number
  EXPECT_EQ(p.compare(0, 1), 0);
  EXPECT_EQ(p.GetPID(0), 9);
}

TEST(RankingGroupTest, DescendingColumnsAndSecondColumn) {
  auto desc = std::make_shared<const std::vector<bool>>(std::vector<bool>{true, false});
  rankingGroup g({}, desc, false);
  g.Add(1, SortValues{RInt(1), RInt(9)});
  g.Add(2, SortValues{RInt(3), RInt(9)});
  g.Add(3, SortValues{RInt(3), RInt(1)});
  EXPECT_EQ(g.GetPIDArray(1, 3), gen::PartIDList({3, 2, 1}));
}

TEST(RankingGroupTest, MatchComparesWithoutCase) {
  rankingGroup g(SortValues{RString("Men"), RInt(2)}, Asc(), false);
  EXPECT_TRUE(g.Match(SortValues{RString("MEN"), RInt(2)}));
  EXPECT_FALSE(g.Match(SortValues{RString("Men"), RInt(3)}));
}

TEST(RankIndexTest, GetSetDeleteAndGroupRemoved) {
  rankIndex idx(50);
  for (gen::PartID p : {0, -3, 50, 5000}) EXPECT_FALSE(idx.Get(p).set) << p;
  idx.Set(1000, 2, 3, 4);
  EXPECT_EQ(idx.Size(), 1100u);
  rankIndexItem it = idx.Get(1000);
  EXPECT_TRUE(it.set);
  EXPECT_EQ(std::tie(it.group, it.page, it.position), std::make_tuple(2, 3, uint8_t{4}));
  idx.Set(7, 1, 0, 0);
  idx.GroupRemoved(1);
  EXPECT_EQ(idx.Get(1000).group, 1);
  EXPECT_EQ(idx.Get(7).group, 1);
  idx.Delete(1000);
  idx.Delete(99999);
  EXPECT_FALSE(idx.Get(1000).set);
}

// Random inserts, moves and removals against a sorted reference, as the
// calculator drives them (splitting full pages, dropping empty ones): the
// order, the Offsets and every rank stay right.
TEST(RankingGroupTest, RandomChangesKeepOrderAndOffsets) {
  std::mt19937 rng(7);
  rankingGroup g({}, Asc(), true);
  std::vector<int64_t> value(1201, -1);  // by participant; -1 = absent
  auto locate = [&](gen::PartID pid) -> PagePos {
    for (int32_t p = 0; p < g.PageCount(); ++p) {
      for (uint8_t i = 0; i < g.PageSize(p); ++i) {
        if (g.GetPID(p, i) == pid) return {p, i};
      }
    }
    return {-1, 0};
  };
  for (int step = 0; step < 6000; ++step) {
    const auto pid = static_cast<gen::PartID>(1 + rng() % 1200);
    const auto v = static_cast<int64_t>(rng() % 300);
    if (value[static_cast<size_t>(pid)] < 0) {
      const PagePos pp = g.Add(pid, V(v));
      g.SplitPageIfFull(pp.page);
      value[static_cast<size_t>(pid)] = v;
    } else if (rng() % 4 == 0) {
      const PagePos pp = locate(pid);
      g.Remove(pp.page, pp.position);
      g.RemovePageIfEmpty(pp.page);
      value[static_cast<size_t>(pid)] = -1;
    } else {
      const PagePos pp = locate(pid);
      PagePos np = g.Move(pid, pp.page, pp.position, V(v));
      if (np.page != pp.page && g.RemovePageIfEmpty(pp.page) && np.page > pp.page) --np.page;
      g.SplitPageIfFull(np.page);
      value[static_cast<size_t>(pid)] = v;
    }
    if (step % 500 != 499) continue;
    std::vector<std::pair<int64_t, gen::PartID>> want;
    for (size_t p = 1; p < value.size(); ++p) {
      if (value[p] >= 0) want.emplace_back(value[p], static_cast<gen::PartID>(p));
    }
    std::sort(want.begin(), want.end());
    int64_t n = 0;
    for (int32_t p = 0; p < g.PageCount(); ++p) {
      ASSERT_GT(g.PageSize(p), 0);
      ASSERT_LT(g.PageSize(p), kPageSize);
      ASSERT_EQ(g.Page(p).Offset, n + 1);
      for (uint8_t i = 0; i < g.PageSize(p); ++i, ++n) {
        ASSERT_EQ(g.Page(p).GetSortValue(i, 0).toInt(), want[static_cast<size_t>(n)].first);
        // The rank is one past the entries with a smaller value.
        const auto firstOfRun = std::lower_bound(want.begin(), want.end(),
                                                 std::make_pair(want[n].first, gen::PartID{0}));
        ASSERT_EQ(g.GetRank(p, i), (firstOfRun - want.begin()) + 1);
      }
    }
    ASSERT_EQ(n, static_cast<int64_t>(want.size()));
    ASSERT_EQ(g.GetRankMax(), n);
  }
}

}  // namespace
}  // namespace omnix::rankings::calculator
