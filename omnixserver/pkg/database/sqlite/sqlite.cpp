#include "omnixserver/pkg/database/sqlite/sqlite.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <shared_mutex>
#include <thread>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"
#include "lib/helpers/syserr.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/database/sqlite/schema.h"

namespace omnix::sqlite {

namespace {

// Failures that callers expect and handle themselves, so Exec does not log
// them: a duplicate caught by a unique index, a column a migration step
// finds already there.
bool QuietExecFailure(const std::string& text) {
  return text.find("UNIQUE constraint") != std::string::npos ||
         text.find("duplicate column") != std::string::npos;
}

// Whether name may stand in a statement as a table or column name: a plain
// identifier, or one in square brackets as the keyword-like column names of
// the file are written ("[Group]").
bool IsIdentifier(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// SQLite's comparison of names: ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Refuses a file that holds what an event file never holds and the file's
// author could run through it: a trigger (statements run on every write) or
// a view in the place of an event table (a query that every load runs,
// possibly without end, sorting endless rows into temporary files). The
// system's own layout has neither. Gives the query's error when the schema
// cannot be read.
errors::Error RefuseForeignSchema(DB& db) {
  auto [rows, err] = db.Query(
      "SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') ORDER BY type, name");
  if (err) return err;
  while (rows.Next()) {
    std::string type;
    std::string name;
    if (auto serr = rows.Scan(&type, &name)) return serr;
    if (type == "trigger") {
      return errors::New(
          helpers::Sprintf("trigger %s found; an event file holds no triggers", name));
    }
    for (std::string_view table : kEventTables) {
      if (SameName(name, table)) {
        return errors::New(
            helpers::Sprintf("table %s is a view; an event file holds no views", name));
      }
    }
  }
  return rows.Err();
}

}  // namespace

SQLite::~SQLite() { Close(); }

// ---- Lifecycle -------------------------------------------------------------------

errors::Error SQLite::connect() {
  const std::string dsn =
      helpers::Sprintf("file:%s?_txlock=immediate", helpers::URLEscape(filename));
  auto [pool, err] = DB::Open(dsn, DB::Options{timing.busyTimeout});
  if (err) {
    log::Info().Err(err, helpers::Sprintf("Could not open database %s", filename));
    return err;
  }
  // The connection is opened by the ping, so a file that cannot be opened
  // shows here.
  if (auto perr = pool->Ping()) {
    pool->Close();
    db.reset();
    log::Info().Err(perr, helpers::Sprintf("Could not ping database %s", filename));
    return perr;
  }
  db = pool;
  return enableForeignKeys();
}

errors::Error SQLite::enableForeignKeys() {
  auto [res, err] = db->Exec("PRAGMA foreign_keys = ON");
  if (err) return errors::Wrap(err, errors::Msgf("could not set foreign_keys to ON %+v", res));
  return nullptr;
}

errors::Error SQLite::Open() {
  try {
    if (db) return errors::New("database already open, close before");
    struct stat st {};
    if (::stat(filename.c_str(), &st) != 0) {
      return errors::Wrap(helpers::NewSysError("stat", filename, errno),
                          errors::Msgf("file [%s] not found, create before open", filename));
    }
    if (auto err = connect()) return errors::WithMsg(err, "could not open file");

    const std::string ldbName = LockFileName(filename);
    if (ldbName.empty()) {
      return errors::WithMsg(
          errors::New(helpers::Sprintf("file name %q is too short to name a lock file", filename)),
          "could not create ldb file");
    }
    // A file that ends in "ldb" itself would be its own lock file, and taking
    // the lock empties it.
    if (ldbName == filename) {
      return errors::WithMsg(
          errors::New(helpers::Sprintf("file name %q is the name of its own lock file", filename)),
          "could not create ldb file");
    }
    auto [lock, lerr] = LockFile::Acquire(ldbName);
    if (lerr) return errors::WithMsg(lerr, "could not create ldb file");
    ldbFile = std::move(lock);

    // Before anything reads a table or changes the file.
    if (auto serr = RefuseForeignSchema(*db)) {
      if (DriverCode(serr) != 0) return serr;
      return errors::WithMsg(serr, "could not open file");
    }
    return convert();
  } catch (const std::exception& e) {
    return errors::New(helpers::Sprintf("PANIC: [%s], closing DB queue!", e.what()));
  } catch (...) {
    return errors::New("PANIC: [unknown exception], closing DB queue!");
  }
}

errors::Error SQLite::Create() {
  struct stat st {};
  if (::stat(filename.c_str(), &st) == 0) {
    return errors::New(helpers::Sprintf("file %s already exists, will not overwrite", filename));
  }
  if (auto err = connect()) {
    // The connection may be up although setting it up failed.
    Close();
    return errors::WithMsg(err, "could not open file");
  }
  errors::Error err = initDBTables();
  Close();
  return err;
}

errors::Error SQLite::Close() {
  errors::Error result;
  if (db) {
    if (auto err = db->Close()) result = errors::WithMsg(err, "Error closing DB");
    db.reset();
  }
  if (ldbFile) {
    ldbFile->Remove();
    ldbFile.reset();
  }
  // A transaction still open ended with the connection; a store opened
  // again must not find it.
  if (txCtxCancel) txCtxCancel();
  txCtxCancel = nullptr;
  tx.reset();
  txCount = 0;
  return result;
}

errors::Error SQLite::Compact() {
  if (!db) return nullptr;
  auto [res, err] = db->Exec("VACUUM");
  return err;
}

bool ShouldCompactPages(int64_t pages, int64_t freePages) {
  // Worth it only when there is more than a little to win, in pages and as
  // a part of the file.
  constexpr int64_t kMinFreePages = 100;
  constexpr double kMinFreeShare = 0.1;
  return freePages > kMinFreePages &&
         static_cast<double>(freePages) / static_cast<double>(pages) > kMinFreeShare;
}

errors::Result<bool> SQLite::ShouldCompact() {
  if (!db) return {false, errors::Wrap(ErrConnDone())};
  int64_t pages = 0;
  if (auto err = db->QueryRow("PRAGMA page_count").Scan(&pages)) return {false, err};
  int64_t freePages = 0;
  if (auto err = db->QueryRow("PRAGMA freelist_count").Scan(&freePages)) return {false, err};
  return {ShouldCompactPages(pages, freePages), nullptr};
}

// ---- The shared transaction ------------------------------------------------------

void SQLite::StartTransaction() {
  std::lock_guard gate(gate_);
  std::lock_guard lock(txMux);
  if (tx) {
    ++txCount;
    return;
  }
  const auto deadline = Timer::Clock::now() + timing.txDeadline;
  errors::Error err = db ? nullptr : errors::Wrap(ErrConnDone());
  std::shared_ptr<Tx> begun;
  if (db) {
    auto r = db->Begin();
    begun = std::move(r.value);
    err = std::move(r.err);
  }
  const bool firstAttempt = !err;
  if (err) {
    log::Warn().Err(err, "SQLite Begin error, retrying 3 times");
    for (int attempt = 1; attempt < kBeginAttempts && err; ++attempt) {
      std::this_thread::sleep_for(timing.beginRetryPause);
      if (db) {
        auto r = db->Begin();
        begun = std::move(r.value);
        err = std::move(r.err);
      }
      if (!err) log::Warn().Msg("SQLite Begin error, success at retry #" + std::to_string(attempt));
    }
    if (err) {
      log::Warn().Err(err, "SQLite Begin error, retry failed");
      if (errorCallback) errorCallback(err);
      return;
    }
  }
  ++txCount;
  tx = begun;
  ++txGeneration_;
  if (firstAttempt) {
    const std::weak_ptr<Tx> held = begun;
    txCtxCancel = timer_.At(deadline, [held] {
      if (auto t = held.lock()) t->Expire();
    });
  } else {
    // Only a transaction begun at the first attempt is bound to the deadline.
    txCtxCancel = [] {};
  }
}

void SQLite::CommitTransaction() { CommitTransactionChecked(); }

errors::Error SQLite::CommitTransactionChecked() {
  std::lock_guard gate(gate_);
  std::lock_guard lock(txMux);
  // No level is open when the matching begin failed: there is nothing to
  // end, and the count must not go below zero.
  if (txCount <= 0) return nullptr;
  if (--txCount > 0) return nullptr;
  if (auto err = tx->Commit()) {
    log::Warn().Err(err, "SQLite commit error");
    if (errorCallback) errorCallback(err);
    return err;
  }
  tx.reset();
  if (txCtxCancel) {
    txCtxCancel();
    txCtxCancel = nullptr;
  }
  return nullptr;
}

// ---- Statements --------------------------------------------------------------------

errors::Result<ExecResultRef> SQLite::Exec(std::string_view query, std::span<const Arg> args) {
  errors::Result<ExecResultRef> r;
  {
    std::lock_guard gate(gate_);
    std::shared_lock lock(txMux);
    if (tx) {
      r = tx->Exec(query, args);
    } else if (db) {
      r = db->Exec(query, args);
    } else {
      r.err = errors::Wrap(ErrConnDone());
    }
  }
  if (r.err) {
    if (!QuietExecFailure(errors::Text(r.err))) log::Warn().Err(r.err, "SQLite Exec error");
    return {nullptr, errors::Wrap(r.err)};
  }
  return r;
}

errors::Result<Rows> SQLite::Query(std::string_view query, std::span<const Arg> args) {
  errors::Result<Rows> r;
  {
    std::lock_guard gate(gate_);
    std::shared_lock lock(txMux);
    if (tx) {
      r = tx->Query(query, args);
    } else if (db) {
      r = db->Query(query, args);
    } else {
      r.err = errors::Wrap(ErrConnDone());
    }
  }
  if (r.err) {
    log::Warn().Err(r.err, "SQLite Query error");
    return {Rows(), errors::Wrap(r.err)};
  }
  return r;
}

Row SQLite::QueryRow(std::string_view query, std::span<const Arg> args) {
  std::lock_guard gate(gate_);
  std::shared_lock lock(txMux);
  if (tx) return tx->QueryRow(query, args);
  if (db) return db->QueryRow(query, args);
  // A closed store answers like a closed connection.
  return Row::Failed(errors::Wrap(ErrConnDone()));
}

errors::Error SQLite::execQuiet(const std::string& query) {
  std::shared_lock lock(txMux);
  if (tx) return tx->Exec(query, {}).err;
  if (db) return db->Exec(query, {}).err;
  return errors::Wrap(ErrConnDone());
}

errors::Error SQLite::WithSavepoint(const std::function<errors::Error()>& fn) {
  std::lock_guard gate(gate_);
  const std::string name = "omnix_sp" + std::to_string(savepointDepth_);
  if (auto err = execQuiet("SAVEPOINT " + name)) return errors::Wrap(err);
  ++savepointDepth_;
  errors::Error err = fn();
  --savepointDepth_;
  if (!err) {
    err = execQuiet("RELEASE " + name);
    if (!err) return nullptr;
  }
  // Rolling back does not move the connection's count of changed rows.
  nextParticipantID_ = {};
  // Two statements, each on its own: a text of several statements runs in a
  // savepoint of the driver's, which ROLLBACK TO would remove under it.
  errors::Error rerr = execQuiet("ROLLBACK TO " + name);
  if (!rerr) rerr = execQuiet("RELEASE " + name);
  if (rerr) log::Warn().Err(rerr, "SQLite savepoint rollback error");
  return err;
}

template <class Name>
errors::Result<int64_t> SQLite::upsert(std::string_view tableName, std::string_view idColName,
                                       int64_t id, std::span<const Name> columns,
                                       std::span<const Arg> values) {
  // Names become part of the statement text, so only identifiers pass.
  errors::Error buildErr;
  if (!IsIdentifier(tableName) || !IsIdentifier(idColName)) {
    buildErr = errors::New(
        helpers::Sprintf("invalid table or key column name %q %q", tableName, idColName));
  }
  for (const auto& c : columns) {
    if (!buildErr && !IsIdentifier(c)) {
      buildErr = errors::New(helpers::Sprintf("invalid column name %q", std::string_view(c)));
    }
  }
  if (!buildErr && values.size() < columns.size()) {
    buildErr = errors::New(
        helpers::Sprintf("%d columns but only %d values", columns.size(), values.size()));
  }

  if (id != 0) {
    if (!buildErr && columns.empty()) {
      buildErr = errors::New("update statements must have at least one Set clause");
    }
    if (buildErr) return {0, errors::Wrap(buildErr, errors::Msgf("query build failed: %s", ""))};
    std::string sql = helpers::Sprintf("UPDATE %s SET ", tableName);
    std::vector<Arg> args(values.begin(), values.begin() + static_cast<ptrdiff_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += std::string_view(columns[i]);
      sql += " = ?";
    }
    sql += helpers::Sprintf(" WHERE %s = ?", idColName);
    args.emplace_back(id);
    auto [res, err] = Exec(sql, std::span<const Arg>(args));
    if (err) return {0, errors::Wrap(err, errors::Msgf("update failed: %+v", res))};
    if (res->RowsAffected() > 0) return {id, nullptr};

    // No row has that id: it is inserted under it.
    sql = helpers::Sprintf("INSERT INTO %s (", tableName);
    for (const auto& c : columns) {
      sql += std::string_view(c);
      sql += ",";
    }
    sql += helpers::Sprintf("%s) VALUES (", idColName);
    for (size_t i = 0; i <= columns.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ")";
    auto [ires, ierr] = Exec(sql, std::span<const Arg>(args));
    if (ierr) return {0, errors::Wrap(ierr, errors::Msgf("insert or ignore failed: %+v", ires))};
    return {id, nullptr};
  }

  if (!buildErr && columns.empty()) {
    buildErr =
        errors::New("insert statements must have at least one set of values or select clause");
  }
  if (buildErr) return {0, errors::Wrap(buildErr, errors::Msgf("query build failed: %s", ""))};
  std::string sql = helpers::Sprintf("INSERT INTO %s (", tableName);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += std::string_view(columns[i]);
  }
  sql += ") VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  auto [res, err] = Exec(sql, values.first(columns.size()));
  if (err) return {0, errors::Wrap(err, errors::Msgf("update failed: %+v", res))};
  return {res->LastInsertId(), nullptr};
}

errors::Result<int64_t> SQLite::insertOrUpdate(std::string_view tableName,
                                               std::string_view idColName, int64_t id,
                                               std::span<const std::string_view> columns,
                                               std::span<const Arg> values) {
  return upsert(tableName, idColName, id, columns, values);
}

errors::Result<int64_t> SQLite::insertOrUpdate(std::string_view tableName,
                                               std::string_view idColName, int64_t id,
                                               std::span<const std::string> columns,
                                               std::span<const Arg> values) {
  return upsert(tableName, idColName, id, columns, values);
}

}  // namespace omnix::sqlite
