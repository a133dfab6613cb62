#include "omnixserver/pkg/events/engine/fields/functions/event_data.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/helpers/general/general.h"
#include "lib/helpers/unicode.h"
#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::functions {
namespace {

using decimal::Decimal;

class EventDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int64_t id : {1, 2}) {
      model::Contest c;
      c.ID = id;
      c.Name = "C" + std::to_string(id);
      c.Sex = id == 1 ? "MF" : "F";
      c.AgeStart = date::New(1980, 1, 1);
      c.AgeEnd = date::New(2005, 12, 31);
      ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
    }
  }
  gen::PartID add(int64_t bib, int64_t contest, participants::FieldChanges ch = {}) {
    const gen::PartID pid = ev.Add(bib, contest);
    if (!ch.empty()) {
      EXPECT_EQ(ev->Participants->UpdateParticipant(pid, ch, true, true, job::OmnixJob{}), nullptr);
    }
    return pid;
  }
  void setting(const char* name, const variant::Variant& v) {
    ASSERT_EQ(ev->Settings->SaveValue(name, v, 0, 0).err, nullptr);
  }
  std::vector<std::string> texts(std::string_view formula, const gen::PartIDList& pids) {
    return ev.Texts(formula, pids);
  }
  engine::testing::OpenEvent ev;
};

using V = std::vector<std::string>;

TEST_F(EventDataTest, ChipChecksWithTheChipFileOptions) {
  // 17 is a bib in the chip file; "T9" names another transponder when
  // transponders are searched.
  ASSERT_EQ(ev->Chipfile->Set("abc1;17\r\nT9;XYZ\r\n"), nullptr);
  const gen::PartID p17 = add(17, 1);
  const gen::PartID holder = add(5, 1, {{participant::FldTransponder1, variant::RString("ABC1")}});
  const gen::PartID xyz = add(6, 1, {{participant::FldTransponder2, variant::RString("xyz")}});
  const gen::PartID p42 = add(42, 1);
  const gen::PartIDList all{p17, holder, xyz, p42};

  EXPECT_EQ(texts("ChipFileHas(\"ABC1\")", {p17}), V{"1"});
  EXPECT_EQ(texts("ChipFileHas(\"nope\")", {p17}), V{"0"});
  // Identification read as a bib: only bib 17, not the holder of the code.
  EXPECT_EQ(texts("hasChip(\"abc1\")", all), (V{"1", "0", "0", "0"}));
  // A code in nobody's transponders and not in the chip file names a bib
  // only with ChipFileBibToBib 1.
  EXPECT_EQ(texts("hasChip(\"42\")", all), (V{"0", "0", "0", "0"}));
  setting("ChipFileBibToBib", variant::RInt(1));
  EXPECT_EQ(texts("hasChip(\"42\")", all), (V{"0", "0", "0", "1"}));
  // Searching transponders: the identification replaces the code.
  setting("ChipFileSearchTransponder", variant::RBool(true));
  EXPECT_EQ(texts("hasChip(\"t9\")", all), (V{"0", "0", "1", "0"}));
  // A different code per participant (its bib as text): the chip file is
  // read once, each code checked for its own participant (here through
  // ChipFileBibToBib).
  EXPECT_EQ(texts("hasChip([Bib])", all), (V{"1", "1", "1", "1"}));
  EXPECT_EQ(texts("hasChip([Bib] + 1)", all), (V{"0", "0", "0", "0"}));
  EXPECT_EQ(texts("hasChip(\"\")", {p17}), V{"0"});
  EXPECT_EQ(texts("hasChip()", {p17}), V{""});
}

TEST_F(EventDataTest, IsEligible) {
  const gen::PartID p = add(1, 1,
                            {{participant::FldDateOfBirth, variant::RDate(date::New(1990, 3, 1))},
                             {participant::FldSex, variant::RString("m")}});
  EXPECT_EQ(texts("isEligible()", {p}), V{"1"});
  EXPECT_EQ(texts("isEligible(1990)", {p}), V{"1"});
  EXPECT_EQ(texts("isEligible(1970)", {p}), V{"0"});
  EXPECT_EQ(texts("isEligible(\"\")", {p}), V{"0"});  // 1899-12-30
  EXPECT_EQ(texts("isEligible(1990; \"m\"; 2)", {p}), V{"0"});
  EXPECT_EQ(texts("isEligible(1990; \"f\"; 2)", {p}), V{"1"});
  EXPECT_EQ(texts("isEligible(1990; \"\"; 99)", {p}), V{"0"});
}

