#include "omnixserver/pkg/events/command/participantscmd/participants.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::participantscmd {
namespace {

using command::testing::TestEvent;

date::Date D(int y, int m, int d) { return date::New(y, m, d); }

// The names resolved by the event's registry, in the given order.
FieldValues Resolve(engine::Engine& e, std::vector<std::pair<std::string, variant::Variant>> in) {
  FieldValues out;
  for (auto& [name, v] : in) out.emplace_back(e.Fields->GetField(name, nullptr), std::move(v));
  return out;
}

std::shared_ptr<const model::Participant> Rec(TestEvent& ev, gen::PartID pid) {
  auto [rec, err] = ev.e->Participants->Get(pid);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  return rec;
}

// ---- Dates of birth ----

TEST(ParseDateText, EveryForm) {
  struct Case {
    std::string text;
    int64_t country;
    std::string special;
    date::Date want;
  };
  const std::vector<Case> cases = {
      {"24.12.1980", 276, "", D(1980, 12, 24)},
      {"1980-12-24", 276, "", D(1980, 12, 24)},
      {"12/24/1980", 840, "", D(1980, 12, 24)},
      {"24/12/1980", 276, "", D(1980, 12, 24)},
      {"24/12/1980", 0, "", D(1980, 12, 24)},
      {"5.3.80", 0, "", D(1980, 3, 5)},
      {"5.3.26", 0, "", D(2026, 3, 5)},
      {"5.3.27", 0, "", D(1927, 3, 5)},
      {"31.02.2020", 0, "", D(2020, 3, 2)},
      {"31.4.2020", 0, "", D(2020, 5, 1)},
      {"1980-1-2", 0, "", D(1980, 1, 2)},
      {"2020", 0, "", date::ZeroDateVB},
      {"abc", 0, "", date::ZeroDateVB},
      {"", 0, "", date::ZeroDateVB},
      {"1.13.2020", 0, "", date::ZeroDateVB},
      {"32.1.2020", 0, "", date::ZeroDateVB},
      {"x.1.2020", 0, "", date::ZeroDateVB},
      {"1.1.x", 0, "", date::ZeroDateVB},
      {"19801224", 0, "yyyymmdd", D(1980, 12, 24)},
      {"24|12|80", 0, "dd|mm|yy", D(1980, 12, 24)},
      {"24|12|05", 0, "dd|mm|yy", D(2005, 12, 24)},
      // A day beyond the month's end fails the special format; the general
      // forms still carry it over.
      {"31.04.2020", 0, "dd.mm.yyyy", D(2020, 5, 1)},
      {"20200431", 0, "yyyymmdd", date::ZeroDateVB},
  };
  for (const Case& c : cases) {
    date::Date got = ParseDateText(c.text, c.country, c.special, 2026);
    EXPECT_EQ(got.String(), c.want.String()) << c.text << " " << c.special;
    EXPECT_EQ(got.IsZero(), c.want.IsZero()) << c.text;
  }
}

TEST(ParseAnyDate, ReadsEventSettings) {
  TestEvent ev;
  ev.SetSetting("EventCountry", variant::RInt(840));
  EXPECT_EQ(ParseAnyDate(*ev.e, "12/24/1980").String(), "1980-12-24");
  ev.SetSetting("EventCountry", variant::RInt(276));
  EXPECT_EQ(ParseAnyDate(*ev.e, "24/12/1980").String(), "1980-12-24");
  ev.SetSetting("SpecialDateFormat", variant::RString("yyyymmdd"));
  EXPECT_EQ(ParseAnyDate(*ev.e, "19801224").String(), "1980-12-24");
}

// ---- UpdateParticipant ----

class UpdateTest : public ::testing::Test {
 protected:
  errors::Error Update(gen::PartID pid,
                       std::vector<std::pair<std::string, variant::Variant>> values) {
    errors::Error err;
    errors::Error jerr = ev.hub->Sync().WriteJob(false, ev.jb, [&] {
      err = UpdateParticipant(*ev.e, pid, Resolve(*ev.e, std::move(values)), false, ev.jb);
      return err;
    });
    EXPECT_EQ(jerr, err);
    return err;
  }

