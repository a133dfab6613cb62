#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "lib/log/log.h"
#include "lib/log/testing.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::gen {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

TEST(GetValueEnvTest, NewContext) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto env = NewGetValueEnv();
    EXPECT_THAT(env->ID(), MatchesRegex("[1-9][0-9][0-9]"));
    seen.insert(env->ID());
    EXPECT_EQ(env->Depth(), 0);
    EXPECT_EQ(env->GoRoutinesTreeDepthGet(), 0);
    EXPECT_THAT(env->ContextChainGet(), IsEmpty());
    ASSERT_NE(env->UDFLoopDetected, nullptr);
    EXPECT_FALSE(*env->UDFLoopDetected);
    EXPECT_EQ(env->AutoRankID, 0);
    EXPECT_EQ(env->UDFParams, nullptr);
    EXPECT_EQ(env->PositionXList, nullptr);
  }
  EXPECT_GT(seen.size(), 1u);  // chosen at random
}

TEST(GetValueEnvTest, CopySharesReferencesAndCopiesTheRest) {
  const auto parent = NewGetValueEnv();
  parent->AutoRankID = 12;
  parent->Selector = "Contest=1";
  // The context only refers to the invoice: an owner of any type stands in.
  const auto invoiceOwner = std::make_shared<int>(5);
  parent->Invoice = std::shared_ptr<const invoice::WithDetails>(invoiceOwner, nullptr);
  parent->UDFParams =
      std::make_shared<UDFParamMap>(UDFParamMap{{"X", {UDFParamValue{3, variant::RInt(42)}}}});
  parent->UDFRecursionCount = 2;
  parent->PositionXList = std::make_shared<PositionMap>(PositionMap{{1, 4}});
  parent->CurrentRawDataEntry = std::make_shared<model::RawData>();
  parent->DepthInc();
  parent->GoRoutinesTreeDepthInc();
  parent->ContextChainAdd(100);

  const auto c = parent->Copy();
  EXPECT_EQ(c->AutoRankID, 12);
  EXPECT_EQ(c->Selector, "Contest=1");
  EXPECT_EQ(invoiceOwner.use_count(), 3);  // the test, the parent and the copy
  EXPECT_EQ(c->UDFParams, parent->UDFParams);
  EXPECT_EQ(c->UDFRecursionCount, 2);
  EXPECT_EQ(c->UDFLoopDetected, parent->UDFLoopDetected);
  EXPECT_EQ(c->PositionXList, parent->PositionXList);
  EXPECT_EQ(c->CurrentRawDataEntry, parent->CurrentRawDataEntry);
  EXPECT_EQ(c->Depth(), 1);
  EXPECT_EQ(c->GoRoutinesTreeDepthGet(), 1);
  EXPECT_THAT(c->ContextChainGet(), ElementsAre(100));

  // The chain is the copy's own.
  EXPECT_TRUE(c->ContextChainAdd(200));
  EXPECT_THAT(parent->ContextChainGet(), ElementsAre(100));
  c->ContextChainRemove(100);
  EXPECT_THAT(parent->ContextChainGet(), ElementsAre(100));
  // Numbers are the copy's own as well.
  c->GoRoutinesTreeDepthInc();
  c->DepthInc();
  EXPECT_EQ(parent->GoRoutinesTreeDepthGet(), 1);
  EXPECT_EQ(parent->Depth(), 1);
}

TEST(GetValueEnvTest, CopyIDsCountTheParentsCopies) {
  const auto parent = NewGetValueEnv();
  const std::string p = parent->ID();
  const auto c1 = parent->Copy();
  const auto c2 = parent->Copy();
  const auto c21 = c2->Copy();
  const auto c3 = parent->Copy();
  EXPECT_EQ(c1->ID(), p + "/1");
  EXPECT_EQ(c2->ID(), p + "/2");
  EXPECT_EQ(c21->ID(), p + "/2/1");
  EXPECT_EQ(c3->ID(), p + "/3");
}

TEST(GetValueEnvTest, ConcurrentCopiesGetDistinctIDs) {
  constexpr int kThreads = 8;
  constexpr int kEach = 50;
  const auto parent = NewGetValueEnv();
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ids[t].push_back(parent->Copy()->ID());
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  ASSERT_THAT(all, SizeIs(kThreads * kEach));
  for (int n = 1; n <= kThreads * kEach; ++n) {
    EXPECT_EQ(all.count(parent->ID() + "/" + std::to_string(n)), 1u) << n;
  }
}

TEST(GetValueEnvTest, LoopFlagIsSharedByAllCopies) {
  const auto parent = NewGetValueEnv();
  const auto a = parent->Copy();
  const auto b = parent->Copy();
  const auto aa = a->Copy();
  std::thread([&aa] { aa->UDFLoopDetected->store(true); }).join();
  EXPECT_TRUE(*parent->UDFLoopDetected);
  EXPECT_TRUE(*b->UDFLoopDetected);
  EXPECT_TRUE(*a->UDFLoopDetected);
  EXPECT_FALSE(*NewGetValueEnv()->UDFLoopDetected);
}

