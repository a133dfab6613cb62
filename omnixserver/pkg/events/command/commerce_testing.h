// Participants with the fields that entry fees, invoices and statistics read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::command::testing {

struct Person {
  int64_t bib = 0;                           // bib
  int64_t contest = 1;                       // contest
  std::string sex = "m";                     // sex
  date::Date birth = date::New(1990, 5, 1);  // date of birth
  std::string lastName = "Runner";           // last name
  std::string city;                          // city
  std::string club;                          // club
};

// Contests 1..n named "Contest <id>" with the event date 2024-06-01.
inline void AddContests(TestEvent& ev, int n) {
  ev.SetSetting("EventDate", variant::RDate(date::New(2024, 6, 1)));
  for (int64_t id = 1; id <= n; ++id) {
    model::Contest c;
    c.ID = id;
    c.Name = "Contest " + std::to_string(id);
    ASSERT_EQ(ev.e->Contests->InsertChange(0, c).err, nullptr);
  }
}

inline gen::PartID AddPerson(TestEvent& ev, const Person& p) {
  auto [pid, err] = ev.e->Participants->Add(p.bib, p.contest, "test");
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  participants::FieldChanges changes{
      {participant::FldDateOfBirth, variant::RDate(p.birth)},
      {participant::FldCreated,
       variant::RDateTime(datetime::DateTime(date::New(2024, 1, 2).UTC(), false))},
      {participant::FldSex, variant::RString(p.sex)},
      {participant::FldLastName, variant::RString(p.lastName)},
      {participant::FldCity, variant::RString(p.city)},
      {participant::FldClub, variant::RString(p.club)}};
  EXPECT_EQ(ev.e->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
            nullptr);
  return pid;
}

// A fee rule of the contest (0: every contest) for everyone.
inline model::EntryFee FeeRule(std::string name, int64_t contest, std::string_view fee) {
  model::EntryFee r;
  r.Name = std::move(name);
  r.Contest = contest;
  r.Fee = decimal::Decimal::FromString(fee).value;
  r.DateStart = date::New(1900, 1, 1);
  r.DateEnd = date::New(2099, 12, 31);
  r.RegStart = date::New(2000, 1, 1);
  r.RegEnd = date::New(2099, 12, 31);
  return r;
}

}  // namespace omnix::command::testing
