#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/timingpoints/testing.h"

namespace omnix::engine {
namespace {

using dependencies::testing::Node;
using dependencies::testing::UpdateLog;

class TimingPointsTest : public ::testing::Test {
 protected:
  TimingPointsTest() { recorder = testing::TimingPointRecorder::On(event.deps); }

  model::TimingPoint Point(std::string name, int64_t type = 0) {
    model::TimingPoint tp;
    tp.Name = std::move(name);
    tp.Type = type;
    return tp;
  }
  // Saves the timing point and expects success.
  void Save(std::string_view oldName, const model::TimingPoint& tp) {
    errors::Error err = tps->InsertChange(oldName, tp);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  void Setting(std::string_view name, const variant::Variant& v) {
    auto [changed, err] = settings->SaveValue(name, v, 0, 0);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  std::vector<std::string> Names() {
    auto [all, err] = tps->Get();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> out;
    for (const auto& tp : all) out.push_back(tp->Name);
    return out;
  }
  int64_t Version() const { return event.fields.ParsingVersion(); }

  testing::OpenEvent event;
  std::shared_ptr<Settings> settings = NewSettings(event.db.Settings(), event.deps);
  std::shared_ptr<TimingPoints> tps = NewTimingPoints(event.db, settings, &event.deps);
  std::shared_ptr<testing::TimingPointRecorder> recorder;
};

TEST_F(TimingPointsTest, FlagsOfTheTimingPointWinOverTheSettings) {
  struct Case {
    int64_t flag;  // IgnorePS and SubtractT0 of "Start"
    bool setting;  // the two event settings
    bool want;     // both answers for "Start"
  };
  const std::vector<Case> cases = {
      {0, false, false}, {0, true, true},                       // 0: the setting decides
      {1, false, true},  {1, true, true},                       // 1: yes
      {2, true, false},  {2, false, false}, {-1, true, false},  // anything else: no
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flag " + std::to_string(c.flag) + " setting " + std::to_string(c.setting));
    model::TimingPoint tp = Point("Start");
    tp.IgnorePS = c.flag;
    tp.SubtractT0 = c.flag;
    Save("Start", tp);
    Setting(kTimingIgnorePrestart, variant::RBool(c.setting));
    Setting(kTimingSubstractT0, variant::RBool(c.setting));
    EXPECT_EQ(tps->IgnorePreStart("Start"), c.want);
    EXPECT_EQ(tps->SubtractT0("start"), c.want);  // names in any letter case
    // A name not in the table takes the setting.
    EXPECT_EQ(tps->IgnorePreStart("Nowhere"), c.setting);
    EXPECT_EQ(tps->SubtractT0("Nowhere"), c.setting);
  }
}

TEST_F(TimingPointsTest, MissingSettingsReadAsNoAndZero) {
  EXPECT_FALSE(tps->IgnorePreStart("Finish"));
  EXPECT_FALSE(tps->SubtractT0("Finish"));
  EXPECT_EQ(tps->IgnoreAfterFinishTimeLimit(), 0);
  Setting(kTimingIgnoreAfterFinishLimit2, variant::RInt(2));
  EXPECT_EQ(tps->IgnoreAfterFinishTimeLimit(), 2);
}

TEST_F(TimingPointsTest, ANewTimingPointChangesWhatNamesMean) {
  const int64_t v = Version();
  Save("", Point("Finish"));
  EXPECT_GT(Version(), v);
  EXPECT_TRUE(recorder->Take().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Finish"}));
}

TEST_F(TimingPointsTest, ANewNameIsAnnouncedEvenForAnotherLetterCase) {
  Save("", Point("Finish"));
  const int64_t v = Version();
  Save("Finish", Point("FINISH"));
  EXPECT_GT(Version(), v);
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"renamed Finish->FINISH"}));
  Save("finish", Point("Ziel"));
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"renamed FINISH->Ziel"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ziel"}));
}

TEST_F(TimingPointsTest, SavingUnchangedOrOtherFieldsSignalsNothing) {
  model::TimingPoint tp = Point("Finish");
  Save("", tp);
  const int64_t v = Version();
  Save("Finish", tp);
  Save("", tp);  // by its own name
  tp.Color = "red";
  tp.IgnorePS = 1;
  tp.OrderPos = 500;
  Save("Finish", tp);
  EXPECT_EQ(Version(), v);
  EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(TimingPointsTest, TypeChanges) {
  Save("", Point("Lap", 0));
  Save("Lap", Point("Lap", kTypeRawData));
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"type Lap 0->9"}));
  // Renamed and retyped: the new name first, then the type under the new name.
  Save("Lap", Point("Runde", 1));
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"renamed Lap->Runde", "type Runde 9->1"}));
  // A stored type of -1 announces nothing.
  Save("", Point("Split", kTypeUnset));
  Save("Split", Point("Split", 2));
  EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(TimingPointsTest, AnEmptyNameIsRefusedAndNothingIsStored) {
  Save("", Point("Finish"));
  const int64_t v = Version();
  errors::Error err = tps->InsertChange("Finish", Point(""));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "name must not be empty");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Finish"}));
  EXPECT_EQ(Version(), v);
  EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(TimingPointsTest, ARefusedChangeSignalsNothing) {
  Save("", Point("Start"));
  Save("", Point("Finish"));
  const int64_t v = Version();
  errors::Error err = tps->InsertChange("Start", Point("finish"));  // taken
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "timing point name existing");
  err = tps->Delete("Nowhere");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(Version(), v);
  EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(TimingPointsTest, DeleteIsAnnounced) {
  Save("", Point("Finish"));
  const int64_t v = Version();
  errors::Error err = tps->Delete("finish");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_GT(Version(), v);
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"deleted finish"}));
  EXPECT_TRUE(Names().empty());
}

