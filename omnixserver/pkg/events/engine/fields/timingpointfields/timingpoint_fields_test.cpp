// Timing point fields through an event opened by the engine: the name forms
// with their text forms, timing points whose names share a prefix, reads
// and laps within the contest's window and lap count, T0 subtracted at the
// timing point, texts in each participant's own contest format, and the
// dependencies.
#include "omnixserver/pkg/events/engine/fields/timingpointfields/timingpoint_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::timingpointfields {
namespace {

using engine::testing::OpenEvent;
using Texts = std::vector<std::string>;

// Timing points Finish (T0 subtracted), Lap and Lap.B, in this order.
// Contest 1: T0 100 s, minimum lap time 60 s, 3 laps, format hh:mm:ss with
// rounding up to the second; contest 2: T0 0, 5 laps, format m:ss.k rounded to the nearest tenth;
// contest 3: 0 laps.
class TimingPointFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, subtract] :
         std::vector<std::pair<std::string, int64_t>>{{"Finish", 1}, {"Lap", 2}, {"Lap.B", 2}}) {
      model::TimingPoint tp;
      tp.Name = name;
      tp.SubtractT0 = subtract;
      ASSERT_EQ(ev->TimingPoints->InsertChange("", tp), nullptr);
    }
    model::Contest c1;
    c1.ID = 1;
    c1.Name = "One";
    c1.TimeDifference = decimal::Decimal::FromInt(100);
    c1.MinLapTime = decimal::Decimal::FromInt(60);
    c1.Laps = 3;
    c1.TimeFormat = "hh:mm:ss";
    c1.TimeRounding = 1;
    model::Contest c2;
    c2.ID = 2;
    c2.Name = "Two";
    c2.Laps = 5;
    c2.TimeFormat = "m:ss.k";
    c2.TimeRounding = 12;  // to the nearest tenth
    model::Contest c3;
    c3.ID = 3;
    c3.Name = "None";
    for (const model::Contest& c : {c1, c2, c3}) {
      ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
    }
    a = ev.Add(1, 1);
    b = ev.Add(2, 2);
    n = ev.Add(3, 0);
    z = ev.Add(4, 3);
    // a: 150 lies before T0 + minimum lap time (160) and does not count.
    for (int64_t t : {150, 300, 500, 800, 1000}) detect(a, "Finish", decimal::Decimal::FromInt(t));
    for (const char* t : {"61.25", "130.5"}) {
      auto [d, err] = decimal::Decimal::FromString(t);
      ASSERT_EQ(err, nullptr);
      detect(b, "Finish", d);
    }
    for (gen::PartID p : {n, z}) detect(p, "Finish", decimal::Decimal::FromInt(300));
    detect(b, "Lap.B", decimal::Decimal::FromInt(42));
    ev->Dependencies->Solve();
  }

  void detect(gen::PartID pid, const std::string& tp, decimal::Decimal t) {
    model::RawData r;
    r.PID = ev->PartIDs()->IDByPID(pid).value;
    r.TimingPoint = tp;
    r.Time = t;
    ASSERT_EQ(ev->RawData->Add(r), nullptr);
  }

  std::shared_ptr<const Field> field(std::string_view text) {
    fields::FieldPtr f = ev.Get(text);
    if (!f) return nullptr;
    return std::dynamic_pointer_cast<const Field>(f->Self(nullptr));
  }

  OpenEvent ev;
  gen::PartID a = 0, b = 0, n = 0, z = 0;
};

