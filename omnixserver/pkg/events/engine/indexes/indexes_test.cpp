#include "omnixserver/pkg/events/engine/indexes/indexes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/engine/indexes/testing.h"

namespace omnix::engine {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using testing::Column;
using testing::ColumnField;
using variant::RDecimal;
using variant::RInt;
using variant::RString;
using variant::Variant;
using PIDs = gen::PartIDList;

class IndexesTest : public ::testing::Test {
 protected:
  IndexesTest() { partIDs->GetNewMulti(5); }

  // A field over a new column named name, with the given values of participants 1, 2, ...
  std::shared_ptr<ColumnField> Field(const std::string& name, std::vector<Variant> values = {}) {
    auto c = Column::New(&deps, "Column" + name);
    for (size_t i = 0; i < values.size(); ++i)
      c->SetQuietly(static_cast<gen::PartID>(i + 1), values[i]);
    columns[name] = c;
    return std::make_shared<ColumnField>(name, c);
  }

  std::map<std::string, std::shared_ptr<Column>> columns;
  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  std::shared_ptr<gen::PartIDs> partIDs = gen::NewPartIDs(nullptr);
  dependencies::Dependencies deps{nullptr, la};
  Indexes indexes{partIDs, &deps, la, &testing::ManualClock::Now};
};

TEST_F(IndexesTest, TextsAreFoundInAnyLetterCase) {
  auto idx = indexes.GetIndex(Field("[Name]", {RString("Smith"), RString("SMITH"), RString("Jones"),
                                               RString("smith"), RString("Müller")}));
  for (const char* s : {"Smith", "SMITH", "smith", "sMiTh"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(idx->GetEqualArray(RString(s)), (PIDs{1, 2, 4}));
    EXPECT_EQ(idx->GetEqualCount(RString(s)), 3);
    EXPECT_EQ(idx->FindFirst(RString(s)).pid, 1);
  }
  // Beyond ASCII too.
  EXPECT_EQ(idx->GetEqualArray(RString("MÜLLER")), (PIDs{5}));
  EXPECT_EQ(idx->GetEqualArray(RString("Brown")), PIDs{});
  EXPECT_FALSE(idx->FindFirst(RString("Brown")).ok);
  EXPECT_EQ(idx->FindFirst(RString("Brown")).pid, -1);
}

TEST_F(IndexesTest, AnotherKindComparesEveryKey) {
  auto idx = indexes.GetIndex(Field("[Bib]", {RInt(5), RInt(7), RInt(5), RInt(9), RInt(7)}));
  // The direct lookup of a decimal finds no integer key; the comparison does.
  EXPECT_EQ(idx->GetEqualArray(RDecimal(decimal::Decimal::FromInt(5))), (PIDs{1, 3}));
  EXPECT_EQ(idx->GetEqualCount(RDecimal(decimal::Decimal::FromInt(7))), 2);
  EXPECT_EQ(idx->FindFirst(RDecimal(decimal::Decimal::FromInt(9))).pid, 4);
  EXPECT_EQ(idx->GetEqualArray(RDecimal(decimal::Decimal(50001))), PIDs{});  // 5.0001
  EXPECT_EQ(idx->GetEqualArray(RInt(7)), (PIDs{2, 5}));
}

TEST_F(IndexesTest, MixedKindsAndTheEmptyValue) {
  // Participant 2 has no value: the empty value is a key of its own.
  auto idx = indexes.GetIndex(Field("[Mixed]", {RInt(5), Variant(), RString("5"), RInt(0)}));
  // Not of one kind: every key is compared with the system's equality, in the
  // order the keys were first met (5, empty, "5", 0). The empty value equals
  // the empty key and 0; a text and a number compare by the number.
  EXPECT_EQ(idx->GetEqualArray(Variant()), (PIDs{2, 5, 4}));  // participant 5 has no value
  EXPECT_EQ(idx->GetEqualArray(RInt(5)), (PIDs{1, 3}));
  EXPECT_EQ(idx->GetEqualArray(RString("5")), (PIDs{1, 3}));
  // FindFirst tries the value's own key first.
  EXPECT_EQ(idx->FindFirst(RString("5")).pid, 3);
  EXPECT_EQ(idx->FindFirst(RInt(0)).pid, 4);
}

TEST_F(IndexesTest, AChangedValueMovesToItsNewBucket) {
  auto field = Field("[City]", {RString("A"), RString("C")});
  auto idx = indexes.GetIndex(field);
  EXPECT_EQ(idx->GetEqualArray(RString("a")), (PIDs{1}));
  // The participant table reports a change; the solver brings the index up to date.
  columns["[City]"]->Set(1, RString("B"));
  deps.Solve();
  EXPECT_EQ(idx->GetEqualArray(RString("A")), PIDs{});
  EXPECT_EQ(idx->GetEqualCount(RString("A")), 0);
  EXPECT_FALSE(idx->FindFirst(RString("A")).ok);
  EXPECT_EQ(idx->FindFirst(RString("A")).pid, -1);
  EXPECT_EQ(idx->GetEqualArray(RString("b")), (PIDs{1}));
  // Moving back puts it behind those who were there.
  columns["[City]"]->Set(2, RString("B"));
  deps.Solve();
  EXPECT_EQ(idx->GetEqualArray(RString("B")), (PIDs{1, 2}));
  columns["[City]"]->Set(1, RString("C"));
  deps.Solve();
  columns["[City]"]->Set(1, RString("B"));
  deps.Solve();
  EXPECT_EQ(idx->GetEqualArray(RString("B")), (PIDs{2, 1}));
  EXPECT_EQ(idx->FindFirst(RString("B")).pid, 2);
  // The same value again changes nothing.
  columns["[City]"]->Set(2, RString("b"));
  deps.Solve();
  EXPECT_EQ(idx->GetEqualArray(RString("B")), (PIDs{2, 1}));
}

TEST_F(IndexesTest, UpdateWithZeroRebuildsEverything) {
  auto field = Field("[Club]", {RString("X"), RString("X"), RString("Y")});
  auto idx = indexes.GetIndex(field);
  columns["[Club]"]->SetQuietly(1, RString("Y"));
  columns["[Club]"]->SetQuietly(3, RString("X"));
  idx->Update(PIDs{3});
  EXPECT_EQ(idx->GetEqualArray(RString("X")), (PIDs{1, 2, 3}));
  idx->Update(PIDs{3, 0, 5});
  // A rebuild files by position in the list of all participants.
  EXPECT_EQ(idx->GetEqualArray(RString("X")), (PIDs{2, 3}));
  EXPECT_EQ(idx->GetEqualArray(RString("Y")), (PIDs{1}));
  EXPECT_EQ(idx->FindFirst(RString("X")).pid, 2);
}

TEST_F(IndexesTest, ParticipantsAddedAndDeleted) {
  auto field = Field("[Team]", {RString("T"), RString("T"), RString("U")});
  auto idx = indexes.GetIndex(field);
  columns["[Team]"]->SetQuietly(6, RString("T"));
  const gen::PartID p6 = partIDs->GetNew();
  ASSERT_EQ(p6, 6);
  ASSERT_EQ(deps.Listeners().ParticipantAdded(p6), nullptr);
  EXPECT_EQ(idx->GetEqualArray(RString("T")), (PIDs{1, 2, 6}));
  ASSERT_EQ(deps.Listeners().ParticipantDeleted(PIDs{2, 99}), nullptr);
  EXPECT_EQ(idx->GetEqualArray(RString("T")), (PIDs{1, 6}));
  // All deleted: empty until the next insertion or rebuild.
  ASSERT_EQ(deps.Listeners().ParticipantDeleted(PIDs{}), nullptr);
  EXPECT_EQ(idx->GetEqualCount(RString("T")), 0);
  EXPECT_EQ(idx->GetEqualCount(RString("U")), 0);
  ASSERT_EQ(deps.Listeners().ParticipantAdded(3), nullptr);
  EXPECT_EQ(idx->GetEqualArray(RString("U")), (PIDs{3}));
  idx->Update(PIDs{0});
  EXPECT_EQ(idx->GetEqualArray(RString("T")), (PIDs{1, 2, 6}));
}

TEST_F(IndexesTest, OneIndexPerFieldText) {
  dependencies::testing::LogMessages logs;
  auto field = Field("[Name]");
  auto idx = indexes.GetIndex(field);
  EXPECT_EQ(indexes.GetIndex(field), idx);
  // Another field object with the same text form.
  auto twin = std::make_shared<ColumnField>("[Name]", columns["[Name]"]);
  EXPECT_EQ(indexes.GetIndex(twin), idx);
  EXPECT_EQ(indexes.GetExistingIndex(*twin).index, idx);
  EXPECT_FALSE(indexes.GetExistingIndex(*Field("[Other]")).ok);
  EXPECT_EQ(indexes.Size(), 1u);
  EXPECT_EQ(logs.Count("Creating index on [Name]"), 1);
  EXPECT_NE(deps.Show().find("Index_[Name]"), std::string::npos);
}

TEST_F(IndexesTest, IdleIndexesGoWhenTheNextIsCreated) {
  auto a = indexes.GetIndex(Field("[A]", {RString("x")}));
  auto b = indexes.GetIndex(Field("[B]", {RString("x")}));
  testing::ManualClock::Advance(minutes(4));
  EXPECT_EQ(b->GetEqualCount(RString("x")), 1);  // a lookup is a use
  testing::ManualClock::Advance(minutes(1));
  // A was last used 5 minutes ago, B 1 minute ago; the new one is kept.
  auto c = indexes.GetIndex(Field("[C]", {RString("x")}));
  EXPECT_EQ(indexes.Size(), 2u);
  EXPECT_FALSE(indexes.GetExistingIndex(*Field("[A]")).ok);
  EXPECT_TRUE(indexes.GetExistingIndex(*Field("[B]")).ok);
  // What a caller still holds answers nothing, and nobody updates it.
  EXPECT_EQ(a->GetEqualCount(RString("x")), 0);
  EXPECT_FALSE(a->FindFirst(RString("x")).ok);
  ASSERT_EQ(deps.Listeners().ParticipantAdded(1), nullptr);
  a->Update(PIDs{0});
  EXPECT_EQ(a->GetEqualCount(RString("x")), 0);
  EXPECT_EQ(deps.Show().find("Index_[A]"), std::string::npos);
  // Asked for again, it is built anew.
  auto again = indexes.GetIndex(Field("[A]", {RString("x")}));
  EXPECT_NE(again, a);
  EXPECT_EQ(again->GetEqualCount(RString("x")), 1);
  // Handing out counts as a use: B, handed out now, survives the next sweep.
  testing::ManualClock::Advance(minutes(10));
  EXPECT_EQ(indexes.GetIndex(Field("[B]")), b);
  indexes.GetIndex(Field("[D]"));
  EXPECT_TRUE(indexes.GetExistingIndex(*Field("[B]")).ok);
  EXPECT_FALSE(indexes.GetExistingIndex(*Field("[C]")).ok);
}

TEST_F(IndexesTest, DestroyIfUnused) {
  auto idx = indexes.GetIndex(Field("[E]", {RString("x")}));
  testing::ManualClock::Advance(minutes(5) - std::chrono::nanoseconds(1));
  EXPECT_FALSE(idx->DestroyIfUnused());
  EXPECT_EQ(idx->GetEqualCount(RString("x")), 1);
  testing::ManualClock::Advance(minutes(5));
  EXPECT_TRUE(idx->DestroyIfUnused());
  EXPECT_EQ(idx->GetEqualCount(RString("x")), 0);
  EXPECT_EQ(deps.Show().find("Index_[E]"), std::string::npos);
}

// Only the first lookup after a sweep reads the clock. An index looked up
// more often than that counts as used at the sweep, so it is never taken
// early; it goes one idle time after the sweep that last saw it used.
TEST_F(IndexesTest, LookupsBetweenSweepsKeepTheIndexUntilIdleAfterTheSweep) {
  auto idx = indexes.GetIndex(Field("[F]", {RInt(7), RString("x")}));
  auto ints = indexes.GetIndex(Field("[G]", {RInt(7), RInt(8)}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(idx->FindFirst(RInt(7)).pid, 1);
    EXPECT_EQ(ints->FindFirst(RInt(8)).pid, 2);
    testing::ManualClock::Advance(minutes(1));
  }
  testing::ManualClock::Advance(minutes(10));
  // Used, but when is not known: kept, and timed from now on.
  EXPECT_FALSE(idx->DestroyIfUnused());
  EXPECT_FALSE(ints->DestroyIfUnused());
  testing::ManualClock::Advance(minutes(5) - std::chrono::nanoseconds(1));
  EXPECT_FALSE(idx->DestroyIfUnused());
  // A single lookup after a sweep is timed exactly.
  EXPECT_FALSE(ints->FindFirst(RInt(9)).ok);
  testing::ManualClock::Advance(std::chrono::nanoseconds(1));
  EXPECT_TRUE(idx->DestroyIfUnused());
  EXPECT_FALSE(idx->FindFirst(RInt(7)).ok);
  // The lookup was 1 ns ago.
  testing::ManualClock::Advance(minutes(5) - std::chrono::nanoseconds(2));
  EXPECT_FALSE(ints->DestroyIfUnused());
  testing::ManualClock::Advance(std::chrono::nanoseconds(1));
  EXPECT_TRUE(ints->DestroyIfUnused());
  EXPECT_FALSE(ints->FindFirst(RInt(8)).ok);
}

TEST_F(IndexesTest, WithoutRegistry) {
  dependencies::testing::LogMessages logs;
  Indexes bare(partIDs, nullptr, la);
  auto c = Column::New(nullptr, "C");
  c->SetQuietly(2, RString("y"));
  auto idx = bare.GetIndex(std::make_shared<ColumnField>("[C]", c));
  EXPECT_EQ(idx->GetEqualArray(RString("Y")), (PIDs{2}));
  idx->Destroy();
  EXPECT_EQ(idx->GetEqualCount(RString("y")), 0);
  EXPECT_EQ(logs.Count("Warning, Dependencies nil, should only happen in testing"), 2);
}

TEST_F(IndexesTest, APanicInUpdateKeepsWhatTheIndexHad) {
  dependencies::testing::LogMessages logs;
  auto field = Field("[P]", {RString("a"), RString("b")});
  auto idx = indexes.GetIndex(field);
  field->onEvaluate = [](const PIDs& pids) {
    if (pids.size() == 1 && pids[0] == 2) throw std::runtime_error("broken field");
  };
  columns["[P]"]->SetQuietly(1, RString("b"));
  idx->Update(PIDs{1, 2, 3});
  EXPECT_EQ(logs.Count("Panic recover in Index.Update"), 1);
  // Participant 1 was filed before the panic; 2 keeps its value.
  EXPECT_EQ(idx->GetEqualArray(RString("b")), (PIDs{2, 1}));
}

// A field that reads another index while its own index is built (as a user
// field with a count of values would) gets through.
TEST_F(IndexesTest, BuildingMayReadOtherIndexes) {
  auto inner = Field("[Inner]", {RString("q"), RString("q")});
  auto outer = Field("[Outer]", {RString("r")});
  std::atomic<int64_t> seen{-1};
  outer->onEvaluate = [&](const PIDs&) {
    seen = indexes.GetIndex(inner)->GetEqualCount(RString("Q"));
  };
  dependencies::testing::FinishesWithin(seconds(30), [&] {
    auto idx = indexes.GetIndex(outer);
    EXPECT_EQ(idx->GetEqualArray(RString("r")), (PIDs{1}));
  });
  EXPECT_EQ(seen.load(), 2);
  EXPECT_EQ(indexes.Size(), 2u);
}

// Lookups from several tasks while values change and participants come and
// go; every answer is a state the index held.
TEST_F(IndexesTest, LookupsWhileTheDataChanges) {
  auto field =
      Field("[Flag]", {RString("on"), RString("on"), RString("on"), RString("on"), RString("on")});
  auto idx = indexes.GetIndex(field);
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const int64_t on = idx->GetEqualCount(RString("ON"));
        const int64_t off = idx->GetEqualArray(RString("off")).size();
        EXPECT_LE(on, 5);
        EXPECT_LE(off, 5);
        (void)indexes.GetIndex(field);
        ++rounds;
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      columns["[Flag]"]->Set(1 + i % 5, RString(i % 2 ? "on" : "off"));
      deps.Solve();
    }
  });
  writer.join();
  while (rounds.load() < 3) std::this_thread::yield();
  done = true;
  for (auto& t : readers) t.join();
  idx->Update(PIDs{0});
  EXPECT_EQ(idx->GetEqualCount(RString("on")) + idx->GetEqualCount(RString("off")), 5);
}