  TestEvent ev;
};

TEST_F(UpdateTest, ColumnsAndDates) {
  gen::PartID p = ev.AddParticipant(1);
  ASSERT_EQ(Update(p, {{"Lastname", variant::RString("Smith")},
                       {" firstname ", variant::RString("Ann")},
                       {"DATEOFBIRTH", variant::RString("24.12.1980")}}),
            nullptr);
  auto r = Rec(ev, p);
  EXPECT_EQ(r->Lastname, "Smith");
  EXPECT_EQ(r->DateOfBirth.String(), "1980-12-24");

  // An empty date of birth and a year in one update: the year wins in
  // either order.
  ASSERT_EQ(Update(p, {{"DateOfBirth", variant::RString("")}, {"Year", variant::RInt(1990)}}),
            nullptr);
  EXPECT_EQ(Rec(ev, p)->DateOfBirth.String(), "1990-01-01");
  ASSERT_EQ(Update(p, {{"Year", variant::RInt(1991)}, {"DateOfBirth", variant::RString("")}}),
            nullptr);
  EXPECT_EQ(Rec(ev, p)->DateOfBirth.String(), "1991-01-01");

  // A date value goes in as it is.
  ASSERT_EQ(Update(p, {{"DateOfBirth", variant::RDate(D(2001, 2, 3))}}), nullptr);
  EXPECT_EQ(Rec(ev, p)->DateOfBirth.String(), "2001-02-03");
}

TEST_F(UpdateTest, AgeFromEventDate) {
  gen::PartID p = ev.AddParticipant(1);
  ev.SetSetting("EventDate", variant::RDate(D(2025, 6, 14)));
  ASSERT_EQ(Update(p, {{"AGE", variant::RInt(30)}}), nullptr);
  EXPECT_EQ(Rec(ev, p)->DateOfBirth.String(), "1995-06-14");
}

TEST_F(UpdateTest, BibErrorsPassThrough) {
  gen::PartID p = ev.AddParticipant(1);
  ev.AddParticipant(2);
  errors::Error err = Update(p, {{"Bib", variant::RInt(2)}});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(Rec(ev, p)->Bib, 1);
}

TEST_F(UpdateTest, EntryFeePaidFlag) {
  gen::PartID p = ev.AddParticipant(1);
  const int64_t bit = int64_t{1} << 26;
  const int64_t before = Rec(ev, p)->Booleans;
  ASSERT_EQ(Update(p, {{"EntryFeePaid", variant::RBool(true)}}), nullptr);
  auto r = Rec(ev, p);
  EXPECT_EQ(r->Booleans, before | bit);
  EXPECT_EQ(r->PaidEntryFee.ToString(), "0");  // no entry fee rules: the fee is 0

  ASSERT_EQ(Update(p, {{"PaidEntryFee", variant::RDecimal(decimal::Decimal::FromInt(12))}}),
            nullptr);
  ASSERT_EQ(Update(p, {{"EntryFeePaid", variant::RBool(false)}}), nullptr);
  r = Rec(ev, p);
  EXPECT_EQ(r->Booleans, before & ~bit);
  EXPECT_EQ(r->PaidEntryFee.ToString(), "0");

  // The state unchanged: nothing is written, the paid fee stays.
  ASSERT_EQ(Update(p, {{"PaidEntryFee", variant::RDecimal(decimal::Decimal::FromInt(7))}}),
            nullptr);
  ASSERT_EQ(Update(p, {{"EntryFeePaid", variant::RBool(false)}}), nullptr);
  EXPECT_EQ(Rec(ev, p)->PaidEntryFee.ToString(), "7");
}

TEST_F(UpdateTest, ResultTimes) {
  ev.AddResult(1, "Finish", "");
  gen::PartID p = ev.AddParticipant(1);
  ASSERT_EQ(Update(p, {{"TIMETEXT1", variant::RString("1:02:03,5")}}), nullptr);
  auto env = gen::NewGetValueEnv();
  auto dec = ev.e->Fields->GetField("T1", nullptr);
  EXPECT_EQ(dec->GetValue(p, env.get()).toDecimal().ToString(), "3723.5");
  ASSERT_EQ(Update(p, {{"TIMEINFO1", variant::RString("manual")}}), nullptr);
  env = gen::NewGetValueEnv();
  EXPECT_EQ(dec->GetValue(p, env.get()).toDecimal().ToString(), "3723.5");
  EXPECT_EQ(ev.e->Fields->GetField("TIMEINFO1", nullptr)->GetValue(p, env.get()).toString(),
            "manual");
}

TEST_F(UpdateTest, AgeGroupByNameAndFormulasIgnored) {
  model::AgeGroup ag;
  ag.Name = "Seniors";
  ag.NameShort = "SEN";
  ag.AGSet = 1;
  auto [ids, err] = ev.e->AgeGroups->InsertChange({ag});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 1u);
  gen::PartID p = ev.AddParticipant(1);
  ASSERT_EQ(Update(p, {{"AGEGROUP1.NAME", variant::RString("sen")}}), nullptr);
  EXPECT_EQ(Rec(ev, p)->AgeGroup1, ids[0]);
  ASSERT_EQ(Update(p, {{"AGEGROUP1.NAME", variant::RString("nobody")},
                       {"[Bib]+1", variant::RInt(5)},
                       {"NoSuchFieldAtAll", variant::RInt(5)}}),
            nullptr);
  EXPECT_EQ(Rec(ev, p)->AgeGroup1, 0);
  EXPECT_EQ(Rec(ev, p)->Bib, 1);
}

