#include "omnixserver/pkg/events/memdb/results/timingpointrules/timingpointrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/table_fixture.h"

namespace omnix::timingpointrules {
namespace {

using log::testhook::Capture;

model::TimingPointRule Rule(int64_t id, int64_t orderPos, std::string timingPoint) {
  model::TimingPointRule r;
  r.ID = id;
  r.OrderPos = orderPos;
  r.TimingPoint = std::move(timingPoint);
  return r;
}

decimal::Decimal D(int64_t whole) { return decimal::Decimal::FromInt(whole); }

std::string JSON(const model::TimingPointRule& r) { return json::Marshal(r).value; }

// "ID:OrderPos:TimingPoint" of every rule, in the table's order.
std::vector<std::string> Listing(const std::vector<TimingPointRules::Item>& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) {
    out.push_back(std::to_string(r->ID) + ":" + std::to_string(r->OrderPos) + ":" + r->TimingPoint);
  }
  return out;
}
std::vector<std::string> Listing(TimingPointRules& t) {
  auto [all, err] = t.Get();
  EXPECT_FALSE(err) << errors::Text(err);
  return Listing(all);
}

class TimingPointRulesTest
    : public memdbtest::TableTest<TimingPointRules, NewTimingPointsRules, Listing> {
 protected:
  void Store(const model::TimingPointRule& r) {
    ASSERT_FALSE(file.db()->TimingPointRuleCreateOrUpdate(r).err);
  }
};

TEST_F(TimingPointRulesTest, LoadsOnFirstUseInOrder) {
  Store(Rule(3, 20, "B"));
  Store(Rule(1, 20, "A"));
  Store(Rule(2, 10, "C"));
  auto t = Fresh();
  EXPECT_FALSE(t->IsLoaded());
  Capture cap;
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"2:10:C", "1:20:A", "3:20:B"}));
  EXPECT_NE(cap.text().find("Start loading timing point rules"), std::string::npos) << cap.text();
  EXPECT_NE(cap.text().find("Timing points rules loaded [3]"), std::string::npos) << cap.text();
}

