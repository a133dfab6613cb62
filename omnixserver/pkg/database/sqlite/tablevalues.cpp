#include "omnixserver/pkg/database/sqlite/tablevalues.h"

#include "lib/helpers/format/format.h"

namespace omnix::sqlite {

tableValueSQL newTableValueSQL(const model::TableValue& v) {
  tableValueSQL r;
  r.ID = v.ID;
  r.SIndex1 = v.Index1;
  r.SIndex2 = v.Index2;
  r.SIndex3 = v.Index3;
  r.SIndex4 = v.Index4;
  r.SValue = v.Value;
  return r;
}

model::TableValue tableValueSQL::model() const {
  model::TableValue v;
  v.ID = ID;
  v.Index1 = SIndex1;
  v.Index2 = SIndex2;
  v.Index3 = SIndex3;
  v.Index4 = SIndex4;
  v.Value = SValue;
  return v;
}

std::string tableValueText(const model::TableValue& v) {
  return helpers::Sprintf("{ID:%d Index1:%s Index2:%s Index3:%s Index4:%s Value:%s}", v.ID,
                          v.Index1, v.Index2, v.Index3, v.Index4, v.Value);
}

}  // namespace omnix::sqlite
