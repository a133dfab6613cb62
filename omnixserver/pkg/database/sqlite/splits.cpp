#include "omnixserver/pkg/database/sqlite/splits.h"

namespace omnix::sqlite {

splitSQL newSplitSQL(const model::Split& s) {
  splitSQL r;
  r.ID = s.ID;
  r.Contest = s.Contest;
  r.Name = s.Name;
  r.TimingPoint = s.TimingPoint;
  r.Backup = s.Backup;
  r.BackupOffset = s.BackupOffset.raw;
  r.TypeOfSport = s.TypeOfSport;
  r.Distance = s.Distance.raw;
  r.DistanceUnit = s.DistanceUnit;
  r.DistanceFrom = s.DistanceFrom;
  r.PaceMin = s.TimeMin.raw;
  r.PaceMax = s.TimeMax.raw;
  r.Color = s.Color;
  r.OrderPos = s.OrderPos;
  r.Type = s.SplitType;
  r.SectorFrom = s.SectorFrom;
  r.SectorTo = s.SectorTo;
  r.SpeedOrPace = s.SpeedOrPace;
  r.TimeMode = s.TimeMode;
  r.Label = s.Label;
  r.SectorFrom2 = s.SectorFrom2;
  r.SectorTo2 = s.SectorTo2;
  return r;
}

model::Split splitSQL::model() const {
  model::Split s;
  s.ID = ID;
  s.Contest = Contest;
  s.Name = Name;
  s.TimingPoint = TimingPoint;
  s.Backup = Backup;
  s.BackupOffset = decimal::Decimal(BackupOffset);
  s.TypeOfSport = TypeOfSport;
  s.Distance = decimal::Decimal(Distance);
  s.DistanceUnit = DistanceUnit;
  s.DistanceFrom = DistanceFrom;
  s.TimeMin = decimal::Decimal(PaceMin);
  s.TimeMax = decimal::Decimal(PaceMax);
  s.Color = Color;
  s.OrderPos = OrderPos;
  s.SplitType = Type;
  s.SectorFrom = SectorFrom;
  s.SectorTo = SectorTo;
  s.SpeedOrPace = SpeedOrPace;
  s.TimeMode = TimeMode;
  s.Label = Label;
  s.SectorFrom2 = SectorFrom2;
  s.SectorTo2 = SectorTo2;
  return s;
}

}  // namespace omnix::sqlite
