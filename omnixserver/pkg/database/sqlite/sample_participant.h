// A participant as a registration fills it, numbered i: the rows of the
// participant load benchmarks (varied texts, a date of birth, an entry fee,
// creation and modification instants with a zone).
#pragma once

#include <chrono>
#include <string>

#include "lib/helpers/format/format.h"
#include "model/date/date.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/records/participant.h"

namespace omnix::sqlite {

inline model::Participant SampleParticipant(int i) {
  model::Participant p;
  p.Bib = i;
  p.Lastname = helpers::Sprintf("Lastname%d", i % 5000);
  p.Firstname = helpers::Sprintf("Firstname%d", i % 700);
  p.Sex.assign(1, i % 2 ? 'm' : 'f');
  p.DateOfBirth = date::New(1950 + i % 50, 1 + i % 12, 1 + i % 28);
  p.Street = helpers::Sprintf("Street %d", i % 300);
  p.ZIP = std::to_string(10000 + i % 90000);
  p.City = helpers::Sprintf("City%d", i % 400);
  p.Country = "DE";
  p.Nation = "GER";
  p.Club = helpers::Sprintf("Club %d", i % 900);
  p.Contest = 1 + i % 4;
  p.PaidEntryFee = decimal::Decimal(250000);
  p.Email = helpers::Sprintf("runner%d@example.org", i);
  p.Transponder1 = helpers::Sprintf("T%d", 100000 + i);
  const date::Time created = date::MakeTime(2024, 3, 1 + i % 28, i % 24, i % 60, i % 60,
                                            (i % 1000) * 1000000, date::FixedZone("", 3600));
  p.Created = datetime::DateTime(created, true);
  p.Modified = datetime::DateTime(created.Add(std::chrono::hours(5)), true);
  return p;
}

}  // namespace omnix::sqlite