TEST_F(UpdateTest, PasswordStoredAsDigest) {
  gen::PartID p = ev.AddParticipant(1);
  ASSERT_EQ(Update(p, {{"Password", variant::RString("secret")}}), nullptr);
  auto [held, err] = ev.e->Participants->ParticipantByPID(p);
  ASSERT_EQ(err, nullptr);
  EXPECT_NE(held->Password(), "secret");
  EXPECT_EQ(held->Password(), held->EncryptPassword("secret"));
}

TEST_F(UpdateTest, CustomFieldWrittenAndFailureFailsTheSave) {
  model::CustomField cf;
  cf.Name = "Shirt";
  cf.Enabled = true;
  auto [ids, err] = ev.e->CustomFields->InsertChange({cf});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  gen::PartID p = ev.AddParticipant(1);
  ASSERT_EQ(Update(p, {{"Shirt", variant::RString("XL")}}), nullptr);
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(ev.e->Fields->GetField("Shirt", nullptr)->GetValue(p, env.get()).toString(), "XL");
  // A participant that does not exist: the store refuses, and so does the save.
  EXPECT_NE(Update(999, {{"Shirt", variant::RString("S")}}), nullptr);
}

// ---- Bib proposals ----

class BibTest : public ::testing::Test {
 protected:
  BibTest() : p(*ev.e, ev.hub->Sync()) {
    for (int64_t id : {1, 2}) {
      model::Contest c;
      c.ID = id;
      c.Name = "Contest " + std::to_string(id);
      EXPECT_EQ(ev.e->Contests->InsertChange(0, c).err, nullptr);
    }
  }

  int64_t Bib(errors::Result<int64_t> r) {
    EXPECT_EQ(r.err, nullptr) << errors::Text(r.err);
    return r.value;
  }
  int64_t AddRange(int64_t from, int64_t to, int64_t contest, bool disabled = false,
                   std::string filter = "") {
    model::BibRange r;
    r.BibStart = from;
    r.BibEnd = to;
    r.Contest = contest;
    r.Disabled = disabled;
    r.Filter = std::move(filter);
    auto [ids, err] = ev.e->BibRanges->InsertChange({r});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids.empty() ? 0 : ids[0];
  }

  TestEvent ev;
  Participants p;
};

TEST_F(BibTest, EmptyEvent) {
  // The hub carries the event's participant commands.
  ASSERT_NE(ev.hub->Participants(), nullptr);
  EXPECT_EQ(Bib(ev.hub->Participants()->GetNewBib(true, 0)), 1);
  EXPECT_EQ(Bib(p.GetNewBib(true, 0)), 1);
  EXPECT_EQ(Bib(p.GetNewBib(false, 0)), 1);
}

TEST_F(BibTest, BetweenAndAfterTakenBibs) {
  for (int64_t b : {1, 2, 3, 5}) ev.AddParticipant(b);
  EXPECT_EQ(Bib(p.GetNewBib(true, 0)), 4);
  EXPECT_EQ(Bib(p.GetNewBib(false, 0)), 6);
}

TEST_F(BibTest, ForbiddenBibsAreSkipped) {
  for (int64_t b : {1, 2, 3}) ev.AddParticipant(b);
  ev.SetSetting("ForbiddenBibs", variant::RString("4;6-7"));
  EXPECT_EQ(Bib(p.GetNewBib(true, 0)), 5);
  ev.AddParticipant(5);
  EXPECT_EQ(Bib(p.GetNewBib(false, 0)), 8);
  // A preferred bib that is free but forbidden, or below the minimum, is
  // not taken.
  EXPECT_EQ(Bib(p.FreeBib(false, 0, 4)), 8);
  auto fb = p.ForbiddenBibs();
  EXPECT_EQ(fb, (std::vector<int64_t>{4, 6, 7}));
}

