// Country fields over the participant's NATION and COUNTRY columns, with a
// small sample of country data: every way to name a country, the
// sub-fields, their text forms and the values of an unknown country.
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::countryfields {
namespace {

class CountryFieldsTest : public ::testing::Test {
 protected:
  kindtesting::Countries countries;
  kindtesting::KindEvent ev;

  gen::PartID WithNation(std::string nation, int64_t bib) {
    return ev.Add(bib, 1, [&](model::Participant& p) {
      p.Nation = nation;
      p.Country = "FRA";
    });
  }
};

TEST_F(CountryFieldsTest, ANationGivenInAnyFormFindsTheCountry) {
  const std::vector<std::string> forms = {"GER", "DEU", "Germany", "276",         "de",
                                          "deu", "ger", "GERMANY", "Deutschland", "DE"};
  gen::PartIDList pids;
  int64_t bib = 1;
  for (const auto& f : forms) pids.push_back(WithNation(f, bib++));
  variant::RList iso = ev.Eval("Nation.ISONumber", pids);
  ASSERT_EQ(iso.Kind(), variant::ListKind::kInt);
  for (size_t i = 0; i < forms.size(); ++i) {
    EXPECT_EQ(iso.As<variant::IntList>()[i], 276) << forms[i];
  }
}

TEST_F(CountryFieldsTest, SubFieldsTheirValuesAndTextForms) {
  const gen::PartID de = WithNation("GER", 1);
  const gen::PartID empty = WithNation("", 2);
  const gen::PartID unknown = WithNation("Atlantis", 3);
  struct Case {
    std::string text, printed;
    std::vector<std::string> want;  // de, empty, unknown
  };
  const std::vector<Case> cases = {
      {"Nation.Alpha2", "NATION.Alpha2", {"text:DE", "text:", "text:"}},
      {"nation.alpha3", "NATION.Alpha3", {"text:DEU", "text:", "text:"}},
      {"Nation.IOCName", "NATION.IOCName", {"text:GER", "text:", "text:"}},
      {"Nation.UCIName", "NATION.UCIName", {"text:GER", "text:", "text:"}},
      {"Nation.ISONumber", "NATION.ISONumber", {"int:276", "int:0", "int:0"}},
      {"Nation.Name", "NATION.Name", {"text:Deutschland", "text:", "text:"}},
      {"Nation.HomeName", "NATION.Name", {"text:Deutschland", "text:", "text:"}},
      {"Nation.IntName", "NATION.Name.en", {"text:Germany", "text:", "text:"}},
      {"nation.name.FR", "NATION.Name.fr", {"text:Allemagne", "text:", "text:"}},
      {"Nation.Name.xx", "NATION.Name.xx", {"text:", "text:", "text:"}},
      {"Nation.Name.", "NATION.Name.", {"text:", "text:", "text:"}},
      {"Nation.Flag", "NATION.Flag", {"text:[img:/graphics/flags/DE.svg]", "text:", "text:"}},
      {"Nation.DeciSep", "NATION.DeciSep", {"text:,", "text:", "text:"}},
      {"Nation.AreaCode", "NATION.AreaCode", {"text:49", "text:", "text:"}},
      {"Nation.Currency", "NATION.Currency", {"text:EUR", "text:", "text:"}},
      {"Nation.CurrencyName", "NATION.CurrencyName", {"text:Euro", "text:", "text:"}},
      {"Nation.CurrencyFracName", "NATION.CurrencyFracName", {"text:Cent", "text:", "text:"}},
      {"Nation.IsEU", "NATION.IsEU", {"bool:true", "bool:false", "bool:false"}},
      {"Nation.MultiName",
       "NATION.MultiName",
       {"text:{de:Deutschland|en:Germany|fr:Allemagne}", "text:{}", "text:{}"}},
      {"Country.Alpha2", "COUNTRY.Alpha2", {"text:FR", "text:FR", "text:FR"}},
      {"country.intname", "COUNTRY.Name.en", {"text:France", "text:France", "text:France"}},
  };
  for (const auto& c : cases) {
    auto f = ev.Get(c.text);
    ASSERT_NE(dynamic_cast<const Field*>(f.get()), nullptr) << c.text;
    EXPECT_EQ(f->ToString(false, 0), c.printed) << c.text;
    variant::RList l = f->GetValueMulti({de, empty, unknown}, nullptr);
    ASSERT_EQ(l.Len(), 3) << c.text;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(kindtesting::Typed(l.Item(i)), c.want[i]) << c.text << " #" << i;
    }
  }
}

TEST_F(CountryFieldsTest, DeclinedNames) {
  for (const std::string& name : {std::string("Country."), std::string("Nation.Foo"),
                                  std::string("COUNTRY.NAME.") + std::string(18, 'x'),
                                  std::string("Nation"), std::string("Nationality.Name")}) {
    EXPECT_FALSE(ev.countryHandler->GetField(name, fields::kModeAll, nullptr).accepted) << name;
  }
  EXPECT_TRUE(
      ev.countryHandler->GetField("COUNTRY.NAME." + std::string(17, 'x'), fields::kModeAll, nullptr)
          .accepted);
}

TEST_F(CountryFieldsTest, DependsOnItsSourceOnly) {
  dependency::Dependency d;
  ev.Get("Nation.Alpha3")->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{ev.participants->EntityID()}));
  auto* f = dynamic_cast<const Field*>(ev.Get("Nation.Alpha3").get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetSource()->ToString(false, 0), "NATION");
}

}  // namespace
}  // namespace omnix::countryfields
