// The modification counters: loading, raising, the save interval on an
// injected clock, and the file synchronisation's reset.
#include "omnixserver/pkg/events/engine/mod_job_ids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Strings = std::vector<std::string>;

class ModJobIDsTest : public ::testing::Test {
 protected:
  ModJobIDsTest() {
    settings = NewSettings(ev.db->Settings(), ev.deps);
    ev.Record();
    reader = ev.Reader(settings->EntityID(), "reader");
    ev.log.Take();
  }

  // Counters over the settings as they are now, on the test's clock.
  std::shared_ptr<ModJobIDs> Load() {
    return NewModJobIDs(ev.la, &ev.deps, settings, [this] { return now; });
  }
  void Store(std::string_view name, int64_t v) {
    ASSERT_EQ(ev.db->Settings()->SaveValue(name, variant::RInt(v), 0, 0).err, nullptr);
  }
  // The two stored values, "general/settings" ("" for a missing one).
  std::string Stored() {
    return ev.db->Settings()->GetValueNoError(kSettingModJobID).toString() + "/" +
           ev.db->Settings()->GetValueNoError(kSettingModJobIDAllSettings).toString();
  }
  static std::string Counters(const ModJobIDs& m) {
    return std::to_string(m.GetMIDGeneral()) + "/" + std::to_string(m.GetMIDSettings());
  }

  testing::Event ev;
  std::shared_ptr<Settings> settings;
  std::shared_ptr<dependencies::testing::Node> reader;
  std::chrono::steady_clock::time_point now{seconds(1000)};  // the test's clock
};

TEST_F(ModJobIDsTest, LoadNormalisesTheStoredValues) {
  struct Case {
    int64_t general, settingsCounter;  // stored; -1 general: nothing stored
    std::string want;
  };
  const Case cases[] = {
      {-1, 0, "0/0"},
      {5, 0, "5/5"},
      {5, -3, "5/5"},
      {5, 3, "5/3"},
      {2'000'000'000, 7, "2000000000/7"},
      {2'000'000'001, 7, "1/1"},
  };
  for (const Case& c : cases) {
    if (c.general >= 0) {
      Store(kSettingModJobID, c.general);
      Store(kSettingModJobIDAllSettings, c.settingsCounter);
    }
    auto m = Load();
    EXPECT_EQ(Counters(*m), c.want) << c.general << "/" << c.settingsCounter;
    EXPECT_EQ(m->GetMIDInitial(), m->GetMIDGeneral());
  }
}

TEST_F(ModJobIDsTest, FirstRaiseOfANewEventSavesAtOnce) {
  auto m = Load();
  EXPECT_EQ(Counters(*m), "0/0");
  EXPECT_EQ(Stored(), "/");
  m->IncModJobID(false);
  EXPECT_EQ(Counters(*m), "1/0");
  EXPECT_EQ(Stored(), "1/0");
  // The listeners heard the new values; the save itself notified nothing.
  EXPECT_EQ(ev.log.Take(), Strings{"NewModJobID(1,0)"});
  EXPECT_EQ(ev.Pending(*reader), "-");
  EXPECT_EQ(m->GetMIDInitial(), 0);
}

TEST_F(ModJobIDsTest, OnlyChangesOfSettingsRaiseTheSettingsCounter) {
  Store(kSettingModJobID, 40);
  Store(kSettingModJobIDAllSettings, 30);
  auto m = Load();
  m->IncModJobID(false);
  EXPECT_EQ(Counters(*m), "41/30");
  m->IncModJobID(true);
  EXPECT_EQ(Counters(*m), "42/42");
  m->IncModJobID(false);
  EXPECT_EQ(Counters(*m), "43/42");
}

TEST_F(ModJobIDsTest, SavesAtMostOncePerIntervalOfRaising) {
  auto m = Load();
  m->IncModJobID(false);  // saves: no save before
  EXPECT_EQ(Stored(), "1/0");
  now += seconds(5);
  m->IncModJobID(false);
  EXPECT_EQ(Stored(), "1/0");
  now += seconds(5);  // exactly the interval since the save: not more
  m->IncModJobID(true);
  EXPECT_EQ(Stored(), "1/0");
  now += milliseconds(1);
  m->IncModJobID(false);
  EXPECT_EQ(Stored(), "4/3");
  now += seconds(3);
  m->IncModJobID(false);
  EXPECT_EQ(Stored(), "4/3");
  // Closing saves whatever was raised.
  m->SaveModJobIDs();
  EXPECT_EQ(Stored(), "5/3");
  // A save restarts the interval.
  now += seconds(9);
  m->IncModJobID(false);
  EXPECT_EQ(Stored(), "5/3");
}

TEST_F(ModJobIDsTest, FileSynchronisationContinuesAboveEverySeenValue) {
  Store(kSettingModJobID, 70);
  auto m = Load();
  const int64_t g = m->GetMIDGeneral();
  m->SetModJobIDs(g + 1, g + 1);
  EXPECT_EQ(m->GetMIDInitial(), 71);
  m->IncModJobID(true);
  EXPECT_EQ(Counters(*m), "72/72");
  // Setting normalises like loading and saves nothing by itself.
  m->SetModJobIDs(9, 0);
  EXPECT_EQ(Counters(*m), "9/9");
  m->SetModJobIDs(2'000'000'005, 4);
  EXPECT_EQ(Counters(*m), "1/1");
  EXPECT_EQ(Stored(), "72/72");
}

TEST_F(ModJobIDsTest, ListenerErrorsAndSaveFailuresAreLogged) {
  auto m = Load();
  ev.recorder->failing = {"NewModJobID"};
  m->IncModJobID(false);
  EXPECT_EQ(Counters(*m), "1/0");
  EXPECT_EQ(ev.logs.Count("error in IncModJobID"), 1);

  auto* store = dynamic_cast<sqlite::SQLite*>(ev.db->DB().get());
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->Exec("DROP TABLE settings").err, nullptr);
  ev.recorder->failing.clear();
  m->IncModJobID(true);  // within the interval: not saved yet
  m->SaveModJobIDs();
  EXPECT_EQ(ev.logs.Count("error saving ModJobID"), 2);  // both counters
  EXPECT_EQ(ev.logs.Count("error saving ModJobIDAllSettings"), 1);
  EXPECT_EQ(Counters(*m), "2/2");
}

}  // namespace
}  // namespace omnix::engine