TEST(GetValueEnvTest, ContextChain) {
  const auto env = NewGetValueEnv();
  EXPECT_TRUE(env->ContextChainAdd(1));
  EXPECT_TRUE(env->ContextChainAdd(2));
  EXPECT_FALSE(env->ContextChainAdd(1));
  EXPECT_THAT(env->ContextChainGet(), ElementsAre(1, 2));
  EXPECT_TRUE(env->ContextChainHas(2));
  EXPECT_FALSE(env->ContextChainHas(3));

  // The chain itself is handed out: a caller can put an ID in twice.
  env->ContextChainGet().push_back(1);
  env->ContextChainGet().push_back(3);
  env->ContextChainRemove(1);  // only the later one
  EXPECT_THAT(env->ContextChainGet(), ElementsAre(1, 2, 3));
  env->ContextChainRemove(7);
  EXPECT_THAT(env->ContextChainGet(), ElementsAre(1, 2, 3));
  env->ContextChainRemove(2);
  EXPECT_THAT(env->ContextChainGet(), ElementsAre(1, 3));
}

TEST(GetValueEnvTest, MissingContext) {
  GetValueEnv* none = nullptr;
  const auto made = Copy(none);
  ASSERT_NE(made, nullptr);
  EXPECT_THAT(made->ID(), MatchesRegex("[1-9][0-9][0-9]"));
  EXPECT_EQ(Depth(none), 0);
  EXPECT_EQ(GoRoutinesTreeDepthGet(none), 0);
  EXPECT_EQ(ID(none), "");
  DepthInc(none);
  DepthDec(none);
  GoRoutinesTreeDepthInc(none);
  GoRoutinesTreeDepthDec(none);
  EXPECT_EQ(Depth(none), 0);

  // The same functions on a context do what its members do.
  const auto env = NewGetValueEnv();
  DepthInc(env.get());
  DepthInc(env.get());
  DepthDec(env.get());
  GoRoutinesTreeDepthInc(env.get());
  EXPECT_EQ(Depth(env.get()), 1);
  EXPECT_EQ(GoRoutinesTreeDepthGet(env.get()), 1);
  EXPECT_EQ(ID(env.get()), env->ID());
  EXPECT_EQ(Copy(env.get())->ID(), env->ID() + "/1");
  GoRoutinesTreeDepthDec(env.get());
  EXPECT_EQ(env->GoRoutinesTreeDepthGet(), 0);
}

class LogTest : public ::testing::Test {
 protected:
  std::vector<std::string> Records() const { return cap_.Writes(); }

  log::testhook::Capture cap_{log::DebugLevel};  // the records written
};

TEST_F(LogTest, ContextTagsAndIndentsLogLines) {
  const auto env = NewGetValueEnv();
  const std::string envField = R"("env":")" + env->ID() + R"(")";
  struct Case {
    int depth;
    std::string msg;
  };
  const Case cases[] = {{0, R"("msg":"M")"}, {1, R"("msg":"|_M")"}, {2, R"("msg":"|_|_M")"}};
  for (const Case& c : cases) {
    while (env->Depth() < c.depth) env->DepthInc();
    log::Msg("M", *env);
  }
  const GetValueEnv* none = nullptr;
  log::Msg("M", EnvAugmenter{none});
  log::Info().Msg("M", EnvAugmenter{env.get()});

  const auto recs = Records();
  ASSERT_THAT(recs, SizeIs(5));
  for (int i = 0; i < 3; ++i) {
    EXPECT_THAT(recs[i], AllOf(HasSubstr(envField), HasSubstr(cases[i].msg))) << i;
  }
  EXPECT_THAT(recs[3], AllOf(Not(HasSubstr(R"("env")")), HasSubstr(R"("msg":"M")")));
  EXPECT_THAT(recs[4], AllOf(HasSubstr(envField), HasSubstr(R"("msg":"|_|_M")")));
}

TEST_F(LogTest, LogAugmentorTagsTheEventID) {
  const auto aug = NewLogAugmentor();
  const auto env = NewGetValueEnv();
  env->DepthInc();
  log::Msg("first", *aug);
  aug->SetEventID("2f1c");
  log::Msg("second", *env, *aug);
  const auto recs = Records();
  ASSERT_THAT(recs, SizeIs(2));
  EXPECT_THAT(recs[0], HasSubstr(R"("eventID":"")"));
  EXPECT_THAT(recs[1],
              AllOf(HasSubstr(R"("eventID":"2f1c")"), HasSubstr(R"("env":")" + env->ID() + R"(")"),
                    HasSubstr(R"("msg":"|_second")")));
}

TEST_F(LogTest, EventIDChangesWhileOthersLog) {
  const auto aug = NewLogAugmentor();
  aug->SetEventID("a");
  std::thread setter([&aug] {
    for (int i = 0; i < 200; ++i)
      aug->SetEventID(i % 2 == 0 ? "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" : "a");
  });
  for (int i = 0; i < 200; ++i) log::Msg("M", *aug);
  setter.join();
  for (const std::string& rec : Records()) {
    EXPECT_THAT(rec,
                ::testing::AnyOf(HasSubstr(R"("eventID":"a")"),
                                 HasSubstr(R"("eventID":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")")));
  }
}

}  // namespace
}  // namespace omnix::gen
