// The splits family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/splits.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Split>>> SQLite::SplitsLoad() {
  return LoadAll(*this, kSplitsTable);
}

errors::Result<int64_t> SQLite::SplitCreateOrUpdate(const model::Split& model) {
  return CreateOrUpdate(*this, kSplitsTable, model.ID, newSplitSQL(model));
}

errors::Error SQLite::SplitDelete(int64_t id) {
  return DeleteByID(*this, kSplitsTable.name, id, "could not delete ID[%d] %+v\n");
}

errors::Error SQLite::SplitsUpdateContest(int64_t oldContestID, int64_t newContestID) {
  // splits.Contest has no foreign key, so a contest's new ID reaches its
  // splits only through this call. Any number of moved splits, none
  // included, is success.
  static constexpr std::string_view kSet[] = {"Contest"};
  const Arg args[] = {newContestID, oldContestID};
  return ExecBuilt(*this, BuildUpdate(kSplitsTable.name, kSet, "Contest"), args,
                   "update failed: %+v\n");
}

}  // namespace omnix::sqlite
