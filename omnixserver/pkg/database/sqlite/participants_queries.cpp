// The participants family of the storage contract on the SQLite store.
//
// Every operation that reaches the file runs in one level of the shared
// transaction. A failing statement ends the operation with its error, and
// what ran before it stays: the delete of several tables is not undone when
// a later table fails.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/log/log.h"
#include "omnixserver/pkg/database/dbmodel/participant_options.h"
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

// The INSERT of ParticipantCreateOwnGroup: every column, with ID and GroupID
// both the ID that the table would issue itself. An AUTOINCREMENT table
// issues one more than the larger of its sequence and its largest ID (a
// table without AUTOINCREMENT has no sequence entry, so it is one more than
// its largest ID, as there too); an ID given explicitly moves the sequence
// on as an issued one would.
//
// With knownID the ID is a parameter instead, bound both to ID and to
// GroupID: for an ID the store knows to be the one the table issues next.
const std::string& OwnGroupInsert(bool knownID) {
  auto build = [](std::string_view next) {
    std::string cols = "ID";
    std::string vals(next);
    for (const Column<participantSQL>& c : UpsertColumns()) {
      cols += ",";
      cols += c.name;
      vals += ",";
      vals += c.name == "GroupID" ? next : "?";
    }
    return "INSERT INTO participants (" + cols + ") VALUES (" + vals + ")";
  };
  static const std::string computed = build(
      "(SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'participants'), 0), "
      "COALESCE((SELECT MAX(ID) FROM participants), 0)) + 1)");
  static const std::string given = build("?");
  return knownID ? given : computed;
}

// The values of OwnGroupInsert(knownID != 0) in its column order, taken
// straight from the record: with knownID it stands for ID and GroupID, without
// it both are left out.
std::vector<Arg> OwnGroupValues(const model::Participant& p, int64_t knownID) {
  std::vector<Arg> v;
  v.reserve(kParticipantColumns.size());
  ForEachParticipantColumn(p, [&](auto member, const auto& x) {
    using Member = decltype(member);
    if constexpr (std::is_same_v<Member, int64_t participantSQL::*>) {
      if (member == &participantSQL::ID || member == &participantSQL::GroupID) {
        if (knownID != 0) v.emplace_back(knownID);
        return;
      }
    }
    // Texts are bound from the record, which outlives the insert.
    if constexpr (std::is_same_v<Member, std::string participantSQL::*>) {
      v.emplace_back(TextRef{x});
    } else {
      v.emplace_back(x);
    }
  });
  return v;
}

// The UPDATE texts of ParticipantUpdate by the set of columns they assign
// (bit i: entry i of kParticipantUpdateColumns). An import updates the same
// few columns of thousands of rows; the text is built once per set.
class UpdateTexts {
 public:
  static_assert(kParticipantUpdateColumns.size() <= 64);
  errors::Result<std::string> Get(uint64_t set, const std::vector<std::string_view>& columns) {
    {
      std::lock_guard lock(mu_);
      if (auto it = texts_.find(set); it != texts_.end()) return {it->second, nullptr};
    }
    auto [sql, err] = BuildUpdate(kParticipantsTable, columns, kIDColumn);
    if (err) return {std::move(sql), err};
    std::lock_guard lock(mu_);
    texts_.emplace(set, sql);
    return {std::move(sql), nullptr};
  }

 private:
  std::mutex mu_;                                    // guards texts_
  std::unordered_map<uint64_t, std::string> texts_;  // built texts by column set
};

UpdateTexts& updateTexts() {
  static UpdateTexts texts;
  return texts;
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

int64_t SQLite::knownNextParticipantID() {
  uint64_t generation = 0;
  {
    std::shared_lock lock(txMux);
    if (!tx || tx->Done()) return 0;
    generation = txGeneration_;
  }
  const NextParticipantID& known = nextParticipantID_;
  if (known.id == 0 || known.txGeneration != generation) return 0;
  // Any row changed on the connection since may have been a participant or
  // the sequence; other connections cannot write while the transaction holds
  // the file.
  if (!db || db->TotalChanges() != known.totalChanges) return 0;
  return known.id;
}

errors::Result<int64_t> SQLite::ParticipantCreateOwnGroup(const model::Participant& item) {
  TransactionScope tx(*this);
  // Held from the look at the known ID to the remembering of the next one,
  // so that no statement of another thread runs between.
  std::lock_guard gate(gate_);
  if (!ownGroupInsertUnusable_.load()) {
    // Within one transaction, as long as nothing else changed since the
    // last insert here, the next ID is known and the insert need not work
    // it out from the table and the sequence.
    const int64_t knownID = knownNextParticipantID();
    nextParticipantID_ = {};
    const std::vector<Arg> values = OwnGroupValues(item, knownID);
    auto [res, err] = Exec(OwnGroupInsert(knownID != 0), std::span<const Arg>(values));
    if (!err) {
      const int64_t id = res->LastInsertId();
      uint64_t generation = 0;
      {
        std::shared_lock lock(txMux);
        if (this->tx && !this->tx->Done()) generation = txGeneration_;
      }
      if (generation != 0 && id > 0 && id < std::numeric_limits<int64_t>::max()) {
        nextParticipantID_ = {generation, res->totalChanges, id + 1};
      }
      return {id, nullptr};
    }
    // Only a file without sqlite_sequence cannot prepare the statement;
    // every other failure (a bib in use, a closed store) is the insert's own.
    if (DriverCode(err) != SQLITE_ERROR ||
        errors::Text(err).find("sqlite_sequence") == std::string::npos) {
      return {0, errors::Wrap(err, errors::Msgf("insert failed: %+v", res))};
    }
    if (!ownGroupInsertUnusable_.exchange(true)) {
      log::Warn().Err(err, "participant insert: GroupID set by a second statement on this file");
    }
  }
  model::Participant copy = item;
  copy.ID = 0;
  auto [id, err] = ParticipantCreateOrUpdate(copy);
  if (err) return {0, err};
  if (errors::Error uerr = ParticipantUpdate(id, {dbmodel::ParticipantUpdateGroupID(id)})) {
    return {0, uerr};
  }
  return {id, nullptr};
}

errors::Error SQLite::ParticipantUpdate(int64_t pid,
                                        const std::vector<dbmodel::ParticipantUpdateOption>& opts) {
  if (opts.empty()) return nullptr;
  const auto o = dbmodel::ApplyOptions<dbmodel::ParticipantUpdateOptions>(opts);
  std::vector<std::string_view> columns;
  std::vector<Arg> args;
  uint64_t set = 0;
  for (size_t i = 0; i < kParticipantUpdateColumns.size(); ++i) {
    const ParticipantUpdateColumn& c = kParticipantUpdateColumns[i];
    if (!(o.*c.flag)) continue;
    set |= uint64_t{1} << i;
    columns.push_back(c.column);
    args.push_back(c.value(o));
  }
  auto [sql, buildErr] = updateTexts().Get(set, columns);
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
