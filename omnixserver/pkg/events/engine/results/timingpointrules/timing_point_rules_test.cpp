#include "omnixserver/pkg/events/engine/results/timingpointrules/timing_point_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/timingpoints/testing.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::engine {
namespace {

using decimal::Decimal;

// A rule for timing point tp on this loop, at this position.
model::TimingPointRule R(std::string tp, uint8_t loop = 0, int64_t orderPos = 0) {
  model::TimingPointRule r;
  r.TimingPoint = std::move(tp);
  r.LoopID = loop;
  r.OrderPos = orderPos;
  return r;
}

class TimingPointRulesTest : public ::testing::Test {
 protected:
  model::TimingPoint Point(std::string name) {
    model::TimingPoint tp;
    tp.Name = std::move(name);
    return tp;
  }
  // Saves a rule and gives its ID.
  int64_t Rule(model::TimingPointRule r) {
    auto [id, err] = rules->InsertChange(r);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  // "ID:TimingPoint" of every rule in table order.
  std::vector<std::string> Listing() {
    auto [all, err] = rules->Get();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> out;
    for (const auto& r : all) out.push_back(std::to_string(r->ID) + ":" + r->TimingPoint);
    return out;
  }
  // The timing point of the first matching rule, "-" when none matches.
  std::string Matched(const model::RawData& d) {
    auto m = rules->GetFirstMatchingRules(d);
    EXPECT_EQ(m.err, nullptr) << errors::Text(m.err);
    return m.found ? m.rule->TimingPoint : "-";
  }

  testing::OpenEvent event;
  std::shared_ptr<Settings> settings = NewSettings(event.db.Settings(), event.deps);
  std::shared_ptr<TimingPoints> tps = NewTimingPoints(event.db, settings, &event.deps);
  std::shared_ptr<TimingPointRules> rules = NewTimingPointsRules(event.db, &event.deps);
};

TEST_F(TimingPointRulesTest, RulesFollowARenamedTimingPointInAnyLetterCase) {
  ASSERT_EQ(tps->InsertChange("", Point("Finish")), nullptr);
  ASSERT_EQ(tps->InsertChange("", Point("Start")), nullptr);
  const int64_t a = Rule(R("Finish", 1));
  const int64_t b = Rule(R("FINISH", 2));
  const int64_t c = Rule(R("Start", 3));
  errors::Error err = tps->InsertChange("Finish", Point("Ziel"));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{std::to_string(a) + ":Ziel", std::to_string(b) + ":Ziel",
                                      std::to_string(c) + ":Start"}));
  // What reached the event file.
  auto [stored, loadErr] = event.db.DB()->TimingPointRulesLoad();
  ASSERT_EQ(loadErr, nullptr) << errors::Text(loadErr);
  int ziel = 0;
  for (const auto& r : stored) ziel += r->TimingPoint == "Ziel" ? 1 : 0;
  EXPECT_EQ(ziel, 2);
}

TEST_F(TimingPointRulesTest, RulesOfADeletedTimingPointAreDeleted) {
  ASSERT_EQ(tps->InsertChange("", Point("Finish")), nullptr);
  Rule(R("finish", 1));
  Rule(R("Finish", 2));
  const int64_t kept = Rule(R("Start", 3));
  errors::Error err = tps->Delete("FINISH");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(Listing(), (std::vector<std::string>{std::to_string(kept) + ":Start"}));
}

TEST_F(TimingPointRulesTest, AFailingRuleWriteIsTheTimingPointChangesError) {
  ASSERT_EQ(tps->InsertChange("", Point("Finish")), nullptr);
  Rule(R("Finish", 1));
  auto refused = event.Store().Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON timingpointrules "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_EQ(refused.err, nullptr) << errors::Text(refused.err);
  auto later = testing::TimingPointRecorder::On(event.deps);
  errors::Error err = tps->InsertChange("Finish", Point("Ziel"));
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  // The timing point has its new name; the rule and later listeners do not know.
  EXPECT_EQ(tps->GetByName("Ziel").err, nullptr);
  EXPECT_EQ(Listing().at(0).substr(Listing().at(0).find(':')), ":Finish");
  EXPECT_TRUE(later->Take().empty());
}

model::RawData Detection(uint8_t loop, std::string device = "D1", int64_t seconds = 100) {
  model::RawData d;
  d.Time = Decimal::FromInt(seconds);
  d.Passing.LoopID = loop;
  d.Passing.Channel = 1;
  d.Passing.DeviceID = std::move(device);
  return d;
}

TEST_F(TimingPointRulesTest, FirstMatchingRuleInTableOrder) {
  Rule(R("Second", 5, 200));
  Rule(R("First", 5, 100));
  EXPECT_EQ(Matched(Detection(5)), "First");
  EXPECT_EQ(Matched(Detection(6)), "-");
  // Equal positions: the lower ID.
  Rule(R("Lower", 6, 300));
  Rule(R("Higher", 6, 300));
  EXPECT_EQ(Matched(Detection(6)), "Lower");
}

TEST_F(TimingPointRulesTest, CriteriaOfZeroOrEmptyMatchEverything) {
  struct Case {
    std::function<void(model::TimingPointRule&)> set;  // the rule's one criterion
    model::RawData detection;
    bool matches;
  };
  const std::vector<Case> cases = {
      {[](auto& r) { r.LoopID = 0; }, Detection(7), true},
      {[](auto& r) { r.DecoderID = "d1"; }, Detection(1, "D1"), true},
      {[](auto& r) { r.DecoderID = "d1"; }, Detection(1, "D2"), false},
      {[](auto& r) { r.MaxTime = Decimal::FromInt(100); }, Detection(1, "D1", 100), true},
      {[](auto& r) { r.MaxTime = Decimal::FromInt(100); }, Detection(1, "D1", 101), false},
      {[](auto& r) { r.MinTime = Decimal::FromInt(100); }, Detection(1, "D1", 100), true},
      {[](auto& r) { r.MinTime = Decimal::FromInt(100); }, Detection(1, "D1", 99), false},
      {[](auto& r) { r.ChannelID = 2; }, Detection(1), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    for (const auto& r : rules->Get().value) ASSERT_EQ(rules->Delete(r->ID), nullptr);
    model::TimingPointRule rule = R("Hit");
    cases[i].set(rule);
    Rule(rule);
    EXPECT_EQ(Matched(cases[i].detection), cases[i].matches ? "Hit" : "-");
  }
}

}  // namespace
}  // namespace omnix::engine
