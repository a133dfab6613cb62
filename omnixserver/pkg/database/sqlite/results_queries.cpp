// The results family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/results.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Result>>> SQLite::ResultsLoad() {
  return LoadAll(*this, kResultsTable);
}

errors::Result<int64_t> SQLite::ResultCreateOrUpdateWithID(int64_t oldID,
                                                           const model::Result& model) {
  // The stored times follow a change of ID through their foreign key; the
  // overwrite values have none, so the caller moves them with
  // OverwriteUpdateResultID.
  return CreateOrUpdateWithID(*this, kResultsTable, oldID, model.ID, newResultSQL(model),
                              "no new result ID given");
}

errors::Error SQLite::ResultDelete(int64_t id) {
  // The result's times go with it (ON DELETE CASCADE); its overwrite values
  // stay until the caller deletes them.
  return DeleteByID(*this, kResultsTable.name, id, "could not delete ID[%d] %+v");
}

}  // namespace omnix::sqlite
