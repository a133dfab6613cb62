// The team scores family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/teamscores.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::TeamScore>>> SQLite::TeamScoresLoad() {
  return LoadAll(*this, kTeamScoresTable);
}

errors::Result<int64_t> SQLite::TeamScoreCreateOrUpdate(const model::TeamScore& model) {
  return CreateOrUpdate(*this, kTeamScoresTable, model.ID, newTeamScoreSQL(model));
}

errors::Error SQLite::TeamScoreDelete(int64_t id) {
  return DeleteByID(*this, kTeamScoresTable.name, id, "could not delete team score ID[%d] %+v");
}

}  // namespace omnix::sqlite
