#include "omnixserver/pkg/database/sqlite/results.h"

namespace omnix::sqlite {

resultSQL newResultSQL(const model::Result& r) {
  resultSQL s;
  s.ID = r.ID;
  s.Name = r.Name;
  s.Formula = r.Formula;
  s.TimeFormat = r.TimeFormat;
  s.TimeRounding = r.TimeRounding;
  s.Location = r.Location;
  s.GroupName = r.Group;
  return s;
}

model::Result resultSQL::model() const {
  model::Result r;
  r.ID = ID;
  r.Name = Name;
  r.Formula = Formula;
  r.TimeFormat = TimeFormat;
  r.TimeRounding = TimeRounding;
  r.Location = Location;
  r.Group = GroupName;
  return r;
}

}  // namespace omnix::sqlite
