#include "omnixserver/pkg/events/engine/times/time_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace omnix::times {
namespace {

using decimal::Decimal;

Time Make(int64_t seconds, std::string format = "", std::string info = "") {
  const Decimal d = Decimal::FromInt(seconds);
  return Time(d, d, std::move(format), std::move(info));
}

// The decimal times in slots 1 to n-1 (-1 for an empty record), read unformatted.
std::vector<int64_t> Slots(const TimeStore& s, int32_t n) {
  std::vector<int64_t> out;
  for (int32_t i = 1; i < n; ++i) {
    const auto t = s.GetItem(i, false);
    out.push_back(
        !t ? -2 : (t->TimeText.empty() && t->DecimalTime.raw == 0 ? -1 : t->DecimalTime.ToInt()));
  }
  return out;
}

TEST(TimeStoreTest, NewStore) {
  TimeStore s;
  EXPECT_FALSE(s.GetItem(0, false));
  EXPECT_FALSE(s.GetItem(1, true));
  EXPECT_EQ(s.AddItem(Make(10)), 1);
}

TEST(TimeStoreTest, FreedSlotsAreReusedLastFreedFirst) {
  TimeStore s;
  EXPECT_EQ(s.AddItem(Make(1)), 1);
  EXPECT_EQ(s.AddItem(Make(2)), 2);
  EXPECT_EQ(s.AddItem(Make(3)), 3);
  EXPECT_EQ(s.RemoveItem(2), 0);
  EXPECT_EQ(s.RemoveItem(1), 0);
  EXPECT_EQ(Slots(s, 5), (std::vector<int64_t>{-1, -1, 3, -2}));
  EXPECT_EQ(s.AddItem(Make(4)), 1);
  EXPECT_EQ(s.AddItem(Make(5)), 2);
  EXPECT_EQ(s.AddItem(Make(6)), 4);
  EXPECT_EQ(Slots(s, 5), (std::vector<int64_t>{4, 5, 3, 6}));
}

TEST(TimeStoreTest, UpdateItem) {
  TimeStore s;
  for (int i = 1; i <= 5; ++i) s.AddItem(Make(i));
  s.RemoveItem(5);
  // Index 0: added, into the freed slot.
  EXPECT_EQ(s.UpdateItem(0, Make(50)), 5);
  // A valid index is overwritten in place.
  EXPECT_EQ(s.UpdateItem(2, Make(20, "", "info")), 2);
  EXPECT_EQ(s.GetItem(2, false)->InfoText, "info");
  EXPECT_EQ(Slots(s, 6), (std::vector<int64_t>{1, 20, 3, 4, 50}));

  // An index past the end: appended.
  TimeStore small;
  for (int i = 1; i <= 3; ++i) small.AddItem(Make(i));  // 4 slots with slot 0
  EXPECT_EQ(small.UpdateItem(7, Make(70)), 4);
  EXPECT_EQ(small.UpdateItem(-3, Make(80)), 5);
}

TEST(TimeStoreTest, RemoveItemOutsideTheSlotsChangesNothing) {
  TimeStore s;
  s.AddItem(Make(1));
  s.AddItem(Make(2));
  EXPECT_EQ(s.RemoveItem(0), 0);
  EXPECT_EQ(s.RemoveItem(-1), 0);
  EXPECT_EQ(s.RemoveItem(3), 0);
  EXPECT_EQ(s.RemoveItem(100), 0);
  EXPECT_EQ(Slots(s, 3), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(s.AddItem(Make(3)), 3);  // nothing went onto the free list
}

TEST(TimeStoreTest, FormattedOnceOnRead) {
  TimeStore s;
  const int32_t i = s.AddItem(Time(Decimal(30725000), Decimal(30725000), "HH:MM:ss,kk", "x"));
  // Unformatted reads give the format text.
  EXPECT_EQ(s.GetItem(i, false)->TimeText, "HH:MM:ss,kk");
  const auto f = s.GetItem(i, true);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->TimeText, "51:12,50");
  EXPECT_EQ(f->InfoText, "x");
  EXPECT_EQ(s.GetItem(i, false)->TimeText, "51:12,50");
  EXPECT_EQ(s.GetItem(i, true)->TimeText, "51:12,50");

  // The empty format text is the default format.
  const int32_t j = s.AddItem(Time(Decimal(0), Decimal(30725000), ""));
  EXPECT_EQ(s.GetItem(j, true)->TimeText, "0:51:12,50");

  // The rounded time is what gets printed.
  const int32_t k = s.AddItem(Time(Decimal(10001), Decimal(20000), "s"));
  EXPECT_EQ(s.GetItem(k, true)->TimeText, "2");

  // A formatted record stored again keeps its text.
  const int32_t again = s.AddItem(*f);
  EXPECT_EQ(s.GetItem(again, true)->TimeText, "51:12,50");
  // Overwriting a slot installs the new, unformatted record.
  s.UpdateItem(i, Time(Decimal(70000), Decimal(70000), "ss"));
  EXPECT_EQ(s.GetItem(i, false)->TimeText, "ss");
  EXPECT_EQ(s.GetItem(i, true)->TimeText, "07");
}

TEST(TimeStoreTest, FormattedTextStaysWhateverDateLaterReadsPass) {
  TimeStore s;
  const datetime::DateTime first = datetime::New(2024, 5, 1, 10, 0, 0);
  const datetime::DateTime second = datetime::New(2025, 1, 1, 8, 0, 0);
  const int32_t i = s.AddItem(Time(Decimal(10000), Decimal(10000), "UTC"));
  EXPECT_EQ(s.GetItem(i, true, &first)->TimeText, "2024-05-01T10:00:01Z");
  EXPECT_EQ(s.GetItem(i, true, &second)->TimeText, "2024-05-01T10:00:01Z");
  // Without a date the UTC format prints nothing, and that is kept as well.
  const int32_t j = s.AddItem(Time(Decimal(10000), Decimal(10000), "UTC"));
  EXPECT_EQ(s.GetItem(j, true)->TimeText, "");
  EXPECT_EQ(s.GetItem(j, true, &first)->TimeText, "");
}

TEST(TimeStoreTest, RemoveAll) {
  TimeStore s;
  for (int i = 1; i <= 4; ++i) s.AddItem(Make(i));
  s.RemoveItem(3);
  s.RemoveAll();
  EXPECT_FALSE(s.GetItem(1, false));
  EXPECT_EQ(s.AddItem(Make(9)), 1);  // not 3: the free list is empty
  EXPECT_EQ(s.AddItem(Make(9)), 2);
}

TEST(TimeStoreTest, OwnerChangesItsIndexesAndTheStoreInOneWrite) {
  TimeStore s;
  std::vector<int32_t> byParticipant(4, 0);
  s.Write([&](TimeStoreWriter& w) {
    for (size_t p = 1; p < byParticipant.size(); ++p) {
      byParticipant[p] = w.UpdateItem(byParticipant[p], Make(static_cast<int64_t>(p) * 10));
    }
    byParticipant[2] = w.RemoveItem(byParticipant[2]);
    EXPECT_EQ(w.RemoveItem(byParticipant[2]), 0);  // index 0: nothing freed twice
    EXPECT_EQ(w.GetItem(byParticipant[3], false)->DecimalTime, Decimal::FromInt(30));
  });
  EXPECT_EQ(byParticipant, (std::vector<int32_t>{0, 1, 0, 3}));
  const std::string text =
      s.Read([&](const TimeStoreReader& r) { return r.GetItem(byParticipant[3], true)->TimeText; });
  EXPECT_EQ(text, "0:00:30,00");
  EXPECT_EQ(s.AddItem(Make(5)), 2);
}

TEST(TimeStoreTest, ConcurrentFormattingReadsAndWrites) {
  constexpr int32_t kTimes = 2000;
  constexpr int kReaders = 8;
  TimeStore s;
  for (int32_t i = 1; i <= kTimes; ++i) s.AddItem(Make(i, "ss"));
  std::latch start(kReaders + 1);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      start.arrive_and_wait();
      for (int32_t n = 0; n < kTimes; ++n) {
        const int32_t i = 1 + (n + r * 97) % kTimes;
        const auto t = s.GetItem(i, (n + r) % 3 != 0);
        if (!t) {
          wrong.fetch_add(1);
          continue;
        }
        // Either the format text or the formatted seconds, never a mix.
        const std::string want = std::to_string(t->DecimalTime.ToInt());
        const std::string padded = want.size() < 2 ? "0" + want : want;
        if (t->TimeText != "ss" && t->TimeText != padded) wrong.fetch_add(1);
      }
    });
  }
  // A writer appends and frees slots past the ones the readers look at.
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int n = 0; n < 500; ++n) {
      const int32_t i = s.AddItem(Make(kTimes + 1 + n, "ss"));
      if (n % 2 == 0) s.RemoveItem(i);
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int32_t i = 1; i <= kTimes; ++i) {
    const std::string want = std::to_string(i);
    EXPECT_EQ(s.GetItem(i, true)->TimeText, want.size() < 2 ? "0" + want : want);
  }
}

}  // namespace
}  // namespace omnix::times
