// The overwrite values family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/conditions.h"
#include "omnixserver/pkg/database/sqlite/overwrites.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Overwrite>>> SQLite::OverwritesLoad() {
  return LoadAll(*this, kOverwritesTable);
}

errors::Result<int64_t> SQLite::OverwriteCreateOrUpdate(const model::Overwrite& item) {
  return CreateOrUpdate(*this, kOverwritesTable, item.ID, newOverwriteSQL(item));
}

errors::Error SQLite::OverwriteDeleteByID(int64_t id) {
  return DeleteByID(*this, kOverwritesTable.name, id, "could not delete ID[%d] %+v");
}

errors::Error SQLite::OverwriteDeleteByPID(const std::vector<int64_t>& pids) {
  // The whole list is one bound parameter, so that the values of any number
  // of participants can go at once; an empty list matches no row.
  const Condition where = IntsIn("PID", pids);
  const errors::Result<std::string> sql{"DELETE FROM overwriteValues WHERE " + where.text, nullptr};
  return ExecBuilt(*this, sql, where.args, "could not delete pid[%d] %+v", pids);
}

errors::Error SQLite::OverwriteDeleteByResultID(int64_t resultID) {
  const Arg args[] = {resultID};
  return ExecBuilt(*this, BuildDelete(kOverwritesTable.name, "ResultID"), args,
                   "could not delete resultID[%d] %+v", resultID);
}

errors::Error SQLite::OverwriteDeleteAll() {
  const errors::Result<std::string> sql{"DELETE FROM overwriteValues", nullptr};
  return ExecBuilt(*this, sql, {}, "could not delete all overwrites %+v");
}

errors::Error SQLite::OverwriteUpdateResultID(int64_t oldResultID, int64_t newResultID) {
  // Any number of moved values, none included, is success.
  static constexpr std::string_view kSet[] = {"ResultID"};
  const Arg args[] = {newResultID, oldResultID};
  return ExecBuilt(*this, BuildUpdate(kOverwritesTable.name, kSet, "ResultID"), args,
                   "update failed: %+v");
}

}  // namespace omnix::sqlite
