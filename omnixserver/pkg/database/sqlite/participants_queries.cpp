// The participants family of the storage contract on the SQLite store.
//
// Every operation that reaches the file runs in one level of the shared
// transaction. A failing statement ends the operation with its error, and
// what ran before it stays: the delete of several tables is not undone when
// a later table fails.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/conditions.h"
#include "omnixserver/pkg/database/sqlite/participants.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {

namespace {

constexpr std::string_view kParticipantsTable = "participants";

// The columns of the create-or-update: all but ID, in load order.
std::span<const Column<participantSQL>> UpsertColumns() {
  return std::span<const Column<participantSQL>>(kParticipantColumns).subspan(1);
}

// DELETE FROM the table, with the condition when one is given.
std::string DeleteStatement(std::string_view table, const Condition* where) {
  std::string sql = "DELETE FROM ";
  sql += table;
  if (where) {
    sql += " WHERE ";
    sql += where->text;
  }
  return sql;
}

}  // namespace

errors::Result<std::vector<dbmodel::ParticipantBasics>> SQLite::ParticipantsLoadBasics() {
  // Read on every open of an event, for all participants.
  static constexpr std::array<Column<dbmodel::ParticipantBasics>, 2> kColumns = {{
      {"ID", &dbmodel::ParticipantBasics::ID},
      {"Bib", &dbmodel::ParticipantBasics::Bib},
  }};
  const std::span<const Column<dbmodel::ParticipantBasics>> columns(kColumns);
  std::vector<dbmodel::ParticipantBasics> list;
  errors::Error err = LoadRecords<dbmodel::ParticipantBasics>(
      *this, BuildSelect(kParticipantsTable, detail::ColumnNames(columns), "", ""), {}, columns,
      [&](dbmodel::ParticipantBasics&& b) -> errors::Error {
        list.push_back(b);
        return nullptr;
      });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

errors::Error SQLite::ParticipantsLoad(const database::ParticipantSink& sink) {
  const std::span<const Column<participantSQL>> columns(kParticipantColumns);
  const auto names = detail::ColumnNames(columns);
  // Each text goes from SQLite into the row once and is moved from there
  // into the record, and the record into the sink: opening an event loads
  // every participant this way.
  return LoadRecords<participantSQL>(
      *this, BuildSelect(kParticipantsTable, names, "", ""), {}, columns,
      [&](participantSQL&& row) { return sink(std::move(row).model()); });
}

errors::Result<int64_t> SQLite::ParticipantReserveID() {
  // Each reservation of this opened file takes its own placeholder bib
  // (-1, -2, ...), so concurrent reservations never collide on the unique Bib.
  const int32_t n = maxBibForReservedID.fetch_add(1) + 1;
  TransactionScope tx(*this);
  static constexpr std::string_view kColumns[] = {"Bib"};
  const Arg values[] = {-int64_t{n}};
  auto [id, err] = insertOrUpdate(kParticipantsTable, kIDColumn, 0, kColumns, values);
  if (err) return {0, err};
  // The row goes again at once; the auto-increment does not hand its ID out
  // a second time.
  auto [sql, buildErr] = BuildDelete(kParticipantsTable, kIDColumn);
  if (buildErr) return {0, errors::Wrap(buildErr, errors::Msgf("query build failed: %s", sql))};
  auto [res, delErr] = Exec(sql, {id});
  if (delErr) {
    return {0, errors::Wrap(delErr, errors::Msgf("could not delete PID[%d] %+v", id, res))};
  }
  return {id, nullptr};
}

errors::Error SQLite::ParticipantsResetIDs() {
  TransactionScope tx(*this);
  // The next insert without an ID then gets one more than the largest ID
  // still in the table, or 1.
  auto [res, err] = Exec("DELETE FROM sqlite_sequence WHERE name = ?", {kParticipantsTable});
  if (err) return errors::Wrap(err, errors::Msgf("could not reset auto inc %+v", res));
  return nullptr;
}

errors::Result<int64_t> SQLite::ParticipantCreateOrUpdate(const model::Participant& item) {
  const participantSQL row = newParticipantSQL(item);
  const auto names = detail::ColumnNames(UpsertColumns());
  const auto values = detail::ColumnValues(row, UpsertColumns());
  TransactionScope tx(*this);
  return insertOrUpdate(kParticipantsTable, kIDColumn, item.ID, names, values);
}

errors::Error SQLite::ParticipantUpdate(int64_t pid,
                                        const std::vector<dbmodel::ParticipantUpdateOption>& opts) {
  if (opts.empty()) return nullptr;
  const auto o = dbmodel::ApplyOptions<dbmodel::ParticipantUpdateOptions>(opts);
  std::vector<std::string_view> columns;
  std::vector<Arg> args;
  for (const auto& c : kParticipantUpdateColumns) {
    if (!(o.*c.flag)) continue;
    columns.push_back(c.column);
    args.push_back(c.value(o));
  }
  auto [sql, buildErr] = BuildUpdate(kParticipantsTable, columns, kIDColumn);
  if (buildErr) return errors::Wrap(buildErr, errors::Msgf("query build failed: %s", sql));
  args.emplace_back(pid);
  TransactionScope tx(*this);
  // An ID that no row has changes nothing, which is no failure.
  auto [res, err] = Exec(sql, std::span<const Arg>(args));
  if (err) return errors::Wrap(err, errors::Msgf("update failed: %+v", res));
  return nullptr;
}

errors::Error SQLite::ParticipantDelete(const std::vector<int64_t>& pids) {
  TransactionScope tx(*this);
  // The foreign keys would take most dependent rows along, but not raw data,
  // and not in a file whose keys were never declared; so every table is
  // emptied explicitly, the participants last.
  auto run = [&](std::string_view table, std::string_view column) -> errors::Error {
    const Condition where = IntsIn(column, pids);
    const std::string sql = DeleteStatement(table, &where);
    auto [res, err] = Exec(sql, std::span<const Arg>(where.args));
    if (err) return errors::Wrap(err, errors::Msgf("could not delete PID[%d] %+v", pids, res));
    return nullptr;
  };
  for (std::string_view table : kParticipantDependentTables) {
    if (errors::Error err = run(table, "PID")) return err;
  }
  return run(kParticipantsTable, kIDColumn);
}

errors::Error SQLite::ParticipantDeleteAll() {
  TransactionScope tx(*this);
  auto run = [&](std::string_view table) -> errors::Error {
    auto [res, err] = Exec(DeleteStatement(table, nullptr));
    if (err) return errors::Wrap(err, errors::Msgf("could not delete %+v", res));
    return nullptr;
  };
  for (std::string_view table : kParticipantDependentTables) {
    if (errors::Error err = run(table)) return err;
  }
  // The auto-increment keeps counting; only ParticipantsResetIDs resets it.
  return run(kParticipantsTable);
}

}  // namespace omnix::sqlite