TEST_F(TimingPointRulesTest, InsertChangePlacesNewRulesAfterAllOthers) {
  auto t = Fresh();
  model::TimingPointRule full = Rule(0, 0, "Start");
  full.DecoderID = "D1";
  full.DecoderName = "Box";
  full.LoopID = 2;
  full.ChannelID = 3;
  full.OrderID = 4;
  full.MinTime = decimal::Decimal(15000);
  full.MaxTime = D(90);
  auto [first, err] = t->InsertChange(full);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_GT(first, 0);
  full.ID = first;
  full.OrderPos = 100;  // an empty table: 0 + 100
  EXPECT_EQ(JSON(*t->GetByID(first).value), JSON(full));

  ASSERT_FALSE(t->InsertChange(Rule(0, 250, "Mid")).err);
  auto [last, lastErr] = t->InsertChange(Rule(0, -5, "End"));
  ASSERT_FALSE(lastErr);
  EXPECT_EQ(t->GetByID(last).value->OrderPos, 350);
  // A change moves the rule to its new place.
  ASSERT_EQ(t->InsertChange(Rule(first, 300, "Start")).value, first);
  const std::vector<std::string> want{"2:250:Mid", std::to_string(first) + ":300:Start",
                                      std::to_string(last) + ":350:End"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(TimingPointRulesTest, FirstMatchingRule) {
  auto t = Fresh();
  // None held: nothing matches, and that is no error.
  auto none = t->GetFirstMatchingRules(model::RawData{});
  EXPECT_FALSE(none.err);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.rule, nullptr);

  model::TimingPointRule decoder = Rule(1, 10, "Decoder");
  decoder.DecoderID = "dec-1";
  decoder.DecoderName = "ignored";
  model::TimingPointRule loop = Rule(2, 20, "Loop");
  loop.LoopID = 2;
  model::TimingPointRule channel = Rule(3, 20, "Channel");  // same place: after rule 2
  channel.ChannelID = 3;
  model::TimingPointRule order = Rule(4, 30, "Order");
  order.OrderID = 7;
  order.LoopID = 5;
  model::TimingPointRule window = Rule(5, 40, "Window");
  window.MinTime = D(100);
  window.MaxTime = D(200);
  model::TimingPointRule from = Rule(6, 50, "From");
  from.MinTime = D(1000);
  for (const auto& r : {decoder, loop, channel, order, window, from}) {
    ASSERT_FALSE(t->InsertChange(r).err);
  }

  struct Case {
    std::string name;
    std::string deviceID, deviceName;
    uint8_t loopID, channel;
    int64_t orderID;
    decimal::Decimal time;
    std::string want;  // the rule's timing point; empty: none matches
  };
  const Case cases[] = {
      {"decoder in other case", "DEC-1", "", 0, 0, 0, D(150), "Decoder"},
      {"decoder name plays no part", "dec-2", "ignored", 0, 0, 0, D(50), ""},
      {"equal places: lower ID first", "x", "", 2, 3, 0, D(50), "Loop"},
      {"channel", "x", "", 1, 3, 0, D(50), "Channel"},
      {"every condition must hold", "x", "", 4, 0, 7, D(50), ""},
      {"order ID and loop", "x", "", 5, 0, 7, D(50), "Order"},
      {"window start included", "x", "", 0, 0, 0, D(100), "Window"},
      {"window end included", "x", "", 0, 0, 0, D(200), "Window"},
      {"before the window", "x", "", 0, 0, 0, decimal::Decimal(999999), ""},
      {"after the window", "x", "", 0, 0, 0, decimal::Decimal(2000001), ""},
      {"open-ended window", "x", "", 0, 0, 0, D(5000), "From"},
  };
  for (const auto& c : cases) {
    model::RawData d;
    d.Passing.DeviceID = c.deviceID;
    d.Passing.DeviceName = c.deviceName;
    d.Passing.LoopID = c.loopID;
    d.Passing.Channel = c.channel;
    d.Passing.OrderID = c.orderID;
    d.Time = c.time;
    auto m = t->GetFirstMatchingRules(d);
    ASSERT_FALSE(m.err) << c.name;
    EXPECT_EQ(m.found, !c.want.empty()) << c.name;
    EXPECT_EQ(m.rule ? m.rule->TimingPoint : "", c.want) << c.name;
  }

  // A rule without conditions matches every detection, at any time.
  ASSERT_FALSE(t->InsertChange(Rule(7, 60, "Any")).err);
  for (int64_t time : {-5, 0, 99, 1000000}) {
    model::RawData d;
    d.Time = D(time);
    d.Passing.DeviceID = "other";
    auto m = t->GetFirstMatchingRules(d);
    EXPECT_TRUE(m.found) << time;
    EXPECT_EQ(m.rule->TimingPoint, time >= 1000 ? "From" : "Any") << time;
  }
}

TEST_F(TimingPointRulesTest, RenamesFollowTheTimingPoint) {
  Store(Rule(1, 10, "Finish"));
  Store(Rule(2, 20, "FINISH"));
  Store(Rule(3, 30, "Start"));
  Store(Rule(4, 0, "finish"));  // written by another program without a place
  auto t = Fresh();
  ASSERT_FALSE(t->OnTimingPointRenamed("Finish", "Goal"));
  // Each rule keeps its ID; the one without a place gets one after all others.
  const std::vector<std::string> want{"1:10:Goal", "2:20:Goal", "3:30:Start", "4:130:Goal"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(TimingPointRulesTest, RenameOnlyChangingTheCase) {
  Store(Rule(1, 10, "finish"));
  auto t = Fresh();
  ASSERT_FALSE(t->OnTimingPointRenamed("Finish", "FINISH"));
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"1:10:FINISH"}));
}

