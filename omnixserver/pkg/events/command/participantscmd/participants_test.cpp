#include "omnixserver/pkg/events/command/participantscmd/participants.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/history/history.h"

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

// ---- Write commands ----

class WriteTest : public ::testing::Test {
 protected:
  WriteTest() : p(*ev.e, ev.hub->Sync()) {}

  int64_t BibOf(gen::PartID pid) { return Rec(ev, pid)->Bib; }
  int64_t HistoryCount(int64_t recordID, int64_t field) {
    history::Filter f;
    f.PID = {recordID};
    f.Field = {field};
    auto [n, err] = ev.e->History()->Count(&f);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return n;
  }

  TestEvent ev;
  Participants p;
};

TEST_F(WriteTest, GetPIDFromBibOrID) {
  gen::PartID a = ev.AddParticipant(7);
  const int64_t id = Rec(ev, a)->ID;
  EXPECT_EQ(p.GetPIDFromBibOrID(7, 0, true).value, a);
  EXPECT_EQ(p.GetPIDFromBibOrID(0, id, true).value, a);
  auto none = p.GetPIDFromBibOrID(0, 0, false);
  EXPECT_EQ(none.err, nullptr);
  EXPECT_EQ(none.value, 0);
  struct Case {
    int64_t bib, id;
    bool need;
    std::string msg;
  };
  for (const Case& c : std::vector<Case>{{7, id, true, "both bib and pid given"},
                                         {8, 0, true, "bib not found"},
                                         {0, 99, false, "pid not found"},
                                         {0, 0, true, "neither bib nor pid given"}}) {
    auto r = p.GetPIDFromBibOrID(c.bib, c.id, c.need);
    EXPECT_EQ(errors::Text(r.err), c.msg);
    EXPECT_EQ(errors::No(r.err), -400);
  }
}

