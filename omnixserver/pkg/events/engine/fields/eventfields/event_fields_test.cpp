// Event fields through the event's field registry: name forms, the values
// of the event's settings, the country sub-fields of the event's country,
// and the attributes, read anew after "EventAttributes" is saved.
#include "omnixserver/pkg/events/engine/fields/eventfields/event_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::eventfields {
namespace {

class EventFieldsTest : public ::testing::Test {
 protected:
  EventFieldsTest() { p = ev.Add(1, 1); }
  kindtesting::Countries countries;
  kindtesting::KindEvent ev;
  gen::PartID p = 0;
};

TEST_F(EventFieldsTest, NameFormsAndCanonicalNames) {
  struct Case {
    std::string text, printed;
  };
  const std::vector<Case> cases = {
      {"EVENT", "Event.Name"},
      {"Event.Name", "Event.Name"},
      {"eventname", "Event.Name"},
      {"EVENTDATE1", "Event.Date"},
      {"Event.Date", "Event.Date"},
      {"Event.State", "Event.STATE"},
      {"Event.State2", "Event.State2"},
      {"Event.Sponsor", "Event.SPONSOR"},
      {"EventInfoText1", "Event.INFOTEXT1"},
      {"EVENT.", "Event."},
      {"event.timezone.offset", "Event.Timezone.Offset"},
      {"Event.Country.Alpha2", "Event.Country.Alpha2"},
  };
  for (const auto& c : cases) {
    auto f = ev.Get(c.text);
    ASSERT_NE(f, nullptr) << c.text;
    EXPECT_EQ(f->Self(nullptr)->ToString(false, 0), c.printed) << c.text;
  }
  for (std::string_view name :
       {"EventSponsor", "Events", "Eventual", "Even", "Event.Country.Foo", "EventCountry.Foo"}) {
    EXPECT_FALSE(ev.eventHandler->GetField(name, fields::kModeAll, nullptr).accepted) << name;
  }
}

TEST_F(EventFieldsTest, SettingsGiveEveryParticipantTheSameValue) {
  // No EventDate: 1899-12-30, which prints as no date.
  EXPECT_TRUE(variant::ToDate(ev.Val("Event.Date", p)).Equal(date::ZeroDateVB));
  EXPECT_EQ(ev.Typ("Event.Type", p), "int:0");
  EXPECT_EQ(ev.Typ("Event.Timezone", p), "text:Local");
  ev.Setting("EventName", variant::RString("City Run"));
  ev.Setting("EventDate", variant::RDate(date::New(2025, 9, 14)));
  ev.Setting("EventType", variant::RInt(2));
  ev.Setting("EventState", variant::RString("Bavaria"));
  ev.Setting("EventCountry", variant::RString("GER"));
  ev.Setting("EventCurrency", variant::RString("EUR"));
  ev.Setting("EventTimeZone", variant::RString("Asia/Tokyo"));
  auto l = ev.Eval("Event.Name", {p, 9999, 0});
  ASSERT_EQ(l.Kind(), variant::ListKind::kString);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(variant::ToString(l.Item(i)), "City Run");
  EXPECT_EQ(ev.Typ("Event.Date", p), "date:2025-09-14");
  EXPECT_EQ(ev.Typ("Event.Type", p), "int:2");
  EXPECT_EQ(ev.Typ("Event.State2", p), "text:Bavaria");
  EXPECT_EQ(ev.Typ("Event.Currency", p), "text:EUR");
  EXPECT_EQ(ev.Typ("Event.DeciSep", p), "text:,");
  EXPECT_EQ(ev.Typ("Event.Country.Alpha2", p), "text:DE");
  EXPECT_EQ(ev.Typ("Event.Country.Name.en", p), "text:Germany");
  EXPECT_EQ(ev.Typ("Event.Timezone", p), "text:Asia/Tokyo");
  EXPECT_EQ(ev.Typ("Event.Timezone.Offset", p), "int:32400");
}

TEST_F(EventFieldsTest, AttributesAfterANewSave) {
  ev.Setting("EventAttributes",
             variant::RString(R"({"Sponsor":"ACME","Km":42.195,"Open":true,"Day":"2025-09-14"})"));
  EXPECT_EQ(ev.Typ("Event.SPONSOR", p), "text:ACME");
  EXPECT_EQ(ev.Typ("event.sponsor", p), "text:ACME");
  EXPECT_EQ(ev.Typ("Event.Km", p), "float:42.195");
  EXPECT_EQ(ev.Typ("Event.Open", p), "bool:true");
  EXPECT_EQ(ev.Typ("Event.Day", p), "date:2025-09-14");
  EXPECT_EQ(ev.Typ("Event.Missing", p), "empty");
  EXPECT_EQ(ev.Typ("EVENT.", p), "empty");

  ev.Setting("EventAttributes", variant::RString(R"({"sponsor":"Other Corp"})"));
  EXPECT_EQ(ev.Typ("Event.SPONSOR", p), "text:Other Corp");
  EXPECT_EQ(ev.Typ("Event.Km", p), "empty");

  ev.Setting("EventAttributes", variant::RString("not json"));
  EXPECT_EQ(ev.Typ("Event.SPONSOR", p), "empty");
}

TEST_F(EventFieldsTest, AttributeCacheIsBuiltOnceUnderConcurrentReads) {
  ev.Setting("EventAttributes", variant::RString(R"({"A":"x"})"));
  auto f = ev.Get("Event.A");
  std::vector<std::thread> ts;
  std::vector<std::string> got(8);
  for (size_t i = 0; i < got.size(); ++i) {
    ts.emplace_back([&, i] { got[i] = variant::ToString(f->GetValue(p, nullptr)); });
  }
  for (auto& t : ts) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "x");
}

TEST_F(EventFieldsTest, DependsOnTheSettings) {
  for (std::string_view name : {"Event.Name", "Event.SPONSOR", "Event.Timezone.Offset"}) {
    dependency::Dependency d;
    ev.Get(name)->AddDependency(d);
    EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{ev.settings->EntityID()})) << name;
  }
}

}  // namespace
}  // namespace omnix::eventfields