TEST_F(TimingPointRulesTest, DeletionsFollowTheTimingPoint) {
  Store(Rule(1, 10, "Finish"));
  Store(Rule(2, 20, "Start"));
  Store(Rule(3, 30, "fInIsH"));
  auto t = Fresh();
  ASSERT_FALSE(t->OnTimingPointDeleted("FINISH"));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"2:20:Start"}));
  EXPECT_EQ(FromFile(), (std::vector<std::string>{"2:20:Start"}));
  // A timing point without rules deletes nothing.
  auto again = Fresh();
  ASSERT_FALSE(again->OnTimingPointDeleted("Lap"));
  EXPECT_EQ(Listing(*again), (std::vector<std::string>{"2:20:Start"}));
}

TEST_F(TimingPointRulesTest, ListenersStopAtTheFirstFailure) {
  Store(Rule(1, 10, "Finish"));
  Store(Rule(2, 20, "Finish"));
  Store(Rule(3, 30, "Finish"));
  auto t = Fresh();
  ASSERT_FALSE(file.Refuse("UPDATE", "timingpointrules", "OLD.ID = 2"));
  ASSERT_FALSE(file.Refuse("DELETE", "timingpointrules", "OLD.ID = 2"));
  EXPECT_NE(errors::Text(t->OnTimingPointRenamed("finish", "Goal")).find("refused"),
            std::string::npos);
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:10:Goal", "2:20:Finish", "3:30:Finish"}));
  EXPECT_NE(errors::Text(t->OnTimingPointDeleted("Finish")).find("refused"), std::string::npos);
  const std::vector<std::string> want{"1:10:Goal", "2:20:Finish", "3:30:Finish"};
  EXPECT_EQ(Listing(*t), want);
  EXPECT_EQ(FromFile(), want);
}

TEST_F(TimingPointRulesTest, NotFound) {
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  // Without its table the store would fail: a not-found delete never reaches it.
  ASSERT_FALSE(file.Drop("timingpointrules"));
  errors::Error err = t->Delete(12);
  EXPECT_EQ(errors::Text(err), "timing point rule 12 not found");
  EXPECT_EQ(errors::No(err), -400);
  auto [r, getErr] = t->GetByID(12);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(errors::Text(getErr), "timing point rule 12 not found");
  EXPECT_EQ(errors::No(getErr), -404);
}

TEST_F(TimingPointRulesTest, FailedStoreLeavesMemory) {
  Store(Rule(1, 10, "Finish"));
  Store(Rule(2, 20, "Start"));
  auto t = Fresh();
  ASSERT_FALSE(t->Get().err);
  ASSERT_FALSE(file.Drop("timingpointrules"));
  auto [id, err] = t->InsertChange(Rule(0, 0, "New"));
  EXPECT_TRUE(err);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(t->InsertChange(Rule(1, 5, "Moved")).err);
  EXPECT_TRUE(t->Delete(1));
  EXPECT_TRUE(t->OnTimingPointRenamed("Finish", "Goal"));
  EXPECT_TRUE(t->OnTimingPointDeleted("Start"));
  EXPECT_EQ(Listing(*t), (std::vector<std::string>{"1:10:Finish", "2:20:Start"}));
}

TEST_F(TimingPointRulesTest, FailedLoadIsWrapped) {
  ASSERT_FALSE(file.Drop("timingpointrules"));
  auto t = Fresh();
  EXPECT_TRUE(errors::Text(t->Get().err).starts_with("could not load timing point rules: "));
  auto m = t->GetFirstMatchingRules(model::RawData{});
  EXPECT_TRUE(m.err);
  EXPECT_FALSE(m.found);
  EXPECT_TRUE(t->OnTimingPointRenamed("a", "b"));
  EXPECT_TRUE(t->OnTimingPointDeleted("a"));
  EXPECT_FALSE(t->IsLoaded());
}

}  // namespace
}  // namespace omnix::timingpointrules
