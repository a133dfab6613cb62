#include "omnixserver/pkg/database/sqlite/bibranges.h"

namespace omnix::sqlite {

bibRangeSQL newBibRangeSQL(const model::BibRange& b) {
  bibRangeSQL r;
  r.ID = b.ID;
  r.BibStart = b.BibStart;
  r.BibEnd = b.BibEnd;
  r.ContestID = b.Contest;
  r.TimeDifference = b.TimeDifference.raw;
  r.FinishTimeLimit = b.FinishTimeLimit.raw;
  r.Comment = b.Comment;
  r.Filter = b.Filter;
  r.Disabled = b.Disabled;
  return r;
}

model::BibRange bibRangeSQL::model() const {
  model::BibRange b;
  b.ID = ID;
  b.BibStart = BibStart;
  b.BibEnd = BibEnd;
  b.Contest = ContestID;
  b.TimeDifference = decimal::Decimal(TimeDifference);
  b.FinishTimeLimit = decimal::Decimal(FinishTimeLimit);
  b.Comment = Comment;
  b.Filter = Filter;
  b.Disabled = Disabled;
  return b;
}

}  // namespace omnix::sqlite
