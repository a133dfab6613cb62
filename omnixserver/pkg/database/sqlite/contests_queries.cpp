// The contests family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/contests.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Contest>>> SQLite::ContestsLoad() {
  const Arg args[] = {int64_t{0}};
  return LoadAll(*this, kContestsTable, args);
}

errors::Result<int64_t> SQLite::ContestCreateOrUpdate(int64_t oldID, const model::Contest& model) {
  // Bib ranges follow a change of ID through their foreign key; age groups
  // have none, so the caller moves them with AgeGroupChangeContestID.
  return CreateOrUpdateWithID(*this, kContestsTable, oldID, model.ID, newContestSQL(model),
                              "no new contest ID given");
}

errors::Error SQLite::ContestDelete(int64_t id) {
  // The contest's bib ranges go with it (ON DELETE CASCADE).
  return DeleteByID(*this, kContestsTable.name, id);
}

}  // namespace omnix::sqlite
