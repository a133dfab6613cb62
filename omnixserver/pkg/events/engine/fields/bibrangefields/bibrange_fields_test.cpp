// Bib-range fields through the event's field registry: name forms, and the
// properties of each participant's first matching range.
#include "omnixserver/pkg/events/engine/fields/bibrangefields/bibrange_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::bibrangefields {
namespace {

class BibRangeFieldsTest : public ::testing::Test {
 protected:
  BibRangeFieldsTest() {
    for (int64_t id : {1, 2}) {
      model::Contest c;
      c.ID = id;
      ev.Contest(c);
    }
    wide = Range(1, 100, 1, "", "wide");
    Range(50, 60, 1, "", "narrow");  // overlaps wide and comes later
    women = Range(200, 300, 2, "[Sex] = \"f\"", "women");
    others = Range(200, 300, 2, "", "everyone else");
    a = ev.Add(55, 1);
    b = ev.Add(150, 1);  // in no range of its contest
    f = ev.Add(210, 2, [](model::Participant& p) { p.Sex = "f"; });
    m = ev.Add(220, 2, [](model::Participant& p) { p.Sex = "m"; });
  }
  int64_t Range(int64_t from, int64_t to, int64_t contest, std::string filter,
                std::string comment) {
    model::BibRange r;
    r.BibStart = from;
    r.BibEnd = to;
    r.Contest = contest;
    r.Filter = std::move(filter);
    r.Comment = std::move(comment);
    r.TimeDifference = decimal::Decimal::FromInt(30);
    auto [ids, err] = ev.bibRanges->InsertChange({r});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids.empty() ? 0 : ids[0];
  }

  kindtesting::KindEvent ev;
  int64_t wide = 0, women = 0, others = 0;
  gen::PartID a = 0, b = 0, f = 0, m = 0;
};

TEST_F(BibRangeFieldsTest, NameForms) {
  for (std::string_view name : {"BibRange.BibStart", "bibrange.bibstart", "BIBRANGE.BIBSTART"}) {
    auto fld = ev.Get(name);
    ASSERT_NE(dynamic_cast<const Field*>(fld.get()), nullptr) << name;
    EXPECT_EQ(fld->ToString(false, 0), "BibRange.BibStart");
  }
  EXPECT_EQ(ev.Get("bibrange.timedifference")->ToString(false, 0), "BibRange.TimeDifference");
  BibRangeFields h(ev.bibRanges);
  for (std::string_view name : {"BIBRANGE", "BibRange.Contest", "BibRange.Filter",
                                "BibRange.Disabled", "BibRange.", "BibRangeX.ID"}) {
    EXPECT_FALSE(h.GetField(name, fields::kModeAll, nullptr).accepted) << name;
  }
}

TEST_F(BibRangeFieldsTest, PropertiesOfTheFirstMatchingRange) {
  struct Case {
    std::string text;
    std::vector<std::string> want;  // a, b, f, m, none
  };
  const std::vector<Case> cases = {
      {"BibRange.ID",
       {"int:" + std::to_string(wide), "empty", "int:" + std::to_string(women),
        "int:" + std::to_string(others), "empty"}},
      {"BibRange.BibStart", {"int:1", "empty", "int:200", "int:200", "empty"}},
      {"BibRange.BibEnd", {"int:100", "empty", "int:300", "int:300", "empty"}},
      {"BibRange.Comment", {"text:wide", "empty", "text:women", "text:everyone else", "empty"}},
      {"BibRange.TimeDifference", {"decimal:30", "empty", "decimal:30", "decimal:30", "empty"}},
      {"BibRange.FinishTimeLimit", {"decimal:0", "empty", "decimal:0", "decimal:0", "empty"}},
  };
  for (const auto& c : cases) {
    variant::RList l = ev.Eval(c.text, {a, b, f, m, 9999});
    ASSERT_EQ(l.Len(), 5) << c.text;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(kindtesting::Typed(l.Item(i)), c.want[i]) << c.text << " #" << i;
    }
  }
}

}  // namespace
}  // namespace omnix::bibrangefields
