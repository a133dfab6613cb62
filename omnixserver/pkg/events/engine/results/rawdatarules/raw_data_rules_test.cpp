#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/rawdata/testing.h"

namespace omnix::engine {
namespace {

using decimal::Decimal;

Decimal Sec(int64_t s) { return Decimal::FromInt(s); }

// A rule from its fields in record order (offsets in seconds).
struct R {
  int64_t ResultID = 0, ContestID = 0, Mode = 0, N = 0, Min = -1, MinOffset = 0, Max = -1,
          MaxOffset = 0, Ref = -1, RefOffset = 0, ID = 0;
  operator model::RawDataRule() const {  // NOLINT(google-explicit-constructor)
    model::RawDataRule r;
    r.ID = ID;
    r.ResultID = ResultID;
    r.ContestID = ContestID;
    r.Mode = Mode;
    r.N = N;
    r.Min = Min;
    r.MinOffset = Sec(MinOffset);
    r.Max = Max;
    r.MaxOffset = Sec(MaxOffset);
    r.Ref = Ref;
    r.RefOffset = Sec(RefOffset);
    return r;
  }
};

std::string Text(const variant::VariantList& l) {
  std::string s;
  for (size_t i = 0; i < l.size(); ++i) {
    s += (i ? "," : "") + (l[i].IsEmpty() ? std::string("-") : l[i].toDecimal().ToString());
  }
  return s;
}

class RawDataRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pids = fe.AddParticipants(3);
    // Participants 1 and 2 in contest 2, participant 3 in contest 1.
    fe.SetIntColumn("Contest", [&](gen::PartID p) { return p == pids[2] ? 1 : 2; });
    rules = NewRawDataRules(&fe.registry, &fe.ev.deps, *fe.ev.db);
    store = rawdatastore::NewRawDataStore(nullptr, "Finish");
    for (gen::PartID p : pids) {
      for (int64_t s : {90, 100, 200, 300}) store->AddInitial(p, {.Time = Sec(s)});
    }
  }

  int64_t add(const R& r) {
    auto [ids, err] = rules->InsertChange({static_cast<model::RawDataRule>(r)});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids.empty() ? 0 : ids[0];
  }

  std::string eval(int64_t resultID, Decimal t0 = Decimal(), Decimal ftl = Decimal(),
                   bool s = false, bool p = false) {
    std::vector<Decimal> t0s(pids.size(), t0), ftls(pids.size(), ftl),
        minLaps(pids.size(), Decimal());
    RuleInputs in{.t0 = t0s,
                  .ftls = ftls,
                  .ftlMode = 0,
                  .minLapTimes = minLaps,
                  .subtractT0 = s,
                  .ignorePreStart = p};
    return Text(rules->GetValueMulti(pids, resultID, *store, in, nullptr));
  }

  rawdata::testing::FieldsEvent fe;
  gen::PartIDList pids;
  std::shared_ptr<RawDataRules> rules;
  std::shared_ptr<rawdatastore::RawDataStore> store;
};

TEST_F(RawDataRulesTest, AllContestsRuleWithLowerIDWinsOverContestRule) {
  add(R{.ResultID = 1, .ContestID = 0, .Mode = 0, .Min = -1, .Max = -1});
  add(R{.ResultID = 1, .ContestID = 2, .Mode = 1, .Min = -1, .Max = -1});
  EXPECT_EQ(eval(1), "90,90,90");
  // A contest rule with a lower ID wins for its contest.
  add(R{.ResultID = 2, .ContestID = 2, .Mode = 1, .Min = -1, .Max = -1});
  add(R{.ResultID = 2, .ContestID = 0, .Mode = 0, .Min = -1, .Max = -1});
  EXPECT_EQ(eval(2), "300,300,90");
}

TEST_F(RawDataRulesTest, ParticipantWithoutMatchingRuleIsEmpty) {
  add(R{.ResultID = 3, .ContestID = 2, .Mode = 1, .Min = -1, .Max = -1});
  EXPECT_EQ(eval(3), "300,300,-");
  EXPECT_EQ(eval(99), "-,-,-");
}

