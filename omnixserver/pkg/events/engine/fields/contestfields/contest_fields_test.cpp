// Contest fields through the event's field registry: name forms, canonical
// names, conversions of lengths, dates and time formats, and the values of
// participants without a contest.
#include "omnixserver/pkg/events/engine/fields/contestfields/contest_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::contestfields {
namespace {

using decimal::Decimal;

class ContestFieldsTest : public ::testing::Test {
 protected:
  ContestFieldsTest() {
    model::Contest c;
    c.ID = 1;
    c.Name = "Marathon";
    c.Length = Decimal::FromString("26.2").value;
    c.LengthUnit = "Miles";
    c.Day = 3;
    c.Laps = 0;
    c.TimeFormat = "hh:mm:ss,kk";
    c.StartTime = Decimal::FromInt(9 * 3600 + 30 * 60);
    c.FinishTimeLimit = Decimal::FromInt(26 * 3600);
    c.OrderPos = 2.5;
    c.Attributes = R"({"Foo":"bar","InfoText3":"third","Km":42})";
    ev.Contest(c);
    c = model::Contest();
    c.ID = 2;
    c.Name = "10 km";
    c.Length = Decimal::FromInt(10);
    c.LengthUnit = "KM";
    c.Day = 0;
    c.Laps = 4;
    c.TimeFormat = "%mm:ss.k";
    ev.Contest(c);
    c = model::Contest();
    c.ID = 3;
    c.Length = Decimal::FromString("26.2").value;
    c.LengthUnit = "mi";
    c.Day = -3;
    c.TimeFormat = "h:mm";
    ev.Contest(c);
    ev.Setting("EventDate", variant::RDate(date::New(2024, 6, 1)));
    m = ev.Add(1, 1);
    k = ev.Add(2, 2);
    mi = ev.Add(3, 3);
    none = ev.Add(4, 77);  // its contest does not exist
  }

