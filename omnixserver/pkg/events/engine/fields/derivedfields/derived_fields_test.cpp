// Derived participant fields through the event's field registry: ages over
// leap days and without dates, birth years, name forms, flags, masked bank
// data, status texts, the chip file, speed and pace in both unit systems,
// eligibility, and the clock values.
#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::derivedfields {
namespace {

using decimal::Decimal;

class DerivedFieldsTest : public ::testing::Test {
 protected:
  void Contest(int64_t id, int64_t day, Decimal length = Decimal(), std::string unit = "") {
    model::Contest c;
    c.ID = id;
    c.Day = day;
    c.Length = length;
    c.LengthUnit = std::move(unit);
    ev.Contest(c);
  }
  gen::PartID Born(date::Date dob, int64_t contest) {
    return ev.Add(++bib_, contest, [&](model::Participant& p) { p.DateOfBirth = dob; });
  }

  kindtesting::KindEvent ev;
  int64_t bib_ = 0;
};

TEST_F(DerivedFieldsTest, NamesAndCanonicalNames) {
  struct Case {
    std::string text, printed;
  };
  const std::vector<Case> cases = {
      {"status.text", "StatusText"},
      {"STATUSTEXT", "StatusText"},
      {"age", "Age"},
      {"AgeOnDec31", "AgeOnDec31"},
      {"lfname", "LFName"},
      {"flname", "FLName"},
      {"certificate", "Certificate"},
      {"flag_nameok", "FLAG_NAMEOK"},
      {"ibanx", "IBANX"},
      {"accountnox", "AccountNoX"},
      {"TransponderInChipFile", "TransponderInChipFile"},
  };
  for (const auto& c : cases) {
    auto f = ev.Get(c.text);
    ASSERT_NE(dynamic_cast<const Field*>(f.get()), nullptr) << c.text;
    EXPECT_EQ(f->ToString(false, 0), c.printed) << c.text;
  }
  for (const std::string& name : {std::string("AGE1"), std::string("Age") + std::string(28, ' ')}) {
    EXPECT_FALSE(ev.derivedHandler->GetField(name, fields::kModeAll, nullptr).accepted) << name;
  }
}

TEST_F(DerivedFieldsTest, AgesOverALeapDay) {
  ev.Setting("EventDate", variant::RDate(date::New(2026, 2, 28)));
  Contest(1, 1);  // 28 February 2026
  Contest(2, 2);  // 1 March 2026
  const gen::PartID before = Born(date::New(2008, 2, 29), 1);
  const gen::PartID after = Born(date::New(2008, 2, 29), 2);
  EXPECT_EQ(ev.Typ("Age", before), "int:17");
  EXPECT_EQ(ev.Typ("Age", after), "int:18");
  EXPECT_EQ(ev.Typ("AgeOnDec31", before), "int:18");
}

TEST_F(DerivedFieldsTest, AgesAndYearsWithoutUsableDates) {
  const gen::PartID p1990 = Born(date::New(1990, 5, 1), 9);  // no contest, no event date
  EXPECT_EQ(ev.Typ("Age", p1990), "int:-91");
  ev.Setting("EventDate", variant::RDate(date::New(2025, 6, 15)));
  const gen::PartID p2000 = Born(date::New(2000, 12, 31), 9);
  EXPECT_EQ(ev.Typ("[AgeOnDec31]", p2000), "int:25");
  EXPECT_EQ(ev.Typ("[Age]", p2000), "int:24");

  const gen::PartID old = Born(date::New(1850, 6, 1), 9);
  const gen::PartID zero = Born(date::ZeroDateVB, 9);
  EXPECT_EQ(ev.Typ("[Age]", old), "int:175");
  EXPECT_EQ(ev.Typ("Year", old), "empty");
  EXPECT_EQ(ev.Typ("Year2", old), "empty");
  EXPECT_EQ(ev.Typ("[Age]", zero), "empty");
  EXPECT_EQ(ev.Typ("Year", zero), "empty");
  EXPECT_EQ(ev.Typ("Year", p2000), "int:2000");
  EXPECT_EQ(ev.Typ("Year2", p2000), "text:00");
  EXPECT_EQ(ev.Typ("Year2", p1990), "text:90");
  EXPECT_EQ(ev.Typ("Year", 9999), "empty");
}

TEST_F(DerivedFieldsTest, NamesFlagsBankDataAndStatus) {
  const gen::PartID p = ev.Add(1, 1, [](model::Participant& r) {
    r.Firstname = "Max";
    r.Lastname = "Muster";
    r.Booleans = (int64_t(1) << 24) | (int64_t(1) << 30);
    r.IBAN = "DE89370400440532013000";
    r.AccountNo = "12";
    r.Status = 2;
  });
  const gen::PartID q = ev.Add(2, 1, [](model::Participant& r) {
    r.Lastname = "Solo";
    r.AccountNo = "123";
    r.Status = 7;
  });
  EXPECT_EQ(ev.Str("FLName", p), "Max Muster");
  EXPECT_EQ(ev.Str("LFName", p), "Muster, Max");
  EXPECT_EQ(ev.Str("FLName", q), "Solo");
  EXPECT_EQ(ev.Str("LFName", q), "Solo");
  EXPECT_EQ(ev.Typ("Certificate", p), "bool:true");
  EXPECT_EQ(ev.Typ("FLAG_NAMEOK", p), "bool:true");
  EXPECT_EQ(ev.Typ("Online", p), "bool:false");
  EXPECT_EQ(ev.Str("IBANX", p), "DE89370400440532013XXX");
  EXPECT_EQ(ev.Str("AccountNoX", p), "12");
  EXPECT_EQ(ev.Str("AccountNoX", q), "XXX");
  EXPECT_EQ(ev.Str("StatusText", p), "DSQ");
  EXPECT_EQ(ev.Typ("StatusText", q), "text:");
  const std::vector<std::string> texts = {"", "OOC", "DSQ", "DNF", "DNS", "n/a", ""};
  for (int64_t s = 0; s < 7; ++s) {
    const gen::PartID r = ev.Add(10 + s, 1, [&](model::Participant& x) { x.Status = s; });
    EXPECT_EQ(ev.Str("StatusText", r), texts[s]) << s;
  }
  EXPECT_EQ(ev.Str("CR", p), "\r");
  EXPECT_EQ(ev.Str("LF", p), "\n");
  EXPECT_EQ(ev.Str("CRLF", p), "\r\n");
}

TEST_F(DerivedFieldsTest, SpeedAndPaceInBothUnitSystems) {
  Contest(1, 1, Decimal::FromInt(10), "km");
  Contest(2, 1, Decimal::FromString("3.1").value, "Miles");
  Contest(3, 1, Decimal::FromString("3.1").value, "MILES");
  Contest(4, 1, Decimal::FromInt(10000), "m");
  Contest(5, 1, Decimal::FromInt(10000), "");
  const gen::PartID km = ev.Add(1, 1), mi = ev.Add(2, 2), mi2 = ev.Add(3, 3), m = ev.Add(4, 4),
                    blank = ev.Add(5, 5), zero = ev.Add(6, 1), none = ev.Add(7, 1);
  auto& t = ev.Columns["DECIMALTIME"];
  t[km] = variant::RDecimal(Decimal::FromInt(3000));
  t[mi] = variant::RDecimal(Decimal::FromInt(1500));
  t[mi2] = variant::RDecimal(Decimal::FromInt(1500));
  t[m] = variant::RDecimal(Decimal::FromInt(3000));
  t[blank] = variant::RDecimal(Decimal::FromInt(3000));
  t[zero] = variant::RDecimal(Decimal());
  const gen::PartIDList pids{km, mi, mi2, m, blank, zero, none};
  auto texts = [&](std::string_view name) {
    std::vector<std::string> out;
    variant::RList l = ev.Eval(name, pids);
    for (int64_t i = 0; i < l.Len(); ++i) out.push_back(kindtesting::Typed(l.Item(i)));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(texts("Speed"), (V{"text:12.0", "text:11.9", "text:11.9", "text:12.0", "text:12.0",
                               "text:0.0", "empty"}));
  EXPECT_EQ(texts("Pace"), (V{"text:5:00", "text:5:00", "text:5:00", "text:5:00", "text:5:00",
                              "text:0:00", "empty"}));
  ev.Setting("UnitsOfMeasurement", variant::RInt(1));
  EXPECT_EQ(texts("[Speed]"),
            (V{"text:7.4", "text:7.4", "text:7.4", "text:7.4", "text:7.4", "text:0.0", "empty"}));
  EXPECT_EQ(texts("[Pace]"), (V{"text:8:02", "text:8:03", "text:8:03", "text:8:02", "text:8:02",
                                "text:0:00", "empty"}));
}

TEST_F(DerivedFieldsTest, EligibilityByAgeAndSex) {
  model::Contest c;
  c.ID = 1;
  c.AgeStart = date::New(1980, 1, 1);
  c.AgeEnd = date::New(2000, 12, 31);
  c.Sex = "f";
  ev.Contest(c);
  auto add = [&](date::Date dob, std::string sex, int64_t contest) {
    return ev.Add(++bib_, contest, [&](model::Participant& p) {
      p.DateOfBirth = dob;
      p.Sex = sex;
    });
  };
  EXPECT_EQ(ev.Typ("Eligible", add(date::New(1990, 1, 1), "F", 1)), "int:0");
  EXPECT_EQ(ev.Typ("Eligible", add(date::New(1970, 1, 1), "f", 1)), "int:1");
  EXPECT_EQ(ev.Typ("Eligible", add(date::New(2010, 1, 1), "m", 1)), "int:6");
  EXPECT_EQ(ev.Typ("Eligible", add(date::New(1990, 1, 1), "", 1)), "int:0");
  EXPECT_EQ(ev.Typ("Eligible", add(date::New(1970, 1, 1), "m", 42)), "int:0");  // no contest
}

TEST_F(DerivedFieldsTest, TransponderFromTheChipFile) {
  ASSERT_EQ(ev.chipFile->Set("AAA111;7\r\nBBB222;7\r\nCCC333;8\r\nT-1;X1\r\nT-2;X2"), nullptr);
  const gen::PartID p7 = ev.Add(7, 1, [](model::Participant& p) {
    p.Transponder1 = "x1";
    p.Transponder2 = "X2";
  });
  const gen::PartID p9 = ev.Add(9, 1);
  EXPECT_EQ(ev.Str("TransponderInChipFile", p7), "AAA111;BBB222");
  EXPECT_EQ(ev.Str("TransponderInChipFile", p9), "");
  ev.Setting("ChipFileSearchTransponder", variant::RBool(true));
  EXPECT_EQ(ev.Str("[TransponderInChipFile]", p7), "T-1;T-2");
  dependency::Dependency d;
  ev.Get("TransponderInChipFile")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev.chipFile->EntityID()));
  EXPECT_TRUE(d.HasEntityID(ev.participants->EntityID()));
}

