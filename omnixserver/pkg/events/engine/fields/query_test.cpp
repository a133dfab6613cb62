// Participant queries: filter, sort modes and the collator, ties, the
// multiplier, limits, empty lists, the text order's keys, nested queries on
// the one task pool, and the query's log line. Every field comes through the
// registry's handler chain.
#include "omnixserver/pkg/events/engine/fields/query.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/log/testing.h"
#include "model/variant/list_testing.h"
#include "omnixserver/pkg/events/engine/fields/query_testing.h"
#include "omnixserver/pkg/events/engine/fields/sort_keys.h"

namespace omnix::fields {
namespace {

using gen::PartIDList;
using variant::testing::Describe;

// A field whose evaluation fails.
class Faulty final : public Field {
 public:
  void AddDependency(dependency::Dependency&) const override {}
  FieldPtr Copy() const override { return shared_from_this(); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID, gen::GetValueEnv*) const override { return {}; }
  variant::RList GetValueMulti(const gen::PartIDList&, gen::GetValueEnv*) const override {
    throw std::out_of_range("sort column index out of range");
  }
  bool HasFunction(std::span<const std::string>, GetFieldEnv*) const override { return false; }
  PositionX HasPositionX(GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  FieldPtr Self(GetFieldEnv*) const override { return shared_from_this(); }
  FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  Simplified Simplify(const FixedValues*, GetFieldEnv*) const override { return {}; }
  std::string ToString(bool, int) const override { return "Faulty"; }
};

// Six participants:
//   pid   Name  Num  Time     Score
//   1     b     3    12.5     0.5
//   2     A     1    10       1.5
//   3     a     2    12.5     0.25
//   4     B     3    9.75     1.5
//   5     c     1    11       2
//   6     a     2    10       0.5
class QueryTest : public ::testing::Test {
 protected:
  QueryTest() : chain(6) {
    auto& c = *chain.columns;
    name = c.Set("Name", variant::StringList{"", "b", "A", "a", "B", "c", "a"});
    num = c.Set("Num", variant::IntList{0, 3, 1, 2, 3, 1, 2});
    time = c.Set("Time", variant::DecimalList{dec("0"), dec("12.5"), dec("10"), dec("12.5"),
                                              dec("9.75"), dec("11"), dec("10")});
    c.Set("Score", variant::Float64List{0, 0.5, 1.5, 0.25, 1.5, 2, 0.5});
    c.Add("Faulty", std::make_shared<Faulty>());
  }
  static decimal::Decimal dec(const char* s) { return decimal::Decimal::FromString(s).value; }

  Query query(const std::string& filter, const std::vector<std::string>& sort,
              std::vector<SortMode> modes = {}, const std::string& multiplier = "",
              int64_t limitFrom = 0, int64_t limitTo = 0, gen::GetValueEnv* env = nullptr) {
    std::vector<FieldPtr> sortFields;
    for (const std::string& s : sort) sortFields.push_back(chain.field(s));
    return chain.registry.GetQuery(
        chain.registry.GetFieldNil(filter, nullptr), std::move(sortFields), std::move(modes),
        chain.registry.GetFieldNil(multiplier, nullptr), limitFrom, limitTo, env);
  }

