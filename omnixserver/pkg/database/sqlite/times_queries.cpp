// The times family of the storage contract on the SQLite store.
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/database/dbmodel/times.h"
#include "omnixserver/pkg/database/sqlite/times.h"

namespace omnix::sqlite {

namespace {

// INSERT OR REPLACE of the four columns: the key (PID, ResultID) makes a
// second time of the same participant and result replace the first.
errors::Result<std::string> BuildTimeUpsert() {
  const auto names = detail::ColumnNames(std::span<const Column<timeSQL>>(kTimeColumns));
  auto built = BuildInsert(kTimesTable.name, names);
  if (built.err) return built;
  constexpr std::string_view kInsert = "INSERT";
  if (const size_t at = built.value.find(kInsert); at != std::string::npos) {
    built.value.replace(at, kInsert.size(), "INSERT OR REPLACE");
  }
  return built;
}

}  // namespace

errors::Result<std::vector<std::shared_ptr<model::Time>>> SQLite::TimesLoad() {
  return LoadAll(*this, kTimesTable);
}

errors::Error SQLite::TimeCreateOrUpdate(const model::Time& model) {
  const timeSQL row = newTimeSQL(model);
  const auto values = detail::ColumnValues(row, std::span<const Column<timeSQL>>(kTimeColumns));
  // A participant or result that has no row is refused by the foreign keys.
  return ExecBuilt(*this, BuildTimeUpsert(), values, "update failed: %+v");
}

errors::Error SQLite::TimeDelete(int64_t resultID, int64_t pid) {
  const Arg args[] = {resultID, pid};
  return ExecBuilt(*this, {"DELETE FROM times WHERE (ResultID = ? AND PID = ?)", nullptr}, args,
                   "could not delete ResultID[%d] PID[%d] %+v", resultID, pid);
}

errors::Error SQLite::TimesDeleteAll() {
  TransactionScope tx(*this);
  auto [res, err] = Exec("DELETE FROM times");
  return errors::Wrap(err);
}

errors::Error SQLite::TimesDeleteWithOptions(const std::vector<dbmodel::TimesOption>& opts) {
  if (opts.empty()) return errors::New("Not enough options for TimesDeleteWithOptions");
  const auto o = dbmodel::ApplyOptions<dbmodel::TimesOptions>(opts);

  // The conditions stand in this order whatever the order of the options,
  // so that the values line up with the placeholders from left to right.
  std::vector<std::string> conditions;
  std::vector<Arg> args;
  if (o.PIDFilter) {
    conditions.emplace_back("PID = ?");
    args.emplace_back(o.PID);
  }
  if (o.ResultFilter) {
    conditions.emplace_back("ResultID = ?");
    args.emplace_back(o.Result);
  }
  if (o.InfoTextFilter) {
    conditions.emplace_back("InfoText = ?");
    args.emplace_back(o.InfoText);
  }
  if (o.ContestFilter) {
    // One statement instead of a list of participant IDs; it matches the
    // participants by the contest they are in now.
    const std::string inner =
        helpers::Sprintf("SELECT %s.%s FROM participants WHERE Contest = ?", "participants", "ID");
    conditions.push_back(helpers::Sprintf("%s.%s IN (%s)", "times", "PID", inner));
    args.emplace_back(o.Contest);
  }
  // Options that set no filter would leave the delete without a condition,
  // and it would empty the whole table; TimesDeleteAll is the way to do that.
  if (conditions.empty()) return errors::New("Not enough options for TimesDeleteWithOptions");

  std::string sql = "DELETE FROM times WHERE ";
  for (size_t i = 0; i < conditions.size(); ++i) {
    if (i > 0) sql += " AND ";
    sql += conditions[i];
  }
  return ExecBuilt(*this, {std::move(sql), nullptr}, args, "delete times values failed %+v");
}

}  // namespace omnix::sqlite
