// Column-wise evaluation: columns as tasks with their own contexts, position
// columns, the repetition placeholder of multiplied lists, failing columns
// and the log line. Every column comes through the registry's handler chain.
#include "omnixserver/pkg/events/engine/fields/arrayeval.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "model/variant/list_testing.h"
#include "omnixserver/pkg/events/engine/fields/column_tasks.h"
#include "omnixserver/pkg/events/engine/fields/query_testing.h"

namespace omnix::fields {
namespace {

using gen::PartIDList;
using variant::testing::Describe;

// A field that notes, per call, the thread and the context, and gives the
// participant numbers.
class Probe final : public Field {
 public:
  struct Call {
    std::thread::id thread;       // the calling thread
    const gen::GetValueEnv* env;  // the context handed in
    std::string envID;            // its ID
  };
  void AddDependency(dependency::Dependency&) const override {}
  FieldPtr Copy() const override { return shared_from_this(); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    return GetValueMulti({pid}, env).Item(0);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back({std::this_thread::get_id(), env, gen::ID(env)});
    }
    variant::IntList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) out[i] = pids[i];
    return out;
  }
  bool HasFunction(std::span<const std::string>, GetFieldEnv*) const override { return false; }
  PositionX HasPositionX(GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  FieldPtr Self(GetFieldEnv*) const override { return shared_from_this(); }
  FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  Simplified Simplify(const FixedValues*, GetFieldEnv*) const override { return {}; }
  std::string ToString(bool, int) const override { return "Probe"; }

  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<Call> calls_;  // one entry per GetValueMulti
};

// A field whose evaluation fails.
class Faulty final : public Field {
 public:
  void AddDependency(dependency::Dependency&) const override {}
  FieldPtr Copy() const override { return shared_from_this(); }
  gen::PartIDList Filter(const gen::PartIDList&, gen::GetValueEnv*) const override { return {}; }
  variant::Variant GetValue(gen::PartID, gen::GetValueEnv*) const override { return {}; }
  variant::RList GetValueMulti(const gen::PartIDList&, gen::GetValueEnv*) const override {
    throw std::out_of_range("column index out of range");
  }
  bool HasFunction(std::span<const std::string>, GetFieldEnv*) const override { return false; }
  PositionX HasPositionX(GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  FieldPtr Self(GetFieldEnv*) const override { return shared_from_this(); }
  FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  Simplified Simplify(const FixedValues*, GetFieldEnv*) const override { return {}; }
  std::string ToString(bool, int) const override { return "Faulty"; }
};

// Participants 1 .. 6 with Num 3, 1, 2, 3, 1, 2 and Name b, A, a, B, c, a;
// T1, T2, T3: 10 * pid + the column's number.
class ArrayEvalTest : public ::testing::Test {
 protected:
  ArrayEvalTest() : chain(6) {
    auto& c = *chain.columns;
    c.Set("Num", variant::IntList{0, 3, 1, 2, 3, 1, 2});
    c.Set("Name", variant::StringList{"", "b", "A", "a", "B", "c", "a"});
    for (int n = 0; n <= 3; ++n) {
      variant::IntList t(7);
      for (int p = 0; p <= 6; ++p) t[static_cast<size_t>(p)] = 10 * p + n;
      tn.push_back(c.Set("T" + std::to_string(n), t));
    }
    probe = std::make_shared<Probe>();
    c.Add("Probe", probe);
    c.Add("Faulty", std::make_shared<Faulty>());
    c.SetBroken("Broken");
  }

  std::vector<std::string> eval(const PartIDList& pids, const std::vector<std::string>& columns,
                                const std::vector<int64_t>& ns = {},
                                gen::GetValueEnv* env = nullptr) {
    std::vector<std::string> out;
    for (const variant::RList& l : chain.registry.MultiEvalArray(pids, columns, ns, env)) {
      out.push_back(Describe(l));
    }
    return out;
  }

