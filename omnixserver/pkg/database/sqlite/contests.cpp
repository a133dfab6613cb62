#include "omnixserver/pkg/database/sqlite/contests.h"

namespace omnix::sqlite {

contestSQL newContestSQL(const model::Contest& c) {
  contestSQL r;
  r.ID = c.ID;
  r.Name = c.Name;
  r.NameShort = c.NameShort;
  r.Color = c.Color;
  r.Sex = c.Sex;
  r.TimeFormat = c.TimeFormat;
  r.Sort1 = c.Sort1;
  r.SortDesc1 = c.SortDesc1;
  r.Sort2 = c.Sort2;
  r.SortDesc2 = c.SortDesc2;
  r.Sort3 = c.Sort3;
  r.SortDesc3 = c.SortDesc3;
  r.Sort4 = c.Sort4;
  r.SortDesc4 = c.SortDesc4;
  r.Inactive = c.Inactive;
  r.DoBFrom = DateToInstant(c.AgeStart);
  r.DoBTo = DateToInstant(c.AgeEnd);
  r.OrderPos = c.OrderPos;
  r.StartTime = c.StartTime.raw;
  r.TimeDifference = c.TimeDifference.raw;
  r.FinishTimeLimit = c.FinishTimeLimit.raw;
  r.Length = c.Length.raw;
  r.LengthUnit = c.LengthUnit;
  r.MinLapTime = c.MinLapTime.raw;
  r.TimeRounding = c.TimeRounding;
  r.StartTransponder = c.StartTransponder;
  r.StartResult = c.StartResult;
  r.FinishResult = c.FinishResult;
  r.Day = c.Day;
  r.Laps = c.Laps;
  r.MinResultID = c.MinResultID;
  r.TimingMode = c.TimingMode;
  r.TimingModeFilter = c.TimingModeFilter;
  r.Attributes = c.Attributes;
  return r;
}

model::Contest contestSQL::model() const {
  model::Contest c;
  c.ID = ID;
  c.Name = Name;
  c.NameShort = NameShort;
  c.Color = Color;
  c.Sex = Sex;
  c.TimeFormat = TimeFormat;
  c.Sort1 = Sort1;
  c.SortDesc1 = SortDesc1;
  c.Sort2 = Sort2;
  c.SortDesc2 = SortDesc2;
  c.Sort3 = Sort3;
  c.SortDesc3 = SortDesc3;
  c.Sort4 = Sort4;
  c.SortDesc4 = SortDesc4;
  c.Inactive = Inactive;
  c.AgeStart = InstantToDate(DoBFrom);
  c.AgeEnd = InstantToDate(DoBTo);
  c.OrderPos = OrderPos;
  c.StartTime = decimal::Decimal(StartTime);
  c.TimeDifference = decimal::Decimal(TimeDifference);
  c.FinishTimeLimit = decimal::Decimal(FinishTimeLimit);
  c.Length = decimal::Decimal(Length);
  c.LengthUnit = LengthUnit;
  c.MinLapTime = decimal::Decimal(MinLapTime);
  c.TimeRounding = TimeRounding;
  c.StartTransponder = StartTransponder;
  c.StartResult = StartResult;
  c.FinishResult = FinishResult;
  c.Day = Day;
  c.Laps = Laps;
  c.MinResultID = MinResultID;
  c.TimingMode = TimingMode;
  c.TimingModeFilter = TimingModeFilter;
  c.Attributes = Attributes;
  return c;
}

}  // namespace omnix::sqlite
