// The raw data rules family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/rawdatarules.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::RawDataRule>>> SQLite::RawDataRulesLoad() {
  return LoadAll(*this, kRawDataRulesTable);
}

errors::Result<int64_t> SQLite::RawDataRuleCreateOrUpdate(const model::RawDataRule& model) {
  // An ID that no row has stores the rule under that very ID, which keeps
  // the IDs of a migrated file.
  return CreateOrUpdate(*this, kRawDataRulesTable, model.ID, newRawDataRuleSQL(model));
}

errors::Error SQLite::RawDataRuleDelete(int64_t id) {
  return DeleteByID(*this, kRawDataRulesTable.name, id, "could not delete ID[%d] %+v");
}

}  // namespace omnix::sqlite