  testing::EventChain chain;
  std::vector<std::shared_ptr<expressions::testing::ColumnField>> tn;  // T0 .. T3
  std::shared_ptr<Probe> probe;
};

using Columns = std::vector<std::string>;

TEST_F(ArrayEvalTest, ColumnsRunAsTasksEachWithItsOwnContextCopy) {
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(eval({3, 1, 2}, {"Num", "Name", "[Num] * 2", "Probe"}, {}, env.get()),
            (Columns{"IntList[int:2 int:3 int:1]", "StringList[text:a text:b text:A]",
                     "IntList[int:4 int:6 int:2]", "IntList[int:3 int:1 int:2]"}));
  const std::vector<Probe::Call> calls = probe->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].env, env.get());
  EXPECT_EQ(calls[0].envID.rfind(env->ID() + "/", 0), 0u) << calls[0].envID;
  EXPECT_EQ(env->PositionXList, nullptr);  // no position column: untouched
  // No columns, and no rows.
  EXPECT_TRUE(eval({1, 2}, {}).empty());
  EXPECT_EQ(eval({}, {"Num", "POSITION", "T{n}"}, {}),
            (Columns{"IntList[]", "IntList[]", "IntList[]"}));
}

TEST_F(ArrayEvalTest, ManyColumnsShareThePoolInsteadOfAThreadEach) {
#ifdef OMNIX_TASKS_ON_THREADS
  GTEST_SKIP() << "columns run on threads of their own under ThreadSanitizer";
#endif
  const std::vector<std::string> columns(64, "Probe");
  auto env = gen::NewGetValueEnv();
  chain.registry.MultiEvalArray({1, 2, 3}, columns, {}, env.get());
  const std::vector<Probe::Call> calls = probe->Calls();
  ASSERT_EQ(calls.size(), 64u);
  std::set<std::thread::id> threads;
  std::set<const gen::GetValueEnv*> envs;
  for (const Probe::Call& c : calls) {
    threads.insert(c.thread);
    envs.insert(c.env);
  }
  EXPECT_LE(threads.size(), std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(envs.size(), 64u);  // every column its own context
}

TEST_F(ArrayEvalTest, PositionsNumberTheRowsWithinGroupsOfTheLeadingColumns) {
  const PartIDList byNum{2, 5, 3, 6, 1, 4};  // Num 1, 1, 2, 2, 3, 3
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(eval(byNum, {"Num", "POSITION", "Position1", "Name"}, {}, env.get()),
            (Columns{"IntList[int:1 int:1 int:2 int:2 int:3 int:3]",
                     "IntList[int:1 int:2 int:3 int:4 int:5 int:6]",
                     "IntList[int:1 int:2 int:1 int:2 int:1 int:2]",
                     "StringList[text:A text:c text:a text:a text:b text:B]"}));
  // The map of the last position column stays in the context.
  ASSERT_NE(env->PositionXList, nullptr);
  EXPECT_EQ(*env->PositionXList,
            (gen::PositionMap{{2, 1}, {5, 2}, {3, 1}, {6, 2}, {1, 1}, {4, 2}}));
  // Without a context the positions are the same.
  EXPECT_EQ(eval(byNum, {"Num", "Position1"})[1], "IntList[int:1 int:2 int:1 int:2 int:1 int:2]");
  // A position column groups by an earlier one: Position1 at column 0 has no
  // column before it computed, so it counts every row as 1; Position2 then
  // restarts wherever Num changes.
  EXPECT_EQ(eval(byNum, {"Position1", "Num", "Position2"}),
            (Columns{"IntList[int:1 int:1 int:1 int:1 int:1 int:1]",
                     "IntList[int:1 int:1 int:2 int:2 int:3 int:3]",
                     "IntList[int:1 int:2 int:1 int:2 int:1 int:2]"}));
  // A participant on consecutive rows counts on from its first row.
  EXPECT_EQ(eval({1, 1, 2}, {"POSITION"})[0], "IntList[int:1 int:2 int:3]");
  // More leading columns than there are: no positions.
  EXPECT_EQ(eval({1, 2}, {"Num", "Position5"})[1], "IntList[int:0 int:0]");
}

TEST(PositionMap, RestartsOnChangesOfKindOrCase) {
  const std::vector<variant::RList> columns{variant::VariantList{
      variant::RInt(1), variant::RDecimal(decimal::Decimal::FromInt(1)), variant::RString("a"),
      variant::RString("A"), variant::RString("A"), variant::Variant()}};
  EXPECT_EQ(PositionMapFor(columns, 1, {1, 2, 3, 4, 5, 6}),
            (gen::PositionMap{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 1}}));
  EXPECT_EQ(PositionMapFor(columns, 0, {4, 4, 2}), (gen::PositionMap{{4, 1}, {2, 3}}));
  EXPECT_TRUE(PositionMapFor(columns, 2, {1, 2}).empty());
  // An absent column restarts every row.
  const std::vector<variant::RList> absent(1);
  EXPECT_EQ(PositionMapFor(absent, 1, {1, 2}), (gen::PositionMap{{1, 1}, {2, 1}}));
}