TEST_F(EventDataTest, EntryFeeLookups) {
  model::EntryFee r;
  r.Name = "Early bird";
  r.Contest = 1;
  r.Fee = Decimal::FromString("25.5").value;
  auto [ids, err] = ev->EntryFees->InsertChange({r});
  ASSERT_EQ(err, nullptr);
  const std::string id = std::to_string(ids[0]);
  const gen::PartID a = add(1, 1);
  const gen::PartID b = add(2, 1);
  EXPECT_EQ(texts("entryFeeAmount(" + id + ")", {a, b}), (V{"25.5", "25.5"}));
  EXPECT_EQ(texts("entryFeeName(" + id + ")", {a}), V{"Early bird"});
  EXPECT_EQ(texts("entryFeeAmount(999)", {a}), V{""});
  EXPECT_EQ(texts("entryFeeAmount(-1)", {a}), V{""});
  EXPECT_EQ(texts("entryFeeName(999)", {a}), V{""});
  const variant::RList none = ev.Get("entryFeeAmount()")->GetValueMulti({a}, nullptr);
  EXPECT_TRUE(none.Item(0).IsEmpty());
  dependency::Dependency d;
  ev.Get("entryFeeName(1)")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev->EntryFees->EntityID()));
}

TEST_F(EventDataTest, SettingAndItsSecrets) {
  setting("EventName", variant::RString("City Run"));
  setting("Registration_Main",
          variant::RString(R"({"Name":"Main","Key":"k1","ChangeKeySalt":"pepper",)"
                           R"("TestModeKey":"t","Type":"change_single","Title":"Join",)"
                           R"("PaymentMethods":[{"ID":1,"APIToken":"tok","Label":"Card"}]})"));
  const gen::PartID a = add(1, 1);
  EXPECT_EQ(texts("setting(\"EventName\")", {a}), V{"City Run"});
  EXPECT_EQ(texts("setting(\"NoSuchSetting\")", {a}), V{""});
  const std::string reg = texts("setting(\"Registration_Main\")", {a})[0];
  EXPECT_NE(reg.find("\"Title\":\"Join\""), std::string::npos) << reg;
  EXPECT_NE(reg.find("\"Label\":\"Card\""), std::string::npos) << reg;
  for (const char* secret : {"pepper", "k1", "TestModeKey", "tok"}) {
    EXPECT_EQ(reg.find(secret), std::string::npos) << secret << " in " << reg;
  }
  // A name per participant, as a formula.
  EXPECT_EQ(texts("setting(\"Event\" & \"Name\")", {a}), V{"City Run"});
  dependency::Dependency d;
  ev.Get("setting(\"EventName\")")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev->Settings->EntityID()));
}

TEST_F(EventDataTest, EncryptPassword) {
  const gen::PartID a = add(1, 1);
  const std::string id = ev.Text("ID", a);
  const std::string want = helpers::ToUpper(helpers::GetMD5Hash(id + "_secret"));
  EXPECT_EQ(texts("encryptPassword(\"secret\")", {a}), V{want});
  EXPECT_EQ(want.size(), 32u);
}

TEST_F(EventDataTest, FirstNameReferenceData) {
  // A sample of first names written for this test, not reference data.
  memdbtest::TempDir dir;
  std::ofstream(dir.path() + "/Names2.csv") << "Max;100;1\nKim;30;20\nAnna;0;120\n";
  information::ResetForTesting();
  (void)information::InitWithDir(dir.path());  // no countries here: only that fails
  const gen::PartID a = add(1, 1);
  EXPECT_EQ(texts("getSex(\"Max\")", {a}), V{"m"});
  EXPECT_EQ(texts("getSex(\"Kim\")", {a}), V{"m/f"});
  EXPECT_EQ(texts("getSex(\"Nobody\")", {a}), V{""});
  EXPECT_EQ(texts("getNameFrequency(\"Anna\")", {a}), V{"120"});
  EXPECT_EQ(texts("getNameFrequency(\"Nobody\")", {a}), V{"0"});
  EXPECT_TRUE(ev.Get("getSex()")->GetValueMulti({a}, nullptr).Item(0).IsEmpty());
  information::ResetForTesting();
}

}  // namespace
}  // namespace omnix::functions