TEST_F(WriteTest, SaveValueAndExpression) {
  gen::PartID a = ev.AddParticipant(7);
  ASSERT_EQ(p.SaveValue(a, false, "Lastname", "Miller", ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->Lastname, "Miller");
  ASSERT_EQ(p.SaveExpression(a, false, "Firstname", "[Lastname] & \"-\" & [Bib]", ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->Firstname, "Miller-7");
  // A lone OPJSON value is saved without a write job.
  ASSERT_EQ(p.SaveValue(a, true, "opjson", "{\"a\":1}", ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->OPJSON, "{\"a\":1}");
}

TEST_F(WriteTest, SaveFieldsCreatesAndStopsAtTheFirstError) {
  gen::PartID a = ev.AddParticipant(1);
  std::vector<SaveFieldsRecord> recs(3);
  recs[0].PID = a;
  recs[0].Data["Lastname"] = variant::RString("A");
  recs[1].PID = 0;
  recs[1].Data["bib"] = variant::RInt(20);
  recs[1].Data["Lastname"] = variant::RString("New");
  recs[2].PID = 0;
  recs[2].Data["Lastname"] = variant::RString("NoBib");
  errors::Error err = p.SaveFields(recs, false, ev.jb);
  EXPECT_EQ(errors::Text(err), "no bib given");
  EXPECT_EQ(Rec(ev, a)->Lastname, "A");
  auto [created, ok] = ev.e->Participants->PIDByBib(20);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Rec(ev, created)->Lastname, "New");
  EXPECT_EQ(Rec(ev, created)->CreatedBy, "tester");
}

TEST_F(WriteTest, DeleteRefusesEverythingAndSelectsByFilter) {
  gen::PartID a = ev.AddParticipant(1);
  ev.AddParticipant(2);
  ev.AddParticipant(3);
  EXPECT_EQ(errors::No(p.Delete(0, 0, "", ev.jb)), -400);
  EXPECT_EQ(ev.e->Participants->Count(), 3);
  EXPECT_EQ(p.Delete(0, 0, "[Bib]>100", ev.jb), nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 3);
  EXPECT_EQ(p.Delete(0, 0, "[Bib]>=2", ev.jb), nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 1);
  EXPECT_EQ(p.Delete(a, 0, "", ev.jb), nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 0);
}

TEST_F(WriteTest, ResetIDs) {
  gen::PartID a = ev.AddParticipant(1);
  EXPECT_EQ(errors::Text(p.ResetIDs(ev.jb)), "cannot reset IDs, file has participants");
  ASSERT_EQ(p.Delete(a, 0, "", ev.jb), nullptr);
  ASSERT_EQ(p.ResetIDs(ev.jb), nullptr);
  auto [r, err] = p.New(5, 0, false, 0, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(r.ID, 1);
}

TEST_F(WriteTest, NewProposesBibsAndCopies) {
  for (int64_t b = 1; b <= 10; ++b) ev.AddParticipant(b);
  ASSERT_EQ(p.Delete(0, 0, "[Bib]=4", ev.jb), nullptr);
  auto [r1, e1] = p.New(0, 0, false, 0, ev.jb);
  ASSERT_EQ(e1, nullptr) << errors::Text(e1);
  EXPECT_EQ(r1.Bib, 11);
  auto [r2, e2] = p.New(0, 0, true, 0, ev.jb);
  ASSERT_EQ(e2, nullptr);
  EXPECT_EQ(r2.Bib, 4);

  gen::PartID src = p.GetPIDFromBibOrID(11, 0, true).value;
  ASSERT_EQ(p.SaveValue(src, false, "Lastname", "Original", ev.jb), nullptr);
  auto [r3, e3] = p.New(50, 0, false, r1.ID, ev.jb);
  ASSERT_EQ(e3, nullptr) << errors::Text(e3);
  gen::PartID cp = p.GetPIDFromBibOrID(50, 0, true).value;
  EXPECT_EQ(Rec(ev, cp)->Lastname, "Original");
  EXPECT_NE(Rec(ev, cp)->ID, r1.ID);
  EXPECT_EQ(r3.ID, Rec(ev, cp)->ID);
  EXPECT_EQ(errors::Text(p.New(60, 0, false, 9999, ev.jb).err), "copyOf pid not found");
  // A bib in use is refused by the table.
  EXPECT_EQ(errors::No(p.New(50, 0, false, 0, ev.jb).err), -400);
}

TEST_F(WriteTest, SwapBibsThroughATemporaryBib) {
  gen::PartID a = ev.AddParticipant(5);
  gen::PartID b = ev.AddParticipant(9);
  ev.AddParticipant(120);
  ASSERT_EQ(p.SwapBibs(a, b, ev.jb), nullptr);
  EXPECT_EQ(BibOf(a), 9);
  EXPECT_EQ(BibOf(b), 5);
  // Participant 1 moved twice (to 121, then to 9), participant 2 once.
  EXPECT_EQ(HistoryCount(Rec(ev, a)->ID, participant::FldBib), 2);
  EXPECT_EQ(HistoryCount(Rec(ev, b)->ID, participant::FldBib), 1);
  EXPECT_FALSE(ev.e->Participants->PIDByBib(121).second);
}

TEST_F(WriteTest, CreateBlanks) {
  for (int64_t b = 1; b <= 10; ++b) ev.AddParticipant(b);
  ev.SetSetting("ForbiddenBibs", variant::RString("50"));
  ASSERT_EQ(p.CreateBlanks(1, 100, 0, true, ev.jb), nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 99);
  ASSERT_EQ(p.CreateBlanks(1, 100, 0, false, ev.jb), nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 100);
  ASSERT_EQ(p.CreateBlanks(200, 100, 0, false, ev.jb), nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 100);
}

TEST_F(WriteTest, ResetBibsBySortSkippingForbiddenAndOthers) {
  struct P {
    int64_t bib;
    std::string last, first;
  };
  std::vector<gen::PartID> pids;
  for (const P& x : std::vector<P>{
           {10, "Brown", "Al"}, {11, "Adams", "Bo"}, {12, "Adams", "Cy"}, {2, "Zed", "Outside"}}) {
    gen::PartID id = ev.AddParticipant(x.bib);
    ASSERT_EQ(p.SaveValue(id, true, "Lastname", x.last, ev.jb), nullptr);
    ASSERT_EQ(p.SaveValue(id, true, "Firstname", x.first, ev.jb), nullptr);
    pids.push_back(id);
  }
  ev.SetSetting("ForbiddenBibs", variant::RString("3"));
  ASSERT_EQ(p.ResetBibs("Lastname,Firstname DESC", 1, false, "[Bib]>=10", false, ev.jb), nullptr);
  EXPECT_EQ(BibOf(pids[2]), 1);  // Adams Cy
  EXPECT_EQ(BibOf(pids[1]), 4);  // Adams Bo: 2 held outside the selection, 3 forbidden
  EXPECT_EQ(BibOf(pids[0]), 5);  // Brown Al
  EXPECT_EQ(BibOf(pids[3]), 2);
}

TEST_F(WriteTest, DataManipulationAndBankData) {
  gen::PartID a = ev.AddParticipant(1);
  gen::PartID b = ev.AddParticipant(2);
  ASSERT_EQ(p.DataManipulation("[Bib]=2", false, {{"Club", "\"Club \" & [Bib]"}}, ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->Club, "");
  EXPECT_EQ(Rec(ev, b)->Club, "Club 2");

  ASSERT_EQ(p.SaveValue(a, false, "Bankname", "Bank A", ev.jb), nullptr);
  ASSERT_EQ(p.SaveValue(b, false, "Bankname", "Bank B", ev.jb), nullptr);
  EXPECT_EQ(HistoryCount(Rec(ev, a)->ID, participant::FldBankName), 1);
  ASSERT_EQ(p.ClearBankInformation(a, 0, "", ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->Bankname, "");
  EXPECT_EQ(Rec(ev, b)->Bankname, "Bank B");
  EXPECT_EQ(HistoryCount(Rec(ev, a)->ID, participant::FldBankName), 0);
  EXPECT_EQ(HistoryCount(Rec(ev, b)->ID, participant::FldBankName), 1);
  ASSERT_EQ(p.ClearBankInformation(0, 0, "[Bib]=2", ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, b)->Bankname, "");
  EXPECT_EQ(HistoryCount(Rec(ev, b)->ID, participant::FldBankName), 0);
}

TEST_F(WriteTest, ReassignAgeGroups) {
  model::AgeGroup all;
  all.Name = "All";
  all.AGSet = 1;
  all.DateStart = D(1900, 1, 1);
  all.DateEnd = D(2100, 1, 1);
  auto [ids, err] = ev.e->AgeGroups->InsertChange({all});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  gen::PartID a = ev.AddParticipant(1);
  gen::PartID b = ev.AddParticipant(2);
  ASSERT_EQ(p.SaveValue(a, true, "DateOfBirth", "1.1.1980", ev.jb), nullptr);
  ASSERT_EQ(p.SaveValue(b, true, "DateOfBirth", "1.1.1981", ev.jb), nullptr);
  ASSERT_EQ(p.SaveValue(b, true, "AgeGroup1", "77", ev.jb), nullptr);  // names no age group
  ASSERT_EQ(p.ReassignAgeGroupsWriteJob(0, 0, 1, true, ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->AgeGroup1, ids[0]);
  EXPECT_EQ(Rec(ev, b)->AgeGroup1, ids[0]);
  // Set 9 names no set: nothing is written.
  ASSERT_EQ(p.SaveValue(a, true, "AgeGroup1", "0", ev.jb), nullptr);
  ASSERT_EQ(p.ReassignAgeGroupsWriteJob(0, 0, 9, false, ev.jb), nullptr);
  EXPECT_EQ(Rec(ev, a)->AgeGroup1, 0);
}

TEST_F(WriteTest, EntryFeesJSON) {
  gen::PartID a = ev.AddParticipant(3);
  auto [m, err] = p.EntryFeesJSON({a});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m.contains("3"));
  EXPECT_NE(p.EntryFeesJSON({a, 999}).err, nullptr);
}

// ---- Read-out ----

TEST(ReadOut, NamesInOrderCompositesAndChanges) {
  TestEvent ev;
  Participants p(*ev.e, ev.hub->Sync());
  gen::PartID a = ev.AddParticipant(4);
  ASSERT_EQ(p.SaveValue(a, true, "Lastname", "Stored", ev.jb), nullptr);
  ASSERT_EQ(p.SaveValue(a, true, "Password", "pw", ev.jb), nullptr);
  auto [m, err] = p.GetFieldsFromPID(a, {"Bib", "bib", "ranks[]", "TeamScoresRT[]", "Password"});
  ASSERT_EQ(err, nullptr);
  auto [text, merr] = m.MarshalJSON();
  ASSERT_EQ(merr, nullptr);
  EXPECT_EQ(text, R"({"Bib":4,"bib":4,"ranks[]":null,"TeamScoresRT[]":null,"Password":null})");

  auto [c, cerr] = p.GetFieldsWithChanges(a, {"Lastname", "[Bib]+1"},
                                          {{"Lastname", variant::RString("Changed")},
                                           {"Bib", variant::RInt(9)},
                                           {"[Bib]*2", variant::RInt(1)}});
  ASSERT_EQ(cerr, nullptr);
  EXPECT_EQ(c.MarshalJSON().value, R"({"Lastname":"Changed","[Bib]+1":10})");
  EXPECT_EQ(Rec(ev, a)->Lastname, "Stored");
  EXPECT_TRUE(ev.e->Participants->GetDummyPIDs(0).empty());
}

TEST(ReadOut, SplitsLegsAndTimes) {
  TestEvent ev;
  Participants p(*ev.e, ev.hub->Sync());
  model::Contest c;
  c.ID = 1;
  c.Name = "Ten";
  c.TimeFormat = "hh:mm:ss";
  ASSERT_EQ(ev.e->Contests->InsertChange(0, c).err, nullptr);
  std::vector<model::Split> defs;
  int64_t id = 0;
  for (auto [name, type] : {std::pair<std::string, int64_t>{"Km5", model::SplitTypeSplit},
                            {"Mid", model::SplitTypeInternal},
                            {"Finish", model::SplitTypeSplit},
                            {"Run", model::SplitTypeLeg}}) {
    model::Split sp;
    sp.ID = -(++id);
    sp.Contest = 1;
    sp.Name = name;
    sp.TimingPoint = type == model::SplitTypeLeg ? "" : name;
    sp.SplitType = type;
    sp.OrderPos = id * 10;
    sp.Distance = decimal::Decimal::FromInt(5000 * id);
    defs.push_back(sp);
  }
  ASSERT_EQ(ev.e->Splits->InsertChange(defs).err, nullptr);
  std::vector<omnix::results::ResultWithOldID> results(1);
  results[0].ID = 1;
  results[0].Name = "Finish";
  ASSERT_EQ(ev.e->Results->InsertChange(results), nullptr);
  gen::PartID a = ev.AddParticipant(1);
  gen::PartID b = ev.AddParticipant(2);
  for (gen::PartID pid : {a, b}) ASSERT_EQ(p.SaveValue(pid, true, "Contest", "1", ev.jb), nullptr);
  for (auto [tp, t] : {std::pair<std::string, int64_t>{"Km5", 1500}, {"Mid", 2000}}) {
    model::RawData r;
    r.PID = Rec(ev, a)->ID;
    r.TimingPoint = tp;
    r.Time = decimal::Decimal::FromInt(t);
    ASSERT_EQ(ev.e->RawData->Add(r), nullptr);
  }
  ASSERT_EQ(
      ev.e->Results->InsertChangeTime(a, 1, decimal::Decimal::FromInt(3100), "", true, "t", "t"),
      nullptr);
  ev.e->Dependencies->Solve();

  auto [m, err] = p.GetFieldsFromPID(a, {"splits[]", "SPLITS[OVERALL]", "LEGS[]", "TIMES[]"});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  const std::string text = m.MarshalJSON().value;
  const auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  // The keys as written; splits in the contest's order, the internal split
  // without a speed or pace; no ranks without a rank mode.
  const std::string plain = text.substr(0, text.find("\"SPLITS[OVERALL]\""));
  EXPECT_TRUE(plain.starts_with(R"({"splits[]":{"Km5":{"TOD":"00:25:00","TOD.Decimal":1500,)"))
      << text;
  EXPECT_EQ(plain.find("Rank"), std::string::npos) << text;
  EXPECT_TRUE(has(
      R"("Mid":{"TOD":"00:33:20","TOD.Decimal":2000,"Gun":"00:33:20","Chip":"00:33:20","SpeedOrPace":"",)"))
      << text;
  EXPECT_TRUE(has(
      R"("Sector":"00:25:00","Rank":1,"RankMax":1,"SpeedOrPace":"5:00 min/km","Predicted":false)"))
      << text;
  EXPECT_TRUE(
      has(R"("LEGS[]":{"Run":{"Decimal":0,"Time":"00:00:00","SpeedOrPace":"","Predicted":false}})"))
      << text;
  EXPECT_TRUE(has(
      R"({"ID":1,"Name":"Finish","Text":"00:51:40","FullText":"00:51:40.0","Info":"","Overwritten":false}]})"))
      << text;
  // Without times: no splits, and an empty object for the result; the
  // array always holds the finish time limit, T0 and every result.
  auto [mb, errb] = p.GetFieldsFromPID(b, {"TIMES[]", "SPLITS[]"});
  ASSERT_EQ(errb, nullptr);
  const std::string tb = mb.MarshalJSON().value;
  EXPECT_TRUE(tb.ends_with(R"("Overwritten":false},{}],"SPLITS[]":{}})")) << tb;
  EXPECT_TRUE(tb.starts_with(R"({"TIMES[]":[{"ID":-2,)")) << tb;
}

}  // namespace
}  // namespace omnix::participantscmd