TEST_F(ArrayEvalTest, PlaceholderWithOneNumberPerRow) {
  for (auto& t : tn) t->ResetAsked();
  // Participants 1 twice and 3 three times, as a multiplier makes them.
  EXPECT_EQ(eval({1, 1, 3, 3, 3}, {"{n}", "T{n}", "Num", "[T{n}] + 100"}, {1, 2, 1, 2, 3}),
            (Columns{"IntList[int:1 int:2 int:1 int:2 int:3]",
                     "VariantList[int:11 int:12 int:31 int:32 int:33]",
                     "IntList[int:3 int:3 int:2 int:2 int:2]",
                     "VariantList[int:111 int:112 int:131 int:132 int:133]"}));
  // Each variant once for its rows' participants (T{n} and the formula).
  EXPECT_EQ(tn[1]->Calls(), 2);
  EXPECT_EQ(tn[1]->Asked(), (PartIDList{1, 3, 1, 3}));
  EXPECT_EQ(tn[3]->Asked(), (PartIDList{3, 3}));
  EXPECT_EQ(tn[0]->Calls(), 0);
  // Number 0 is a group like any other; rows beyond the numbers stay empty.
  EXPECT_EQ(eval({4, 5, 6}, {"T{n}", "{n}"}, {0, 2}),
            (Columns{"VariantList[int:40 int:52 empty]", "VariantList[int:0 int:2 empty]"}));
}

TEST_F(ArrayEvalTest, PlaceholderWithOneNumberForBlocksOfRows) {
  for (auto& t : tn) t->ResetAsked();
  // Every participant occupies 3 rows; the last row is no whole block.
  EXPECT_EQ(eval({1, 1, 1, 2, 2, 2, 3}, {"T{n}", "{n}"}, {3}),
            (Columns{"VariantList[int:11 int:12 int:13 int:21 int:22 int:23 empty]",
                     "VariantList[int:1 int:2 int:3 int:1 int:2 int:3 empty]"}));
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(tn[n]->Calls(), 1) << n;
    EXPECT_EQ(tn[n]->Asked(), (PartIDList{1, 2})) << n;
  }
  // One row: the number is that row's.
  EXPECT_EQ(eval({4}, {"T{n}", "{n}"}, {2}), (Columns{"VariantList[int:42]", "IntList[int:2]"}));
  // A block larger than the list: every row empty, nothing evaluated.
  for (auto& t : tn) t->ResetAsked();
  EXPECT_EQ(eval({1, 2}, {"T{n}"}, {1000000000}), (Columns{"VariantList[empty empty]"}));
  for (auto& t : tn) EXPECT_EQ(t->Calls(), 0);
}

