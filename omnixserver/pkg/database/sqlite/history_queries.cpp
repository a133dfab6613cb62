// The history family of the storage contract on the SQLite store.
//
// Each operation builds its statement first; a statement that cannot be
// built fails before the shared transaction is touched. The history keeps no
// copy in memory, so every read goes to the file.
#include <memory>
#include <string>
#include <vector>

#include "model/records/history.h"
#include "omnixserver/pkg/database/sqlite/history.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {

namespace {

constexpr std::string_view kHistoryTable = "history";

// SELECT the history columns FROM history, the start of every load.
std::string SelectHistory() {
  const auto names = detail::ColumnNames(std::span<const Column<historySQL>>(kHistoryColumns));
  return BuildSelect(kHistoryTable, names, "", "").value;
}

errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> LoadHistory(
    SQLite& s, const errors::Result<std::string>& query, std::span<const Arg> args) {
  std::vector<std::shared_ptr<dbmodel::History>> list;
  errors::Error err = detail::RunLoad(s, query, args, [&](const Rows& rows) -> errors::Error {
    historySQL row;
    if (errors::Error e = ReadRow<historySQL>(rows, kHistoryColumns, row)) return e;
    list.push_back(std::make_shared<dbmodel::History>(row.model()));
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

}  // namespace

errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> SQLite::HistoryLoad() {
  return LoadHistory(*this, {SelectHistory() + " ORDER BY PID, Timestamp", nullptr}, {});
}

errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> SQLite::HistoryLoadByPID(
    int64_t pid) {
  const Arg args[] = {pid};
  return LoadHistory(*this, {SelectHistory() + " WHERE PID = ? ORDER BY PID, Timestamp", nullptr},
                     args);
}

errors::Result<std::vector<std::shared_ptr<dbmodel::History>>> SQLite::HistoryLoadWithOptions(
    const std::vector<dbmodel::HistoryOption>& opts) {
  const auto o = dbmodel::ApplyOptions<dbmodel::HistoryOptions>(opts);
  Conditions where = historyConditions(o, HistoryStatement::kSelect);
  std::string sql = SelectHistory();
  where.AppendWhere(sql);
  std::vector<Arg>& args = where.Args();
  if (o.OrderByFilter) {
    auto [orderBy, err] = historyOrderBy(o.OrderBy);
    if (err) return {{}, errors::Wrap(err, errors::Msg("build query failed"))};
    sql += " ORDER BY " + orderBy;
  }
  // An offset needs a limit in SQLite; -1 stands for none, so an offset
  // alone skips rows instead of failing the load.
  if (o.LimitFilter || o.OffsetFilter) {
    sql += " LIMIT ?";
    args.emplace_back(o.LimitFilter ? o.Limit : int64_t{-1});
  }
  if (o.OffsetFilter) {
    sql += " OFFSET ?";
    args.emplace_back(o.Offset);
  }
  return LoadHistory(*this, {std::move(sql), nullptr}, args);
}

errors::Result<std::vector<model::HistoryCount>> SQLite::HistoryCount(
    const std::vector<dbmodel::HistoryOption>& opts) {
  const auto o = dbmodel::ApplyOptions<dbmodel::HistoryOptions>(opts);
  const Conditions where = historyConditions(o, HistoryStatement::kSelect);
  std::string sql = "SELECT PID, count(ID) as c FROM history";
  where.AppendWhere(sql);
  sql += " GROUP BY PID";
  TransactionScope tx(*this);
  auto [rows, err] = Query(sql, std::span<const Arg>(where.Args()));
  if (err) return {{}, errors::Wrap(err, errors::Msg("query failed"))};
  std::vector<model::HistoryCount> list;
  while (rows.Next()) {
    model::HistoryCount c;
    if (errors::Error e = rows.Scan(&c.PID, &c.Count)) return {{}, e};
    list.push_back(c);
  }
  if (errors::Error e = rows.Err()) return {{}, errors::Wrap(e, errors::Msg("query failed"))};
  return {std::move(list), nullptr};
}

errors::Error SQLite::HistoryCreate(const dbmodel::History& item) {
  const historySQL row = newHistorySQL(item);
  // The file gives the entry its ID.
  const auto cols = std::span<const Column<historySQL>>(kHistoryColumns).subspan(1);
  const auto values = detail::ColumnValues(row, cols);
  std::string sql =
      "INSERT INTO history (PID, Timestamp, Field, OldValue, NewValue, User, "
      "Application) VALUES (?, ?, ?, ?, ?, ?, ?)";
  TransactionScope tx(*this);
  auto [res, err] = Exec(sql, std::span<const Arg>(values));
  if (err) {
    return errors::Wrap(err,
                        errors::Msgf("insert table values failed %+v %s", res, historyText(item)));
  }
  return nullptr;
}

errors::Error SQLite::HistoryDeleteAll() {
  TransactionScope tx(*this);
  auto [res, err] = Exec("DELETE FROM history");
  if (err) return errors::Wrap(err, errors::Msgf("could not delete %+v", res));
  return nullptr;
}

errors::Error SQLite::HistoryDeleteWithOptions(const std::vector<dbmodel::HistoryOption>& opts) {
  if (opts.empty()) return errors::New("Not enough options for HistoryDelete");
  const auto o = dbmodel::ApplyOptions<dbmodel::HistoryOptions>(opts);
  const Conditions where = historyConditions(o, HistoryStatement::kDelete);
  // Options that only page or order would leave the delete without a
  // condition, and it would empty the whole history; they are refused like
  // no options at all.
  if (where.empty()) return errors::New("Not enough options for HistoryDelete");
  // The participants are joined for the contest condition. An entry whose
  // participant row is gone is still selected, with no contest, so only a
  // contest condition passes it by.
  std::string inner =
      "SELECT history.ID FROM history LEFT JOIN participants ON participants.ID = history.PID";
  where.AppendWhere(inner);
  const std::string sql = "DELETE FROM history WHERE history.ID IN (" + inner + ")";
  TransactionScope tx(*this);
  auto [res, err] = Exec(sql, std::span<const Arg>(where.Args()));
  if (err) return errors::Wrap(err, errors::Msgf("delete table values failed %+v", res));
  return nullptr;
}

}  // namespace omnix::sqlite
