// The timing point rules family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/timingpointrules.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::TimingPointRule>>>
SQLite::TimingPointRulesLoad() {
  return LoadAll(*this, kTimingPointRulesTable);
}

errors::Result<int64_t> SQLite::TimingPointRuleCreateOrUpdate(const model::TimingPointRule& model) {
  // A rule keeps naming its timing point by the name it was given; a rename
  // of the timing point is carried into the rules by their own table.
  return CreateOrUpdate(*this, kTimingPointRulesTable, model.ID, newTimingPointRuleSQL(model));
}

errors::Error SQLite::TimingPointRuleDelete(int64_t id) {
  return DeleteByID(*this, kTimingPointRulesTable.name, id);
}

}  // namespace omnix::sqlite
