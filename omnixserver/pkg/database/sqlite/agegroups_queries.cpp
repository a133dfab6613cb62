// The age groups family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/agegroups.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::AgeGroup>>> SQLite::AgeGroupsLoad() {
  return LoadAll(*this, kAgeGroupsTable);
}

errors::Result<int64_t> SQLite::AgeGroupCreateOrUpdate(const model::AgeGroup& model) {
  return CreateOrUpdate(*this, kAgeGroupsTable, model.ID, newAgeGroupSQL(model));
}

errors::Error SQLite::AgeGroupDelete(int64_t id) {
  return DeleteByID(*this, kAgeGroupsTable.name, id);
}

errors::Error SQLite::AgeGroupChangeContestID(int64_t oldID, int64_t newID) {
  // Age groups have no foreign key to their contest, so nothing else moves
  // them when a contest changes its ID. newID is written as given, 0 and
  // negative numbers included, and no group of oldID is no failure.
  static constexpr std::string_view kContest[] = {"Contest"};
  const Arg args[] = {newID, oldID};
  return ExecBuilt(*this, BuildUpdate(kAgeGroupsTable.name, kContest, "Contest"), args,
                   "could not update contest id from [%d] to [%d] %+v", oldID, newID);
}

}  // namespace omnix::sqlite
