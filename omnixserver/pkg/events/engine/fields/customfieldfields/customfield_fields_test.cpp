// Custom field values through the event's field registry: names and
// alternative names, amounts as decimals and texts with the event's
// currency, the country sub-fields of a country field, and declined names.
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::customfieldfields {
namespace {

using decimal::Decimal;

class CustomFieldFieldsTest : public ::testing::Test {
 protected:
  CustomFieldFieldsTest() {
    a = ev.Add(1, 1);
    b = ev.Add(2, 1);
    c = ev.Add(3, 1);
    fee = Define("Fee", "Gebuehr", model::CustomFieldTypeCurrency);
    home = Define("Home", "", model::CustomFieldTypeCountry);
    club = Define("Club2", "", model::CustomFieldTypeText);
    ab = Define("A.B", "", model::CustomFieldTypeText);
    ev.CustomValue(a, fee, variant::RDecimal(Decimal::FromString("1234.567").value));
    ev.CustomValue(b, fee, variant::RDecimal(Decimal::FromInt(-5)));
    ev.CustomValue(a, home, variant::RString("FRA"));
    ev.CustomValue(a, ab, variant::RString("dotted"));
  }
  int64_t Define(std::string name, std::string alt, model::CustomFieldType type) {
    model::CustomField d;
    d.Name = std::move(name);
    d.AltName = std::move(alt);
    d.FieldType = type;
    d.Enabled = true;
    return ev.CustomField(d);
  }
  bool Accepted(std::string_view name) {
    return ev.customFieldHandler->GetField(name, fields::kModeAll, nullptr).accepted;
  }

  kindtesting::Countries countries;
  kindtesting::KindEvent ev;
  gen::PartID a = 0, b = 0, c = 0;
  int64_t fee = 0, home = 0, club = 0, ab = 0;
};

TEST_F(CustomFieldFieldsTest, AmountsAsDecimalsAndAsTexts) {
  ev.Setting("EventCurrency", variant::RString("EUR"));
  ev.Setting("EventCountry", variant::RString("GER"));  // separator ","
  EXPECT_EQ(ev.Typ("Fee", a), "decimal:1234.567");
  EXPECT_EQ(ev.Typ("Fee.Decimal", a), "decimal:1234.567");
  EXPECT_EQ(ev.Typ("gebuehr", a), "decimal:1234.567");
  auto text = ev.Eval("fee.text", {a, b, c});
  ASSERT_EQ(text.Kind(), variant::ListKind::kString);
  EXPECT_EQ(variant::ToString(text.Item(0)), "1234,56 EUR");
  EXPECT_EQ(variant::ToString(text.Item(1)), "-5,00 EUR");
  EXPECT_EQ(variant::ToString(text.Item(2)), "0,00 EUR");  // no value
  EXPECT_EQ(ev.Get("FEE.TEXT")->Self(nullptr)->ToString(false, 0), "Fee");
  EXPECT_EQ(ev.Get("Gebuehr")->Self(nullptr)->ToString(false, 0), "Fee");
}

TEST_F(CustomFieldFieldsTest, DollarsAndAnEmptyCurrency) {
  ev.Setting("EventCurrency", variant::RString("USD"));  // no country: separator "."
  EXPECT_EQ(ev.Str("Fee.Text", a), "$ 1234.56");
  ev.Setting("EventCurrency", variant::RString(""));
  EXPECT_EQ(ev.Str("[Fee.TEXT]", a), "1234.56 ");
  EXPECT_EQ(ev.Str("[Fee.TEXT]", b), "-5.00 ");
}

TEST(AmountText, Forms) {
  EXPECT_EQ(AmountText(Decimal::FromString("1234.567").value, "EUR", ","), "1234,56 EUR");
  EXPECT_EQ(AmountText(Decimal::FromString("-0.5").value, "CHF", ""), "-0.50 CHF");
  EXPECT_EQ(AmountText(Decimal::FromInt(1000000), "USD", "."), "$ 1000000.00");
}

TEST_F(CustomFieldFieldsTest, CountryFieldsAndDottedNames) {
  EXPECT_EQ(ev.Typ("Home.Alpha2", a), "text:FR");
  EXPECT_EQ(ev.Typ("home.name.de", a), "text:Frankreich");
  EXPECT_EQ(ev.Typ("Home.Alpha2", b), "text:");
  EXPECT_EQ(ev.Typ("Home", a), "text:FRA");
  EXPECT_EQ(ev.Typ("A.B", a), "text:dotted");
  EXPECT_TRUE(Accepted("A.B"));
  for (const std::string& name :
       {std::string("Fee.Amount"), std::string("Fee.Text2"), std::string("Club2.Text"),
        std::string("Home.Foo"), std::string("My.Fee.Text"), std::string(".Fee"),
        std::string("Nobody"), std::string(101, 'F')}) {
    EXPECT_FALSE(Accepted(name)) << name;
  }
}

TEST_F(CustomFieldFieldsTest, ALongNameIsDeclinedEvenWhenDefined) {
  const std::string longName(101, 'L');
  Define(longName, "", model::CustomFieldTypeText);
  EXPECT_FALSE(Accepted(longName));
  Define(std::string(100, 'M'), "", model::CustomFieldTypeText);
  EXPECT_TRUE(Accepted(std::string(100, 'm')));
}

TEST_F(CustomFieldFieldsTest, IdentityAndDependencies) {
  auto r = ev.customFieldHandler->GetField("fee.text", fields::kModeAll, nullptr);
  auto* f = dynamic_cast<const Field*>(r.field.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FieldID(), fee);
  EXPECT_EQ(f->FieldName(), "Fee");
  dependency::Dependency d;
  f->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(),
            (std::vector<int64_t>{ev.customFields->EntityID(), ev.settings->EntityID()}));
}

TEST(RegisterAfterEventFields, ByTheYearOfTheEventDate) {
  EXPECT_TRUE(RegisterAfterEventFields(date::New(2024, 1, 1)));
  EXPECT_FALSE(RegisterAfterEventFields(date::New(2023, 12, 31)));
  EXPECT_FALSE(RegisterAfterEventFields(date::ZeroDateVB));
  EXPECT_FALSE(RegisterAfterEventFields(date::Date()));
}

}  // namespace
}  // namespace omnix::customfieldfields