TEST_F(BibTest, PreferredBibWithoutContest) {
  for (int64_t b = 1; b <= 10; ++b) ev.AddParticipant(b);
  EXPECT_EQ(Bib(p.FreeBib(false, 0, 50)), 50);
  EXPECT_EQ(Bib(p.FreeBib(true, 0, 50)), 50);
  ev.AddParticipant(12);
  EXPECT_EQ(Bib(p.FreeBib(true, 0, 5)), 13);
  EXPECT_EQ(Bib(p.FreeBib(false, 0, 5)), 11);
}

TEST_F(BibTest, ContestWithoutRangeGoesAboveAllRanges) {
  AddRange(1, 200, 2);
  for (int64_t b = 1; b <= 150; b += 7) ev.AddParticipant(b);
  ev.AddParticipant(150);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(false, 180, 1)), 201);
}

TEST_F(BibTest, RangesOfTheContest) {
  AddRange(1, 100, 1);
  AddRange(101, 200, 2);
  AddRange(201, 300, 1, /*disabled=*/true);
  for (int64_t b : {1, 2, 3, 10, 150}) ev.AddParticipant(b);
  // In between: the first free bib of the contest's enabled ranges.
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(true, 0, 1)), 4);
  // Above the highest held bib of the range, gaps left alone.
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(false, 0, 1)), 11);
  // A preferred bib inside an enabled range is taken, inside a disabled one not.
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(false, 50, 1)), 50);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(false, 250, 1)), 11);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(true, 0, 2)), 101);
}

TEST_F(BibTest, FullRangeFallsBack) {
  AddRange(1, 100, 1);
  for (int64_t b = 1; b <= 100; ++b) ev.AddParticipant(b);
  ev.AddParticipant(150);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(false, 0, 1)), 151);
  AddRange(300, 400, 2);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(false, 0, 1)), 401);
  // In between: the gap search skips every range, also of other contests.
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(true, 0, 1)), 101);
}

TEST_F(BibTest, DisabledRangeIsSkippedByTheGapSearch) {
  AddRange(5, 8, 2, /*disabled=*/true);
  AddRange(20, 30, 1);
  for (int64_t b : {1, 2, 3, 4}) ev.AddParticipant(b);
  for (int64_t b = 20; b <= 30; ++b) ev.AddParticipant(b);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForContest(true, 0, 1)), 9);
}

TEST_F(BibTest, OwnBibCountsAsFree) {
  AddRange(1, 3, 1);
  ev.AddParticipant(1, 1);
  ev.AddParticipant(2, 1);
  gen::PartID me = ev.AddParticipant(3, 1);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForPID(false, 0, me)), 3);
  EXPECT_EQ(Bib(p.GetNewBibInRangesForPID(true, 0, me)), 3);
}

TEST_F(BibTest, RangeFiltersSeeUnsavedChanges) {
  AddRange(1, 100, 1, false, "[Sex]=\"m\"");
  AddRange(101, 200, 1, false, "[Sex]=\"f\"");
  variant::VariantMap rec{{"Contest", variant::RInt(1)}, {"sex", variant::RString("f")}};
  EXPECT_EQ(Bib(p.GetNewBibInRangesForRecord(true, 0, rec)), 101);
  auto [ranges, err] = p.BibRanges(0, rec);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].BibStart, 101);
  // No temporary copy is left behind.
  EXPECT_TRUE(ev.e->Participants->GetDummyPIDs(0).empty());
  EXPECT_EQ(errors::No(p.BibRanges(77, {}).err), -400);
}

TEST_F(BibTest, FreeBibInRange) {
  int64_t id = AddRange(10, 20, 1);
  ev.AddParticipant(10);
  ev.AddParticipant(12);
  EXPECT_EQ(Bib(p.FreeBibInRange(true, id)), 13);
  EXPECT_EQ(Bib(p.FreeBibInRange(false, id)), 11);
  auto r = p.FreeBibInRange(true, id + 100);
  EXPECT_EQ(errors::No(r.err), -404);
}

}  // namespace
}  // namespace omnix::participantscmd