// Each kind on its own, so that every lookup is the direct one: a key
// matches the same kind with the same value only.
TEST_F(IndexesTest, KeysOfEveryKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const date::Date d1 = date::PeriodOfDays(19000).Date();
  const date::Date d2 = date::PeriodOfDays(19001).Date();
  const auto t1 =
      datetime::FromTime(date::MakeTime(2024, 5, 1, 10, 0, 0, 5, date::Location::UTC()), true);
  const auto t2 =
      datetime::FromTime(date::MakeTime(2024, 5, 1, 10, 0, 0, 6, date::Location::UTC()), true);
  const Variant f = variant::RBool(false);
  struct Case {
    std::string name;
    std::vector<Variant> values;  // of participants 1..5
    Variant searched;
    PIDs want;
  };
  const std::vector<Case> cases = {
      {"[Bool]",
       {variant::RBool(true), f, variant::RBool(true), f, f},
       variant::RBool(true),
       {1, 3}},
      {"[Float]",
       {variant::RFloat(0.0), variant::RFloat(-0.0), variant::RFloat(nan), variant::RFloat(nan),
        variant::RFloat(1.5)},
       variant::RFloat(-0.0),
       {1, 2}},
      {"[NaN]",
       {variant::RFloat(nan), variant::RFloat(1), variant::RFloat(nan), variant::RFloat(2),
        variant::RFloat(3)},
       variant::RFloat(nan),
       {1, 3}},
      {"[Decimal]",
       {RDecimal(decimal::Decimal(15)), RDecimal(decimal::Decimal(16)),
        RDecimal(decimal::Decimal(1)), RDecimal(decimal::Decimal(16)),
        RDecimal(decimal::Decimal(160000))},
       RDecimal(decimal::Decimal(16)),
       {2, 4}},
      {"[Date]",
       {variant::RDate(d1), variant::RDate(d2), variant::RDate(d1), variant::RDate(d2),
        variant::RDate(d2)},
       variant::RDate(d1),
       {1, 3}},
      {"[DateTime]",
       {variant::RDateTime(t1), variant::RDateTime(t2), variant::RDateTime(t2),
        variant::RDateTime(t1), variant::RDateTime(t1)},
       variant::RDateTime(t2),
       {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto idx = indexes.GetIndex(Field(c.name, c.values));
    EXPECT_EQ(idx->GetEqualArray(c.searched), c.want);
    EXPECT_EQ(idx->FindFirst(c.searched).pid, c.want.front());
  }
}

// Enough keys to grow the table many times, texts of every length up to 40
// (in every letter case), and the numbers that share their digits.
TEST_F(IndexesTest, ManyKeys) {
  constexpr gen::PartID kMany = 3000;
  partIDs->GetNewMulti(kMany - 5);
  std::vector<Variant> values;
  auto textOf = [](int i) {
    std::string s = std::to_string(i) + "-";
    while (s.size() < static_cast<size_t>(i % 41)) s += static_cast<char>('a' + i % 26);
    return s.substr(0, std::max<size_t>(i % 41, 1));
  };
  for (int i = 0; i < kMany; ++i) values.push_back(RString(textOf(i / 2)));  // two per key
  auto idx = indexes.GetIndex(Field("[Many]", values));
  for (int k = 0; k < kMany / 2; ++k) {
    std::string upper = textOf(k);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const PIDs got = idx->GetEqualArray(RString(upper));
    // Texts cut short may coincide (textOf keeps at least one character).
    ASSERT_FALSE(got.empty()) << upper;
    EXPECT_TRUE(got.Contains(2 * k + 1) && got.Contains(2 * k + 2)) << upper;
  }
  EXPECT_EQ(idx->GetEqualCount(RString("no such text at all")), 0);
}

// Integers are placed by their own value; values that crowd into few places
// (multiples of a large power of two, negative numbers, the extremes) are
// found all the same, and a changed value still moves.
TEST_F(IndexesTest, IntegersOfEveryPattern) {
  constexpr gen::PartID kMany = 2000;
  partIDs->GetNewMulti(kMany - 5);
  struct Pattern {
    const char* name;
    int64_t (*value)(int64_t i);
  };
  const Pattern patterns[] = {
      {"consecutive", [](int64_t i) { return i; }},
      {"multiples of 2^16", [](int64_t i) { return i << 16; }},
      {"multiples of 2^40", [](int64_t i) { return i << 40; }},
      {"negative", [](int64_t i) { return -i * 1000; }},
      {"extremes",
       [](int64_t i) {
         return i % 2 == 0 ? std::numeric_limits<int64_t>::min() + i
                           : std::numeric_limits<int64_t>::max() - i;
       }},
  };
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.name);
    std::vector<Variant> values;
    for (int64_t i = 0; i < kMany; ++i) values.push_back(RInt(p.value(i / 2)));  // two per key
    auto idx = indexes.GetIndex(Field(p.name, values));
    for (int64_t k = 0; k < kMany / 2; ++k) {
      const auto [pid, ok] = idx->FindFirst(RInt(p.value(k)));
      ASSERT_TRUE(ok) << k;
      EXPECT_EQ(pid, 2 * k + 1) << k;
      EXPECT_EQ(idx->GetEqualCount(RInt(p.value(k))), 2) << k;
    }
    EXPECT_FALSE(idx->FindFirst(RInt(p.value(kMany))).ok);
    // Participant 1 takes another value: it leaves the first key's bucket.
    columns[p.name]->Set(1, RInt(p.value(kMany)));
    idx->Update({1});
    EXPECT_EQ(idx->GetEqualArray(RInt(p.value(0))), PIDs{2});
    EXPECT_EQ(idx->FindFirst(RInt(p.value(kMany))).pid, 1);
  }
}

TEST(CoarseSteadyNow, FollowsTheMonotonicClockWithinASecond) {
  for (int i = 0; i < 3; ++i) {
    const auto got = CoarseSteadyNow();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const auto mono = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    EXPECT_LE(got, mono);
    EXPECT_GT(got, mono - seconds(2));
  }
}

TEST(CompareValue, TextsLowerCasedOthersUnchanged) {
  EXPECT_EQ(CompareValue(RString("SmItH")).AsText(), "smith");
  EXPECT_EQ(CompareValue(RString("ÄRGER")).AsText(), "ärger");
  EXPECT_EQ(CompareValue(RString("ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{")).AsText(),
            "abcdefghijklmnopqrstuvwxyz@[`{");
  EXPECT_EQ(CompareValue(RString("name-4711 \x7f")).AsText(), "name-4711 \x7f");
  EXPECT_EQ(CompareValue(RString("")).AsText(), "");
  const std::string longText(100, 'Q');
  EXPECT_EQ(CompareValue(RString(longText)).AsText(), std::string(100, 'q'));
  EXPECT_EQ(CompareValue(RInt(3)).AsInt(), 3);
  EXPECT_TRUE(CompareValue(Variant()).IsEmpty());
}

}  // namespace
}  // namespace omnix::engine
