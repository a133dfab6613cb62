// Age-group fields through the event's field registry: the name forms and
// their canonical names, and the properties of the groups that the stored
// IDs name.
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::agegroupfields {
namespace {

class AgeGroupFieldsTest : public ::testing::Test {
 protected:
  AgeGroupFieldsTest() {
    model::AgeGroup g;
    g.Name = "Men 40";
    g.NameShort = "M40";
    g.AGSet = 1;
    g.OrderPos = 5;
    model::AgeGroup h;
    h.Name = "Veterans";
    h.NameShort = "V";
    h.AGSet = 2;
    h.OrderPos = 9;
    auto [ids, err] = ev.ageGroups->InsertChange({g, h});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    if (ids.size() == 2) {
      m40 = ids[0];
      vet = ids[1];
    }
    a = ev.Add(1, 1, [&](model::Participant& p) {
      p.AgeGroup1 = m40;
      p.AgeGroup2 = vet;
    });
    b = ev.Add(2, 1, [&](model::Participant& p) { p.AgeGroup1 = 4711; });  // no such group
    c = ev.Add(3, 1, [&](model::Participant& p) { p.AgeGroup1 = m40; });
  }

  kindtesting::KindEvent ev;
  int64_t m40 = 0, vet = 0;
  gen::PartID a = 0, b = 0, c = 0;
};

TEST_F(AgeGroupFieldsTest, NameFormsAndCanonicalNames) {
  struct Case {
    std::string text, printed;
  };
  const std::vector<Case> cases = {
      {"AGEGROUP.NAME", "AgeGroup1.Name"},
      {"AgeGroup1.Name", "AgeGroup1.Name"},
      {"agegroupname1", "AgeGroup1.Name"},
      {"AGEGROUPNAME2", "AgeGroup2.Name"},
      {"agegroup2.name", "AgeGroup2.Name"},
      {"AGEGROUP.ID", "AgeGroup1.ID"},
      {"AgeGroup3.NameShort", "AgeGroup3.NameShort"},
      {"AGEGROUPNAMESHORT3", "AgeGroup3.NameShort"},
      {"AgeGroupOrderPos2", "AgeGroup2.OrderPos"},
      {"AgeGroup.OrderPos", "AgeGroup1.OrderPos"},
      {"AgeGroup1.OrderPos", "AgeGroup1.OrderPos"},
  };
  for (const auto& cs : cases) {
    auto f = ev.Get(cs.text);
    ASSERT_NE(dynamic_cast<const Field*>(f.get()), nullptr) << cs.text;
    EXPECT_EQ(f->ToString(false, 0), cs.printed) << cs.text;
  }
  auto* f = dynamic_cast<const Field*>(ev.Get("AgeGroup2.Name").get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetSource(), 48);

  AgeGroupFields h(ev.ageGroups, nullptr, nullptr, nullptr);
  for (const std::string& name :
       {std::string("AGEGROUPID1"), std::string("AGEGROUP4.NAME"), std::string("AGEGROUP1.SEX"),
        std::string("AGEGROUP1NAME"), std::string("AGEGROUPS.NAME"), std::string("AGEGROUP1"),
        std::string("AgeGroup1.Name") + std::string(22, ' ')}) {
    EXPECT_FALSE(h.GetField(name, fields::kModeAll, nullptr).accepted) << name;
  }
}

TEST_F(AgeGroupFieldsTest, PropertiesOfTheStoredGroups) {
  struct Case {
    std::string text;
    std::vector<std::string> want;  // a, b, c, none
  };
  const std::vector<Case> cases = {
      {"AgeGroup1.ID",
       {"int:" + std::to_string(m40), "int:0", "int:" + std::to_string(m40), "int:0"}},
      {"AGEGROUP1",
       {"int:" + std::to_string(m40), "int:4711", "int:" + std::to_string(m40), "int:0"}},
      {"AgeGroup1.Name", {"text:Men 40", "text:", "text:Men 40", "text:"}},
      {"AgeGroup1.NameShort", {"text:M40", "text:", "text:M40", "text:"}},
      {"AgeGroup1.OrderPos", {"int:5", "int:0", "int:5", "int:0"}},
      {"AgeGroup2.Name", {"text:Veterans", "text:", "text:", "text:"}},
      {"AgeGroup3.ID", {"int:0", "int:0", "int:0", "int:0"}},
  };
  for (const auto& cs : cases) {
    variant::RList l = ev.Eval(cs.text, {a, b, c, 9999});
    ASSERT_EQ(l.Len(), 4) << cs.text;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(kindtesting::Typed(l.Item(i)), cs.want[i]) << cs.text << " #" << i;
    }
  }
  dependency::Dependency d;
  ev.Get("AgeGroup1.Name")->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(),
            (std::vector<int64_t>{ev.participants->EntityID(), ev.ageGroups->EntityID()}));
}

}  // namespace
}  // namespace omnix::agegroupfields