  kindtesting::KindEvent ev;
  gen::PartID m = 0, k = 0, mi = 0, none = 0;
};

TEST_F(ContestFieldsTest, NameFormsAndTheirCanonicalNames) {
  struct Case {
    std::string text, printed;
  };
  const std::vector<Case> cases = {
      {"Contest.Name", "Contest.Name"},
      {"contestname", "Contest.Name"},
      {"contestlength.meter", "Contest.Length.Meters"},
      {"Contest.Length.Meters", "Contest.Length.Meters"},
      {"CONTESTSTART", "Contest.Start.Decimal"},
      {"Contest.Start", "Contest.Start"},
      {"ContestStartText", "Contest.Start"},
      {"ContestFinishTimeLimit", "Contest.FinishTimeLimit.Decimal"},
      {"Contest.FinishTimeLimit", "Contest.FinishTimeLimit"},
      {"contest.infotext1", "Contest.INFOTEXT1"},
      {"ContestInfoText3", "Contest.INFOTEXT3"},
      {"Contest.Foo", "Contest.FOO"},
      {"ContestDateX.UTC", "Contest.DateX.UTC"},
      {"Contest.", "Contest."},
  };
  for (const auto& c : cases) {
    auto f = ev.Get(c.text);
    ASSERT_NE(dynamic_cast<const Field*>(f.get()), nullptr) << c.text;
    EXPECT_EQ(f->ToString(false, 0), c.printed) << c.text;
  }
  ContestFields h(ev.contests, nullptr, ev.settings);
  const std::vector<std::string> refusedNames = {"Contest", "ContestFoo", "ContestInfoText5",
                                                 "Contes.Name", "Contest." + std::string(93, 'X')};
  for (const std::string& refused : refusedNames) {
    EXPECT_FALSE(h.GetField(refused, fields::kModeAll, nullptr).accepted) << refused;
  }
  EXPECT_TRUE(h.GetField("Contest." + std::string(92, 'X'), fields::kModeAll, nullptr).accepted);
}

TEST_F(ContestFieldsTest, ValuesAndTheDefaultsWithoutAContest) {
  struct Case {
    std::string text;
    std::vector<std::string> want;  // m, k, mi, none, 9999
  };
  const std::vector<Case> cases = {
      {"Contest.ID", {"int:1", "int:2", "int:3", "empty", "empty"}},
      {"Contest.Name", {"text:Marathon", "text:10 km", "text:", "text:", "text:"}},
      {"Contest.Length.Meters",
       {"decimal:42164.708", "decimal:10000", "decimal:26.2", "decimal:0", "decimal:0"}},
      {"Contest.Length.Unit", {"text:Miles", "text:KM", "text:mi", "text:", "text:"}},
      {"Contest.LapsDefault1", {"int:0", "int:4", "int:0", "int:1", "int:1"}},
      {"Contest.Laps", {"int:0", "int:4", "int:0", "int:0", "int:0"}},
      {"ContestStart", {"decimal:34200", "decimal:0", "decimal:0", "decimal:0", "decimal:0"}},
      {"Contest.Start", {"text:09:30:00", "text:00:00:00", "text:00:00:00", "text:", "text:"}},
      {"Contest.FinishTimeLimit",
       {"text:1:02:00:00", "text:00:00:00", "text:00:00:00", "text:", "text:"}},
      {"Contest.DayTimeFormat",
       {"text:D:hh:mm:ss,kk", "text:%hh:mm:ss.k", "text:D:hh:mm:ss", "text:D:hh:mm:ss",
        "text:D:hh:mm:ss"}},
      {"Contest.TimeFormatWithDefault",
       {"text:hh:mm:ss,kk", "text:%mm:ss.k", "text:h:mm", "text:hh:mm:ss", "text:hh:mm:ss"}},
      {"Contest.Date", {"date:2024-06-03", "date:2024-06-01", "date:2024-06-01", "empty", "empty"}},
      {"Contest.DateX",
       {"date:2024-06-03", "date:2024-06-01", "date:2024-06-01", "date:2024-06-01",
        "date:2024-06-01"}},
      // New contests after the first are placed after it by the table.
      {"Contest.OrderPos", {"float:2.5", "float:3.5", "float:4.5", "float:0", "float:0"}},
      {"Contest.Foo", {"text:bar", "empty", "empty", "empty", "empty"}},
      {"ContestInfoText3", {"text:third", "empty", "empty", "empty", "empty"}},
      {"Contest.Km", {"float:42", "empty", "empty", "empty", "empty"}},
      {"Contest.", {"empty", "empty", "empty", "empty", "empty"}},
  };
  const gen::PartIDList pids{m, k, mi, none, 9999};
  for (const auto& c : cases) {
    variant::RList l = ev.Eval(c.text, pids);
    ASSERT_EQ(l.Len(), 5) << c.text;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(kindtesting::Typed(l.Item(i)), c.want[i]) << c.text << " #" << i;
    }
  }
}

TEST_F(ContestFieldsTest, UTCDatesMoveBackByTheEventsOffset) {
  ev.Setting("EventTimeZone", variant::RString("Asia/Tokyo"));  // +9 h all year
  auto l = ev.Eval("Contest.DateX.UTC", {m, none});
  ASSERT_EQ(l.Kind(), variant::ListKind::kDateTime);
  EXPECT_EQ(variant::ToDateTime(l.Item(0)).ToString(), "2024-06-02 15:00:00");
  EXPECT_EQ(variant::ToDateTime(l.Item(1)).ToString(), "2024-05-31 15:00:00");
}

TEST_F(ContestFieldsTest, FieldsForTheTimingPointKindComePastTheRegistry) {
  auto [f, ok] = ev.contestHandler->parseField("CONTEST.TIMEFORMAT", false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(f->ToString(false, 0), "Contest.TimeFormat");
  EXPECT_EQ(kindtesting::Typed(f->GetValue(k, nullptr)), "text:%mm:ss.k");
  dependency::Dependency d;
  f->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(),
            (std::vector<int64_t>{ev.participants->EntityID(), ev.contests->EntityID()}));
}

TEST(LengthInMeters, Units) {
  EXPECT_EQ(LengthInMeters(Decimal::FromInt(10), "km"), Decimal::FromInt(10000));
  EXPECT_EQ(LengthInMeters(Decimal::FromString("26.2").value, "MILES").ToString(), "42164.708");
  EXPECT_EQ(LengthInMeters(Decimal::FromInt(400), ""), Decimal::FromInt(400));
}

}  // namespace
}  // namespace omnix::contestfields