  testing::EventChain chain;
  std::shared_ptr<expressions::testing::ColumnField> name, num, time;
};

TEST_F(QueryTest, WithoutFilterSortAndMultiplierEveryParticipantInNumberOrder) {
  chain.partIDs->Remove(4);
  const Query q = query("", {});
  EXPECT_EQ(q.ResultArray(), (PartIDList{1, 2, 3, 5, 6}));
  EXPECT_EQ(q.ResultSize(), 5);
  EXPECT_EQ(q.ResultIndex(3), 5);
  EXPECT_THROW(q.ResultIndex(5), std::out_of_range);
  EXPECT_THROW(q.ResultIndex(-1), std::out_of_range);
  EXPECT_TRUE(q.MultiplierFieldArray().empty());
}

TEST_F(QueryTest, FilterKeepsTheParticipantsForWhichItIsTrue) {
  EXPECT_EQ(query("[Num] >= 2", {}).ResultArray(), (PartIDList{1, 3, 4, 6}));
  EXPECT_EQ(query("[Num] >= 2 AND [Name] = \"a\"", {}).ResultArray(), (PartIDList{3, 6}));
  EXPECT_EQ(query("[Num] >= 2", {"Time"}).ResultArray(), (PartIDList{4, 6, 1, 3}));
  EXPECT_TRUE(query("[Num] > 10", {}).ResultArray().empty());
}

TEST_F(QueryTest, SortModesTiesAndPadding) {
  struct Case {
    std::vector<std::string> sort;
    std::vector<SortMode> modes;
    PartIDList want;
  } cases[] = {
      // Without regard to case a and A tie, and ties keep participant order.
      {{"Name"}, {kSortAscending}, {2, 3, 6, 1, 4, 5}},
      {{"Name"}, {}, {2, 3, 6, 1, 4, 5}},
      // Descending: ties still in ascending participant number.
      {{"Name"}, {kSortDescending}, {5, 1, 4, 2, 3, 6}},
      // With regard to case: byte order, upper case first.
      {{"Name"}, {kSortAscendingCaseSensitive}, {2, 4, 3, 6, 1, 5}},
      {{"Name"}, {kSortDescendingCaseSensitive}, {5, 1, 3, 6, 4, 2}},
      // a and A tie, so the next column decides ...
      {{"Name", "Num"}, {kSortAscending, kSortDescending}, {3, 6, 2, 1, 4, 5}},
      // ... but not with regard to case.
      {{"Name", "Num"}, {kSortAscendingCaseSensitive, kSortDescending}, {2, 4, 3, 6, 1, 5}},
      // Missing modes are ascending without regard to case.
      {{"Num", "Name"}, {kSortDescending}, {1, 4, 3, 6, 2, 5}},
      {{"Num", "Name", "Time"}, {kSortDescending}, {4, 1, 6, 3, 2, 5}},
      // (b and B tie in the padded column, so the last one decides.)
      {{"Num", "Name", "0 - [Time]"}, {kSortDescending}, {1, 4, 3, 6, 2, 5}},
      // Decimals compare as numbers.
      {{"Time"}, {kSortAscending}, {4, 2, 6, 5, 1, 3}},
      {{"Time", "Name"}, {kSortDescending, kSortDescendingCaseSensitive}, {1, 3, 5, 6, 2, 4}},
      // A formula column; floats compare as values.
      {{"[Num] * 10 - [Time]"}, {kSortAscending}, {5, 2, 3, 6, 1, 4}},
      {{"Score", "Name"}, {kSortDescending}, {5, 2, 4, 6, 1, 3}},
      // Modes beyond the fields are ignored.
      {{"Num"}, {kSortAscending, kSortDescending, kSortDescending}, {2, 5, 3, 6, 1, 4}},
  };
  for (const Case& c : cases) {
    const Query q = query("", c.sort, c.modes);
    EXPECT_EQ(q.ResultArray(), c.want) << ::testing::PrintToString(c.sort);
    EXPECT_EQ(q.SortModes().size(), c.sort.size());
  }
}

TEST_F(QueryTest, EqualValuesComeOutInParticipantOrderEitherWay) {
  chain.columns->Set("Same", variant::StringList{"", "x", "X", "x", "x", "X", "x"});
  for (SortMode m : {kSortAscending, kSortDescending}) {
    EXPECT_EQ(query("", {"Same"}, {m}).ResultArray(), (PartIDList{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(query("", {"[Num] * 0"}, {m}).ResultArray(), (PartIDList{1, 2, 3, 4, 5, 6}));
  }
}

TEST_F(QueryTest, TextsSortByTheEventsCollator) {
  chain.columns->Set("Word",
                     variant::StringList{"", "Zander", "Öl", "Arm", "Ärger", "Ofen", "arm"});
  // German: umlauts beside their base letters; "Arm" and "arm" tie.
  EXPECT_EQ(query("", {"Word"}).ResultArray(), (PartIDList{4, 3, 6, 5, 2, 1}));
  EXPECT_EQ(query("", {"Word"}, {kSortDescending}).ResultArray(), (PartIDList{1, 2, 5, 3, 6, 4}));
  // The collator is read at every query: Swedish puts Ä and Ö after Z.
  chain.settings.language = "sv";
  EXPECT_EQ(query("", {"Word"}).ResultArray(), (PartIDList{3, 6, 5, 1, 4, 2}));
  // With regard to case no collator: bytes, so the umlauts come last.
  chain.settings.language = "de";
  EXPECT_EQ(query("", {"Word"}, {kSortAscendingCaseSensitive}).ResultArray(),
            (PartIDList{3, 5, 1, 6, 4, 2}));
}

TEST_F(QueryTest, TextsThatDifferOnlyInCaseTieAndTheOrderStaysTransitive) {
  // "Straße" and "straße" tie, and so do the three spellings of "strasse";
  // the collator sees no difference between the two groups, so their
  // folded bytes order them ("ss" before "ß"). Compared as given, "Straße"
  // would come before "strasse" and "straße" after it, although "Straße"
  // and "straße" tie: no consistent order at all.
  chain.columns->Set(
      "Street", variant::StringList{"", "Straße", "strasse", "straße", "STRASSE", "Strasse", "b"});
  // Within each group the next column decides: Num descending.
  EXPECT_EQ(query("", {"Street", "Num"}, {kSortAscending, kSortDescending}).ResultArray(),
            (PartIDList{6, 4, 2, 5, 1, 3}));
  EXPECT_EQ(query("", {"Street", "Num"}, {kSortDescending, kSortAscending}).ResultArray(),
            (PartIDList{3, 1, 2, 5, 4, 6}));
}

TEST_F(QueryTest, TextColumnsWithEmptyValuesSortAsEmptyTexts) {
  variant::VariantList v(7);
  v[1] = variant::RString("b");
  v[3] = variant::RString("");
  v[4] = variant::RString("A");
  v[6] = variant::RString("a");
  chain.columns->Set("Gaps", v);
  EXPECT_EQ(query("", {"Gaps"}).ResultArray(), (PartIDList{2, 3, 5, 4, 6, 1}));
  EXPECT_EQ(query("", {"Gaps"}, {kSortDescendingCaseSensitive}).ResultArray(),
            (PartIDList{1, 6, 4, 2, 3, 5}));
}

TEST_F(QueryTest, MultiplierRepeatsParticipants) {
  chain.partIDs->Remove(4);
  chain.partIDs->Remove(5);
  chain.partIDs->Remove(6);
  chain.columns->Set("Copies", variant::IntList{0, 2, 0, 3});
  Query q = query("", {}, {}, "Copies");
  EXPECT_EQ(q.ResultArray(), (PartIDList{1, 1, 3, 3, 3}));
  EXPECT_EQ(q.MultiplierFieldArray(), (std::vector<int64_t>{1, 2, 1, 2, 3}));
  // Texts count by their numeric value; negative counts drop the row.
  chain.columns->Set("Texts", variant::StringList{"", "1", "2", "-4"});
  q = query("", {}, {}, "Texts");
  EXPECT_EQ(q.ResultArray(), (PartIDList{1, 2, 2}));
  EXPECT_EQ(q.MultiplierFieldArray(), (std::vector<int64_t>{1, 1, 2}));
  // The limits cut the rows, not the repetition numbers.
  q = query("", {}, {}, "Copies", 2, 4);
  EXPECT_EQ(q.ResultArray(), (PartIDList{1, 3, 3}));
  EXPECT_EQ(q.MultiplierFieldArray(), (std::vector<int64_t>{1, 2, 1, 2, 3}));
  // Sorted first, then multiplied.
  q = query("", {"Num"}, {kSortDescending}, "Copies");
  EXPECT_EQ(q.ResultArray(), (PartIDList{1, 1, 3, 3, 3}));
  q = query("", {"Num"}, {kSortAscending}, "Copies");
  EXPECT_EQ(q.ResultArray(), (PartIDList{3, 3, 3, 1, 1}));
  EXPECT_EQ(q.MultiplierFieldArray(), (std::vector<int64_t>{1, 2, 3, 1, 2}));
}

TEST(Query, Limits) {
  testing::EventChain chain(10);
  struct Case {
    int64_t from, to;
    PartIDList want;
  } cases[] = {
      {3, 5, {3, 4, 5}},
      {11, 0, {}},
      {10, 0, {10}},
      {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {-2, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0, 3, {1, 2, 3}},
      {8, 20, {8, 9, 10}},
      {1, 1, {1}},
      {5, 3, {}},  // limitTo counts from the start
  };
  for (const Case& c : cases) {
    const Query q = chain.registry.GetQuery(nullptr, {}, {}, nullptr, c.from, c.to, nullptr);
    EXPECT_EQ(q.ResultArray(), c.want) << c.from << ".." << c.to;
    EXPECT_EQ(q.LimitFrom(), c.from);
    EXPECT_EQ(q.LimitTo(), c.to);
  }
}

TEST(Query, EmptyListsEverywhere) {
  testing::EventChain empty(0);
  auto sortCol = empty.columns->Set("Num", variant::IntList{0});
  const std::vector<FieldPtr> sort{empty.field("Num"), empty.field("Num")};
  Query q = empty.registry.GetQuery(empty.field("[Num] = 0"), sort, {kSortDescending},
                                    empty.field("2"), 1, 5, nullptr);
  EXPECT_TRUE(q.ResultArray().empty());
  EXPECT_TRUE(q.MultiplierFieldArray().empty());
  EXPECT_EQ(q.ResultSize(), 0);

  // A filter that keeps nothing, and one row: the sort fields are not asked.
  testing::EventChain some(3);
  auto num = some.columns->Set("Num", variant::IntList{0, 1, 2, 3});
  const std::vector<FieldPtr> bySort{some.field("Num"), some.field("Num")};
  num->ResetAsked();
  q = some.registry.GetQuery(some.field("[Num] > 5"), bySort, {}, some.field("2"), 0, 0, nullptr);
  EXPECT_TRUE(q.ResultArray().empty());
  EXPECT_TRUE(q.MultiplierFieldArray().empty());
  EXPECT_EQ(num->Calls(), 1);  // the filter only
  num->ResetAsked();
  q = some.registry.GetQuery(some.field("[Num] = 2"), bySort, {}, nullptr, 0, 0, nullptr);
  EXPECT_EQ(q.ResultArray(), (PartIDList{2}));
  EXPECT_EQ(num->Calls(), 1);

  // No participant passes the multiplier.
  q = some.registry.GetQuery(nullptr, {}, {}, some.field("0"), 0, 0, nullptr);
  EXPECT_TRUE(q.ResultArray().empty());
  EXPECT_TRUE(q.MultiplierFieldArray().empty());
}

TEST_F(QueryTest, AFailingSortFieldSortsAsEmptyValues) {
  log::testhook::Capture logs;
  const Query q = query("", {"Faulty", "Num"}, {kSortAscending, kSortDescending});
  EXPECT_EQ(q.ResultArray(), (PartIDList{1, 4, 3, 6, 2, 5}));
  EXPECT_EQ(logs.count("Panic recover in arrayeval.MultiEvalArraySimple"), 1u);
  EXPECT_EQ(logs.count("sort column index out of range"), 1u);
  // A single sort field is evaluated by the caller, whose failure it is.
  EXPECT_THROW(query("", {"Faulty"}), std::out_of_range);
}

TEST_F(QueryTest, TheQueryIsLoggedWithTheEventAndTheContext) {
  log::testhook::Capture logs;
  auto env = gen::NewGetValueEnv();
  const Query q = query("[Num] >= 2", {"Name"}, {}, "", 0, 0, env.get());
  const FieldPtr filter = q.Filter();
  ASSERT_TRUE(filter);
  const std::string line = "QUERY: ";
  ASSERT_EQ(logs.count(line), 1u);
  const std::string text = logs.text();
  const size_t at = text.find(line);
  const std::string rest = text.substr(at, text.find('\n', at) - at);
  EXPECT_NE(rest.find(" ms for filter " + filter->ToString(false, 0) + ", 4 records matched."),
            std::string::npos)
      << rest;
  EXPECT_EQ(logs.count("\"eventID\":\"event-under-test\""), 2u);  // the query and its sort
  EXPECT_EQ(logs.count("\"env\":\"" + env->ID() + "\""), 2u);
  EXPECT_EQ(logs.count("MultiEvalSimple for 4 records, 1 columns in "), 1u);
  // Without a filter the text is empty.
  query("", {});
  EXPECT_EQ(logs.count("ms for filter , 6 records matched."), 1u);
}

// A field that runs a query of its own for every evaluation, as the
// aggregate functions do: the number of participants whose Num is at most
// the row's.
class Nested final : public Field {
 public:
  explicit Nested(Fields* reg) : reg_(reg) {}
  void AddDependency(dependency::Dependency&) const override {}
  FieldPtr Copy() const override { return shared_from_this(); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    return GetValueMulti({pid}, env).Item(0);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    const variant::IntList mine = reg_->GetField("Num", nullptr)->GetValueMulti(pids, env).ToInt();
    variant::IntList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      const std::vector<FieldPtr> sort{reg_->GetField("Name", nullptr),
                                       reg_->GetField("Time", nullptr),
                                       reg_->GetField("Num", nullptr)};
      const Query q = reg_->GetQuery(reg_->GetField("[Num] <= " + std::to_string(mine[i]), nullptr),
                                     sort, {kSortDescending}, nullptr, 0, 0, env);
      out[i] = q.ResultSize();
    }
    return out;
  }
  bool HasFunction(std::span<const std::string>, GetFieldEnv*) const override { return false; }
  PositionX HasPositionX(GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  FieldPtr Self(GetFieldEnv*) const override { return shared_from_this(); }
  FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  Simplified Simplify(const FixedValues*, GetFieldEnv*) const override { return {}; }
  std::string ToString(bool, int) const override { return "Nested"; }

 private:
  Fields* reg_;
};

TEST_F(QueryTest, QueriesInsideSortColumnsFromManyCallersComplete) {
  // Every caller's sort columns run as tasks of the one pool, and each
  // Nested column runs further queries whose columns are tasks again, while
  // their callers wait. Waiting threads work on those tasks, so all finish.
  chain.columns->Add("Nested", std::make_shared<Nested>(&chain.registry));
  name->SetRecording(false);
  num->SetRecording(false);
  time->SetRecording(false);
  // Nested: 1 -> 6 (Num 3), 2 -> 2, 3 -> 4, 4 -> 6, 5 -> 2, 6 -> 4.
  const PartIDList want{2, 5, 6, 3, 4, 1};
  std::atomic<int> matches{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 16; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto env = gen::NewGetValueEnv();
        const std::vector<FieldPtr> sort{chain.field("Nested"), chain.field("Name"),
                                         chain.field("Nested"), chain.field("Time")};
        const Query q = chain.registry.GetQuery(nullptr, sort, {}, nullptr, 0, 0, env.get());
        if (q.ResultArray() == want) ++matches;
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(matches.load(), 16 * 5);
}

// ---- The keys of text columns -------------------------------------------------

TEST(SortKeys, FoldedFormsAreEqualExactlyWhenTheTextsAreEqualWithoutCase) {
  const std::vector<std::string> texts{"",
                                       "a",
                                       "A",
                                       "b",
                                       "straße",
                                       "STRASSE",
                                       "Straße",
                                       "strasse",
                                       "K",
                                       "k",
                                       "\u212A",
                                       "ǅ",
                                       "Ǆ",
                                       "ǆ",
                                       "Σ",
                                       "σ",
                                       "ς",
                                       "\xC3",
                                       "\xC3\xA9",
                                       "É",
                                       "\xC3(",
                                       "\xC4(",
                                       "\xEF\xBF\xBD",
                                       "Ärger",
                                       "äRGER"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      EXPECT_EQ(FoldCase(a) == FoldCase(b), helpers::EqualFold(a, b))
          << ::testing::PrintToString(a) << " " << ::testing::PrintToString(b);
    }
  }
}

TEST(SortKeys, RanksAreDenseAndOrderTexts) {
  const variant::Collator german("de");
  const std::vector<std::string_view> texts{"b", "Ärger", "a", "Arm", "A", "arm", "b", "Zebra"};
  EXPECT_EQ(RankTexts(texts, false, &german), (std::vector<int64_t>{3, 1, 0, 2, 0, 2, 3, 4}));
  // Without a collator: the folded bytes ("ärger" after "zebra").
  EXPECT_EQ(RankTexts(texts, false, nullptr), (std::vector<int64_t>{2, 4, 0, 1, 0, 1, 2, 3}));
  // With regard to case: the bytes as given.
  EXPECT_EQ(RankTexts(texts, true, &german), (std::vector<int64_t>{5, 6, 3, 1, 0, 4, 5, 2}));
  EXPECT_TRUE(RankTexts({}, false, &german).empty());
}

}  // namespace
}  // namespace omnix::fields