TEST_F(TimingPointsTest, AFailingListenerStopsTheFanOutAfterTheChangeIsStored) {
  Save("", Point("Lap", 0));
  recorder->failWith = errors::New("listener failed");
  auto second = testing::TimingPointRecorder::On(event.deps);  // after the failing one
  errors::Error err = tps->InsertChange("Lap", Point("Runde", kTypeRawData));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "listener failed");
  // Renamed, but the type change was not announced.
  EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"renamed Lap->Runde"}));
  EXPECT_TRUE(second->Take().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Runde"}));
}

TEST_F(TimingPointsTest, TimingSettingsMakeItsReadersRecalculate) {
  UpdateLog log;
  auto calc = Node::New(event.deps, &log, "Result1");
  calc->AlsoNames({tps->EntityID()});
  event.deps.FieldMeaningsChanged();  // the engine's first analysis
  event.deps.Solve();
  log.Take();

  struct Case {
    std::string name;
    int64_t foreignID;
    bool recalculates;
  };
  const std::vector<Case> cases = {
      {"TimingSubstractT0", 0, true},
      {"timingignoreprestart", 0, true},
      {"TimingIgnoreAfterFinishLimit2", 0, true},
      {"TimingSubstractT0", 5, false},  // a contest's setting
      {"TimingIgnoreAfterFinishLimit", 0, false},
      {"EventName", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.foreignID));
    ASSERT_EQ(event.deps.Listeners().SettingChanged(c.name, c.foreignID), nullptr);
    event.deps.Solve();
    EXPECT_EQ(log.Take(),
              c.recalculates ? std::vector<std::string>{"Result1[0]"} : std::vector<std::string>{});
  }
}

TEST_F(TimingPointsTest, ASettingSavedThroughTheEngineReachesItsReaders) {
  UpdateLog log;
  auto calc = Node::New(event.deps, &log, "Result1");
  calc->AlsoNames({tps->EntityID()});
  event.deps.FieldMeaningsChanged();
  event.deps.Solve();
  log.Take();
  ASSERT_FALSE(tps->SubtractT0("Finish"));

  Setting("TimingSubstractT0", variant::RBool(true));
  event.deps.Solve();
  EXPECT_TRUE(tps->SubtractT0("Finish"));
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Result1[0]"});
  // The same value again changes nothing and recalculates nothing.
  Setting("TimingSubstractT0", variant::RBool(true));
  event.deps.Solve();
  EXPECT_TRUE(log.Take().empty());
  // A contest's own setting of that name is not the event's.
  auto [changed, err] = settings->SaveValue("TimingSubstractT0", variant::RBool(false), 0, 5);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  event.deps.Solve();
  EXPECT_TRUE(tps->SubtractT0("Finish"));
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(TimingPointsTest, RegisteredUnderItsName) {
  auto calc = Node::New(event.deps, nullptr, "Result1");
  calc->AlsoNames({tps->EntityID()});
  event.deps.FieldMeaningsChanged();
  EXPECT_NE(event.deps.Show().find("TimingPoints"), std::string::npos) << event.deps.Show();
  EXPECT_EQ(tps->GetDependency(), nullptr);
}

}  // namespace
}  // namespace omnix::engine