TEST_F(DerivedFieldsTest, ClockValuesAndRandom) {
  const gen::PartID p = ev.Add(1, 1);
  const datetime::DateTime d = variant::ToDateTime(ev.Val("Date", p));
  EXPECT_FALSE(d.HasZone());
  EXPECT_EQ(d.ToTime().Hour(), 0);
  EXPECT_EQ(ev.Eval("Now", {p, p}).Kind(), variant::ListKind::kDateTime);
  const Decimal secs = variant::ToDecimal(ev.Val("ComputerTime", p));
  EXPECT_GE(secs.raw, 0);
  EXPECT_LT(secs.raw, int64_t(86400) * 10000);

  variant::RList r = ev.Eval("Random", gen::PartIDList(50, p));
  ASSERT_EQ(r.Kind(), variant::ListKind::kFloat64);
  std::set<double> seen;
  for (double v : r.As<variant::Float64List>()) {
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 40u);
  EXPECT_NE(variant::ToFloat64(ev.Val("Random", p)), variant::ToFloat64(ev.Val("Random", p)));
}

TEST_F(DerivedFieldsTest, StateWithoutCityDataIsEmpty) {
  const gen::PartID p = ev.Add(1, 1, [](model::Participant& r) { r.ZIP = "80331"; });
  EXPECT_EQ(ev.Typ("State", p), "text:");
}

TEST_F(DerivedFieldsTest, DependenciesOfTheInputs) {
  dependency::Dependency d;
  ev.Get("Age")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev.participants->EntityID()));
  EXPECT_TRUE(d.HasEntityID(ev.contests->EntityID()));
  EXPECT_TRUE(d.HasEntityID(ev.settings->EntityID()));
  dependency::Dependency e;
  ev.Get("Year")->AddDependency(e);
  EXPECT_EQ(e.GetEntityIDs(), (std::vector<int64_t>{ev.participants->EntityID()}));
}

}  // namespace
}  // namespace omnix::derivedfields