TEST_F(ArrayEvalTest, AFailingColumnLeavesEmptyValuesInThatColumnOnly) {
  log::testhook::Capture logs;
  const std::vector<std::string> got = eval({1, 2}, {"Num", "Faulty", "Broken", "T{n}", "Name"});
  EXPECT_EQ(got,
            (Columns{"IntList[int:3 int:1]", "VariantList[empty empty]", "VariantList[empty empty]",
                     "IntList[int:0 int:0]", "StringList[text:b text:A]"}));
  EXPECT_EQ(logs.count("Panic recover in arrayeval.MultiEvalArray:"), 2u);
  EXPECT_EQ(logs.count("column index out of range"), 1u);
  EXPECT_EQ(logs.count("broken field kind"), 1u);
  // Repetition numbers that cannot be: a block of 0, a negative number, more
  // numbers than rows. The column without placeholder is unaffected.
  struct Case {
    std::vector<int64_t> ns;
    const char* why;
  } cases[] = {{{0}, "block size 0"},
               {{1, -1}, "repetition number -1"},
               {{1, 2, 3}, "3 repetition numbers for 2 rows"}};
  for (const Case& c : cases) {
    EXPECT_EQ(
        eval({1, 2}, {"T{n}", "{n}", "Num"}, c.ns),
        (Columns{"VariantList[empty empty]", "VariantList[empty empty]", "IntList[int:3 int:1]"}))
        << c.why;
    EXPECT_EQ(logs.count(c.why), 2u) << c.why;
  }
}

TEST_F(ArrayEvalTest, SimpleEvaluation) {
  auto env = gen::NewGetValueEnv();
  const FieldPtr num = chain.field("Num");
  const FieldPtr p = chain.field("Probe");
  // One field: on this thread with the caller's context.
  std::vector<variant::RList> got =
      chain.registry.MultiEvalArraySimple({2, 1}, std::vector<FieldPtr>{p}, env.get());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Describe(got[0]), "IntList[int:2 int:1]");
  ASSERT_EQ(probe->Calls().size(), 1u);
  EXPECT_EQ(probe->Calls()[0].env, env.get());
  EXPECT_EQ(probe->Calls()[0].thread, std::this_thread::get_id());
  // Several: each its own copy; a position field gets no positions; a
  // missing field gives empty values.
  got = chain.registry.MultiEvalArraySimple(
      {2, 1}, std::vector<FieldPtr>{num, p, chain.field("POSITION"), nullptr}, env.get());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(Describe(got[0]), "IntList[int:1 int:3]");
  EXPECT_EQ(Describe(got[2]), "IntList[int:0 int:0]");
  EXPECT_EQ(Describe(got[3]), "VariantList[empty empty]");
  ASSERT_EQ(probe->Calls().size(), 2u);
  EXPECT_NE(probe->Calls()[1].env, env.get());
  EXPECT_TRUE(chain.registry.MultiEvalArraySimple({1}, {}, env.get()).empty());
  // A failing field among several is logged and empty; alone it is the caller's.
  log::testhook::Capture logs;
  got = chain.registry.MultiEvalArraySimple(
      {2, 1}, std::vector<FieldPtr>{chain.field("Faulty"), num}, env.get());
  EXPECT_EQ(Describe(got[0]), "VariantList[empty empty]");
  EXPECT_EQ(Describe(got[1]), "IntList[int:1 int:3]");
  EXPECT_EQ(logs.count("Panic recover in arrayeval.MultiEvalArraySimple:"), 1u);
  EXPECT_THROW(chain.registry.MultiEvalArraySimple(
                   {2, 1}, std::vector<FieldPtr>{chain.field("Faulty")}, env.get()),
               std::out_of_range);
}

TEST_F(ArrayEvalTest, TheEvaluationIsLoggedWithTheEventAndTheContext) {
  log::testhook::Capture logs;
  auto env = gen::NewGetValueEnv();
  eval({1, 2, 3}, {"Num", "Name"}, {}, env.get());
  EXPECT_EQ(logs.count("MultiEval for 3 records, 2 columns in "), 1u);
  EXPECT_EQ(logs.count("\"eventID\":\"event-under-test\""), 1u);
  EXPECT_EQ(logs.count("\"env\":\"" + env->ID() + "\""), 1u);
  chain.registry.MultiEvalArraySimple({1, 2}, std::vector<FieldPtr>{chain.field("Num")}, nullptr);
  EXPECT_EQ(logs.count("MultiEvalSimple for 2 records, 1 columns in "), 1u);
}

}  // namespace
}  // namespace omnix::fields