TEST_F(RawDataRulesTest, WindowBounds) {
  // T3 set for nobody; T4 = 150 for everybody; FinishTimeLimit 0 or 200.
  fe.columns->Set("T3", variant::VariantList(10));
  fe.SetColumn("T4", [](gen::PartID) { return variant::RDecimal(Sec(150)); });
  fe.SetColumn("FinishTimeLimit", [](gen::PartID) { return variant::RDecimal(Decimal()); });
  struct Case {
    R rule;
    std::string want;
  };
  const std::vector<Case> cases = {
      {R{.Mode = 0, .Min = 3, .Max = -1}, "-,-,-"},                           // no lower value
      {R{.Mode = 1, .Min = -1, .Max = 3}, "300,300,300"},                     // no upper bound
      {R{.Mode = 0, .Min = 4, .Max = -1}, "200,200,200"},                     // after T4
      {R{.Mode = 1, .Min = -1, .Max = 4, .MaxOffset = 50}, "100,100,100"},    // below 200
      {R{.Mode = 0, .Min = -3, .Max = -1}, "-,-,-"},                          // limit 0: nothing
      {R{.Mode = 1, .Min = -1, .Max = -3}, "300,300,300"},                    // limit 0: no bound
      {R{.Mode = 0, .Min = -2, .MinOffset = 100, .Max = -1}, "200,200,200"},  // excl.
      {R{.Mode = 1, .Min = -1, .Max = -2, .MaxOffset = 200}, "100,100,100"},  // excl.
      {R{.Mode = 8, .Min = -1, .Max = -1}, "-,-,-"},
      {R{.Mode = 6, .Min = -1, .Max = -1, .Ref = -2, .RefOffset = 190}, "200,200,200"},
      {R{.Mode = 6, .Min = -1, .Max = -1, .Ref = -1}, "-,-,-"},
      {R{.Mode = 2, .N = 3, .Min = -1, .Max = -1}, "200,200,200"},
  };
  int64_t result = 10;
  for (const Case& c : cases) {
    R r = c.rule;
    r.ResultID = ++result;
    add(r);
    EXPECT_EQ(eval(result), c.want) << "mode " << r.Mode << " min " << r.Min << " max " << r.Max;
  }
}

TEST_F(RawDataRulesTest, FinishTimeLimitAsUpperBoundIncludesItsOwnTime) {
  fe.SetColumn("FinishTimeLimit", [](gen::PartID) { return variant::RDecimal(Sec(150)); });
  add(R{.ResultID = 5, .Mode = 1, .Min = -1, .Max = -3, .MaxOffset = 50});
  EXPECT_EQ(eval(5), "200,200,200");
  add(R{.ResultID = 6, .Mode = 0, .Min = -3, .MinOffset = 50, .Max = -1});
  EXPECT_EQ(eval(6), "300,300,300");
}

TEST_F(RawDataRulesTest, LapsSubtractT0OnlyForTheFirstAndPreStartIsIgnoredWithoutLowerBound) {
  add(R{.ResultID = 7, .Mode = 3, .N = 2, .Min = -1, .Max = -1});
  add(R{.ResultID = 8, .Mode = 3, .N = 1, .Min = -1, .Max = -1});
  EXPECT_EQ(eval(7, Sec(50), Decimal(), true), "10,10,10");
  EXPECT_EQ(eval(8, Sec(50), Decimal(), true), "40,40,40");
  add(R{.ResultID = 9, .Mode = 0, .Min = -1, .Max = -1});
  EXPECT_EQ(eval(9, Sec(95), Decimal(), false, true), "90,90,90");
  add(R{.ResultID = 12, .Mode = 0, .Min = -2, .Max = -1});
  EXPECT_EQ(eval(12, Sec(95), Decimal(), false, true), "100,100,100");
}

TEST_F(RawDataRulesTest, ChangesSignalDependentsAndDeleteRefusesUnknown) {
  auto reader = fe.ev.Reader(rules->EntityID(), "result");
  int64_t id = add(R{.ResultID = 1, .Mode = 0, .Min = -1, .Max = -1});
  EXPECT_EQ(fe.ev.Pending(*reader), "[0]");
  EXPECT_EQ(eval(1), "90,90,90");
  R changed{.ResultID = 1, .Mode = 1, .ID = id};
  add(changed);
  EXPECT_EQ(eval(1), "300,300,300");
  ASSERT_EQ(rules->Delete(id), nullptr);
  EXPECT_EQ(eval(1), "-,-,-");
  EXPECT_EQ(errors::No(rules->Delete(id)), -400);

  dependency::Dependency d;
  add(R{.ResultID = 2, .Mode = 4, .Min = 4, .Max = -1});
  rules->AddDependency(d, 2, 4242);
  EXPECT_TRUE(d.HasEntityID(rules->EntityID()));
  EXPECT_TRUE(d.HasEntityID(4242));
}

}  // namespace
}  // namespace omnix::engine