TEST_F(TimingPointFieldsTest, NamesAndTextForms) {
  struct Case {
    std::string name;
    std::string tp;
    int64_t number;
    bool lap;
    bool text;
    std::string form;
  };
  const std::vector<Case> cases = {
      {"finish.read2", "Finish", 2, false, false, "Finish.Read2"},
      {"FINISH.2", "Finish", 2, false, false, "Finish.Read2"},
      {"Finish.Read2", "Finish", 2, false, false, "Finish.Read2"},
      {"Finish.2Text", "Finish", 2, false, true, "Finish.Read2.Text"},
      {"Finish.Read2.Text", "Finish", 2, false, true, "Finish.Read2.Text"},
      {"Finish.Lap3", "Finish", 3, true, false, "Finish.Lap3"},
      {"finish.lap3.text", "Finish", 3, true, true, "Finish.Lap3.Text"},
      {"Finish.Lap03Text", "Finish", 3, true, true, "Finish.Lap3.Text"},
      {"Lap.Lap1", "Lap", 1, true, false, "Lap.Lap1"},
      {"Lap.B.Read1", "Lap.B", 1, false, false, "Lap.B.Read1"},
      {"lap.b.1", "Lap.B", 1, false, false, "Lap.B.Read1"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<const Field> f = field(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->TimingPoint(), c.tp) << c.name;
    EXPECT_EQ(f->Number(), c.number) << c.name;
    EXPECT_EQ(f->AsLap(), c.lap) << c.name;
    EXPECT_EQ(f->AsText(), c.text) << c.name;
    EXPECT_EQ(f->ToString(false, 0), c.form) << c.name;
  }
  TimingPointFields handler(ev->TimingPoints, ev->RawData, BaseFields{});
  for (const std::string name :
       {"Finish.Read0", "Finish.Lap", "Finish.Read2X", "Finish.Read-1", "Finish", "Start.Read1",
        "Finish.Text", "Fin.1", "Finish.Read99999999999999999999"}) {
    EXPECT_FALSE(handler.GetField(name, fields::kModeAll, nullptr).accepted) << name;
  }
}

TEST_F(TimingPointFieldsTest, ReadsAndLaps) {
  struct Case {
    std::string name;
    Texts values;  // for a (contest 1), b (contest 2), n (no contest), z (0 laps)
  };
  const std::vector<Case> cases = {
      // T0 (100) is subtracted at Finish from reads and from lap 1.
      {"Finish.Read1", {"200", "61.25", "", ""}},
      {"Finish.Read2", {"400", "130.5", "", ""}},
      {"Finish.Read3", {"700", "", "", ""}},
      // Four reads exist, but the contest has three laps.
      {"Finish.Read4", {"", "", "", ""}},
      {"Finish.Lap1", {"200", "61.25", "", ""}},
      {"Finish.Lap2", {"200", "69.25", "", ""}},
      {"Finish.Lap3", {"300", "", "", ""}},
      // Texts in the participant's own contest format and rounding.
      {"Finish.Read1.Text", {"00:03:20", "1:01.3", "", ""}},
      {"Finish.Lap2Text", {"00:03:20", "1:09.3", "", ""}},
      // T0 is not subtracted at Lap.B.
      {"Lap.B.Read1", {"", "42", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Texts(c.name, {a, b, n, z}), c.values) << c.name;
  EXPECT_EQ(ev.Get("Finish.Read1")->GetValue(a, nullptr).toString(), "200");
}

TEST_F(TimingPointFieldsTest, Dependencies) {
  dependency::Dependency d;
  field("Finish.Lap2")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev->RawData->GetRawDataStoreEntityID("Finish")));
  EXPECT_TRUE(d.HasEntityID(ev->TimingPoints->EntityID()));
  EXPECT_TRUE(d.HasEntityID(ev->Participants->EntityID()));
  EXPECT_TRUE(d.HasEntityID(ev->Contests->EntityID()));
  EXPECT_FALSE(d.HasEntityID(ev->RawData->GetRawDataStoreEntityID("Lap.B")));
  // A new read reaches the field.
  detect(a, "Finish", decimal::Decimal::FromInt(200));
  ev->Dependencies->Solve();
  EXPECT_EQ(ev.Text("Finish.Read1", a), "100");
}

}  // namespace
}  // namespace omnix::timingpointfields
