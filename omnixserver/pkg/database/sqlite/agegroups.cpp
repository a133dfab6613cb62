#include "omnixserver/pkg/database/sqlite/agegroups.h"

namespace omnix::sqlite {

ageGroupSQL newAgeGroupSQL(const model::AgeGroup& a) {
  ageGroupSQL r;
  r.ID = a.ID;
  r.Name = a.Name;
  r.NameShort = a.NameShort;
  r.Sex = a.Sex;
  r.DoBFrom = DateToInstant(a.DateStart);
  r.DoBTo = DateToInstant(a.DateEnd);
  r.AgeFrom = a.AgeFrom;
  r.AgeTo = a.AgeTo;
  r.Contest = a.Contest;
  r.OrderPos = a.OrderPos;
  r.AGSet = a.AGSet;
  return r;
}

model::AgeGroup ageGroupSQL::model() const {
  model::AgeGroup a;
  a.ID = ID;
  a.Name = Name;
  a.NameShort = NameShort;
  a.Sex = Sex;
  a.DateStart = InstantToDate(DoBFrom);
  a.DateEnd = InstantToDate(DoBTo);
  a.AgeFrom = AgeFrom;
  a.AgeTo = AgeTo;
  a.Contest = Contest;
  a.OrderPos = OrderPos;
  a.AGSet = AGSet;
  return a;
}

}  // namespace omnix::sqlite
