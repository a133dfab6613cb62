// The rankings family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/rankings.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Ranking>>> SQLite::RankingsLoad() {
  return LoadAll(*this, kRankingsTable);
}

errors::Result<int64_t> SQLite::RankingCreateOrUpdate(const model::Ranking& model) {
  return CreateOrUpdate(*this, kRankingsTable, model.ID, newRankSQL(model));
}

errors::Error SQLite::RankingDelete(int64_t id) {
  return DeleteByID(*this, kRankingsTable.name, id, "could not delete ID[%d] %+v");
}

}  // namespace omnix::sqlite
