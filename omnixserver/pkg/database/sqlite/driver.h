// A thin layer over the SQLite C library: one connection to one database
// file, its transactions and its result sets.
//
//   auto [db, err] = DB::Open("file:event.ses?_txlock=immediate", {});
//   err = db->Ping();                          // opens the file
//   auto [res, err2] = db->Exec("UPDATE t SET a = ? WHERE ID = ?", {"x", 5});
//   auto [rows, err3] = db->Query("SELECT ID, Name FROM t");
//   while (rows.Next()) rows.Scan(&id, &name);
//
// Data source names are SQLite URIs ("file:" and the percent-escaped path).
// Of their query parameters this layer reads "_txlock" (deferred, immediate
// or exclusive: the BEGIN that Begin issues); SQLite itself ignores what it
// does not know.
//
// The connection is shared by every thread: each call into SQLite happens
// under the connection's lock, so a failing statement's message is read
// before anyone else can change it. A result set steps under that lock too
// but holds nothing between steps, so other statements may run while it is
// open (SQLite allows several statements on one connection).
//
// A statement text given to Exec may hold several statements separated by
// ";". They run in order, each taking its parameters from the front of the
// remaining args, and the first failure ends the run. Several statements run
// inside a SAVEPOINT, so a failure undoes the ones before it: the text changes
// the file entirely or not at all. Such a text therefore must not hold BEGIN,
// COMMIT or ROLLBACK of its own.
//
// Single statements are prepared once and kept (up to kStmtCacheSize texts);
// a statement in use by an open result set is not handed out twice.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/sqlite/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace omnix::sqlite {

// ---- The temporary store ----
//
// Sorts too large for memory, transient indexes, statement journals and the
// temp schema go into temporary files. Every connection counts their bytes
// against one limit for the process (temp_store.cpp); past it a statement
// fails as on a full disk (SQLITE_FULL, "database or disk is full"), so
// that a statement over endless rows cannot fill the disk.

// The limit of all temporary files together: well above what compacting
// (VACUUM builds a copy of the file) or sorting an event needs.
inline constexpr int64_t kTempStoreLimit = int64_t{4} << 30;
// Sets the limit in bytes and returns the one before.
int64_t SetTempStoreLimit(int64_t bytes);
// The bytes the temporary files of all connections hold now.
int64_t TempStoreUsed();
// The name of the VFS connections open their files through (registered on
// the first call); nullptr when it could not be registered.
const char* BoundedVFSName();

// A failure reported by SQLite. Its text is SQLite's message for the
// connection ("UNIQUE constraint failed: settings.Name, settings.ForeignID",
// "database is locked").
class DriverError final : public errors::ErrorObject {
 public:
  DriverError(int code, int extendedCode, std::string msg)
      : code_(code), extendedCode_(extendedCode), msg_(std::move(msg)) {}
  std::string Error() const override { return msg_; }
  // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...).
  int Code() const { return code_; }
  // The extended result code (SQLITE_CONSTRAINT_UNIQUE, ...).
  int ExtendedCode() const { return extendedCode_; }

 private:
  int code_;          // primary result code
  int extendedCode_;  // extended result code
  std::string msg_;   // SQLite's message
};

// The primary SQLite result code of err's chain, or 0 when none is a DriverError.
int DriverCode(const errors::Error& err);

// Sentinels, tested with errors::Is.
// A single-row query found no row: "sql: no rows in result set".
const errors::Error& ErrNoRows();
// A statement or commit on a finished transaction:
// "sql: transaction has already been committed or rolled back".
const errors::Error& ErrTxDone();
// A call on a closed connection: "sql: database is closed".
const errors::Error& ErrConnDone();

// What a statement run by Exec did.
struct ExecResult {
  int64_t lastInsertID = 0;  // row ID of the connection's most recent successful INSERT
  int64_t rowsAffected = 0;  // rows changed by the last statement of the text
  // Rows the connection has changed since it was opened, counted right after
  // the text ran (see DB::TotalChanges).
  int64_t totalChanges = 0;

  int64_t LastInsertId() const { return lastInsertID; }
  int64_t RowsAffected() const { return rowsAffected; }
  // "{LastInsertID:1 RowsAffected:1}" for %+v, "{1 1}" otherwise.
  std::string Format(char verb, std::string_view flags, int width) const;
};
// The result of Exec, absent after a failure (printed as "<nil>").
using ExecResultRef = std::shared_ptr<const ExecResult>;

class DB;
class Tx;
class Rows;

// What a column's declared type makes of the values SQLite gives (see the top
// of value.h).
enum class DeclKind : uint8_t {
  kOther,  // values as SQLite holds them
  kTime,   // DATE, DATETIME, TIMESTAMP: instants
  kBool,   // BOOL, BOOLEAN: flags
};

// The current row of a result set as SQLite holds it, handed to the reader of
// Rows::NextRaw so that it takes the columns straight into its own fields,
// without the Values that Next makes. The reader runs under the connection's
// lock: it must only read columns, never call into the store; nothing it gets
// (the texts in particular) outlives its call.
class RawRow {
 public:
  // How SQLite holds a column of this row.
  enum class Storage : uint8_t { kNull, kInteger, kFloat, kText, kBlob };

  size_t Size() const { return kinds_->size(); }
  Storage StorageOf(size_t i) const;
  DeclKind KindOf(size_t i) const { return (*kinds_)[i]; }
  // The column's name, as Rows::Columns gives it.
  const std::string& Name(size_t i) const { return (*names_)[i]; }
  // An INTEGER column's value.
  int64_t Int(size_t i) const;
  // A TEXT column's bytes.
  std::string_view Text(size_t i) const;
  // The column's Value, exactly as Next gives it in Values().
  Value ValueAt(size_t i) const;

 private:
  friend class Rows;
  RawRow(sqlite3_stmt* stmt, const std::vector<std::string>* names,
         const std::vector<DeclKind>* kinds)
      : stmt_(stmt), names_(names), kinds_(kinds) {}

  sqlite3_stmt* stmt_;                     // the statement, on its current row
  const std::vector<std::string>* names_;  // column names
  const std::vector<DeclKind>* kinds_;     // what the declared types make of the values
};

namespace detail {

// The values of one row converted into the destinations, in order.
errors::Error CountMismatch(size_t want, size_t got);
errors::Error ColumnError(size_t index, const std::string& name, const errors::Error& err);

template <class... D>
errors::Error ScanValues(const std::vector<Value>& values, const std::vector<std::string>& names,
                         D*... dests) {
  if (values.size() != sizeof...(D)) return CountMismatch(values.size(), sizeof...(D));
  errors::Error err;
  size_t i = 0;
  auto one = [&](auto* dest) {
    if (!err) {
      if (auto e = Assign(values[i], dest)) err = ColumnError(i, names[i], e);
    }
    ++i;
  };
  (one(dests), ...);
  return err;
}

}  // namespace detail

// The rows of a query, read one after the other. Move-only; closes itself
// when it goes away. Reading goes on after the connection's transaction
// ended only as far as SQLite allows (a rolled-back transaction ends it).
class Rows {
 public:
  Rows() = default;
  Rows(Rows&& o) noexcept { *this = std::move(o); }
  Rows& operator=(Rows&& o) noexcept;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows() { Close(); }

  // Steps to the next row; false at the end or on a failure (see Err).
  bool Next();
  // Steps to the next row and hands it to read(const RawRow&), which takes
  // the columns it wants itself; no Values are made (Values() is empty and
  // Scan fails until the next Next). false at the end or on a failure (see
  // Err), without calling read.
  template <class F>
  bool NextRaw(F&& read) {
    return StepRaw(
        [](void* fn, const RawRow& row) { (*static_cast<std::remove_reference_t<F>*>(fn))(row); },
        &read);
  }
  // The current row's columns converted into the destinations (one per
  // column, in order; see Assign of value.h).
  template <class... D>
  errors::Error Scan(D*... dests) const {
    if (!hasRow_) return NoRowError();
    return detail::ScanValues(row_, names_, dests...);
  }
  // The current row's values.
  const std::vector<Value>& Values() const { return row_; }
  // The failure that ended Next, or none.
  errors::Error Err() const { return err_; }
  // Gives the statement back. Further Next calls return false.
  errors::Error Close();
  // The result's column names.
  const std::vector<std::string>& Columns() const { return names_; }

 private:
  friend class DB;
  errors::Error NoRowError() const;
  bool StepRaw(void (*read)(void*, const RawRow&), void* fn);

  std::shared_ptr<DB> db_;          // the connection; empty once closed
  sqlite3_stmt* stmt_ = nullptr;    // the running statement
  std::string cacheKey_;            // the text under which the statement is kept
  std::vector<std::string> names_;  // column names
  std::vector<DeclKind> kinds_;     // what the declared column types make of the values
  std::vector<Value> row_;          // the current row
  bool hasRow_ = false;             // row_ holds a row
  errors::Error err_;               // what ended the reading
};

// The one row of QueryRow, read at once; its failure (ErrNoRows when the
// query gave no row) shows when it is scanned.
class Row {
 public:
  // A row that only carries a failure.
  static Row Failed(errors::Error err) {
    Row row;
    row.err_ = std::move(err);
    return row;
  }

  template <class... D>
  errors::Error Scan(D*... dests) const {
    if (err_) return err_;
    return detail::ScanValues(values_, names_, dests...);
  }
  errors::Error Err() const { return err_; }

 private:
  friend class DB;
  std::vector<std::string> names_;  // column names
  std::vector<Value> values_;       // the first row's values
  errors::Error err_;               // the query's failure, or ErrNoRows
};

// One connection to one database file. Every connection runs in SQLite's
// defensive mode (the schema cannot be edited by hand) with untrusted schema
// (functions named in the file's schema run only when SQLite marks them
// harmless), since event files also come from outside.
class DB : public std::enable_shared_from_this<DB> {
 public:
  struct Options {
    // How long a statement waits for a lock held by another connection
    // before it fails with "database is locked".
    std::chrono::milliseconds busyTimeout{5000};
  };

  // A handle on the data source; the file is opened by the first call that
  // needs it (Ping). Fails for a malformed data source name.
  static errors::Result<std::shared_ptr<DB>> Open(std::string dsn, Options opts);
  ~DB();

  // Opens the file when that has not happened yet.
  errors::Error Ping();
  errors::Result<ExecResultRef> Exec(std::string_view query, std::span<const Arg> args);
  errors::Result<ExecResultRef> Exec(std::string_view query, std::initializer_list<Arg> args = {}) {
    return Exec(query, std::span<const Arg>(args.begin(), args.size()));
  }
  // One statement; the rows are read through the result.
  errors::Result<Rows> Query(std::string_view query, std::span<const Arg> args);
  errors::Result<Rows> Query(std::string_view query, std::initializer_list<Arg> args = {}) {
    return Query(query, std::span<const Arg>(args.begin(), args.size()));
  }
  Row QueryRow(std::string_view query, std::span<const Arg> args);
  Row QueryRow(std::string_view query, std::initializer_list<Arg> args = {}) {
    return QueryRow(query, std::span<const Arg>(args.begin(), args.size()));
  }
  // Begins a transaction with the BEGIN of the data source's "_txlock".
  errors::Result<std::shared_ptr<Tx>> Begin();
  // Rows inserted, updated or deleted by statements of this connection since
  // it was opened (SQLite's total changes; schema changes and rollbacks do
  // not count). -1 while the file is not open.
  int64_t TotalChanges();
  // Closes the file; later calls fail with ErrConnDone. A second Close does nothing.
  errors::Error Close();

 private:
  struct Cached;  // a statement kept prepared, below
  friend class Tx;
  friend class Rows;

  DB(std::string dsn, std::string beginSQL, Options opts)
      : dsn_(std::move(dsn)), beginSQL_(std::move(beginSQL)), opts_(opts) {}

  // All of the following expect mu_ to be held.
  errors::Error OpenLocked();
  errors::Error LastError(int rc) const;
  errors::Error ExecRawLocked(const char* sql);
  errors::Result<ExecResultRef> ExecLocked(std::string_view query, std::span<const Arg> args);
  // argsOutlive: the caller steps the statement to its end before args go
  // away, so texts are bound without a copy.
  errors::Result<Rows> QueryLocked(std::string_view query, std::span<const Arg> args,
                                   bool argsOutlive = false);
  Row QueryRowLocked(std::string_view query, std::span<const Arg> args);
  // A prepared statement for the first statement of query (null when it
  // holds only blanks or comments); *tail is the rest. With `cached` a
  // statement kept under the whole text is taken from the cache.
  // With hit, *hit is the cache entry handed out, or null for a statement
  // prepared anew.
  errors::Result<sqlite3_stmt*> PrepareLocked(std::string_view query, std::string_view* tail,
                                              bool cached, Cached** hit = nullptr);
  // Binds the statement's parameters from args[*used...]. With argsOutlive
  // the texts and blobs of args are bound in place (SQLite does not copy
  // them): the statement must be reset or finalized before args go away,
  // which ReleaseLocked does.
  errors::Error BindLocked(sqlite3_stmt* stmt, std::span<const Arg> args, size_t* used, bool last,
                           bool argsOutlive);
  // Keeps the statement prepared under cacheKey (empty: finalizes it).
  void ReleaseLocked(sqlite3_stmt* stmt, std::string_view cacheKey);
  // The current row of stmt as Values by declared type.
  void ReadRowLocked(sqlite3_stmt* stmt, const std::vector<DeclKind>& kinds,
                     std::vector<Value>* row) const;
  static int OnProgress(void* db);

  const std::string dsn_;       // the data source name, a SQLite URI
  const std::string beginSQL_;  // the statement that begins a transaction
  const Options opts_;          // waits

  std::mutex mu_;                   // guards every call into SQLite and the fields below
  sqlite3* handle_ = nullptr;       // the connection; null until opened and after Close
  bool closed_ = false;             // Close was called
  std::atomic<bool> abort_{false};  // interrupts the running statement when set
  std::list<std::string> lru_;      // cached texts, most recently used first
  struct Cached {
    sqlite3_stmt* stmt;                      // the prepared statement
    std::list<std::string>::iterator where;  // its place in lru_
    bool inUse;                              // handed out and not yet released
  };
  // Looks texts up by string_view, so that a lookup copies no text.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Prepared statements by text; one in use is not handed out again.
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> cache_;
};

// A transaction on a DB. Statements fail with ErrTxDone once it was committed,
// rolled back or expired.
class Tx {
 public:
  explicit Tx(std::shared_ptr<DB> db) : db_(std::move(db)) {}

  errors::Result<ExecResultRef> Exec(std::string_view query, std::span<const Arg> args);
  errors::Result<Rows> Query(std::string_view query, std::span<const Arg> args);
  Row QueryRow(std::string_view query, std::span<const Arg> args);
  // Commits. A failed COMMIT is followed by a ROLLBACK: either way the
  // transaction is finished afterwards.
  errors::Error Commit();
  errors::Error Rollback();
  // The transaction's deadline has passed: the statement running in it is
  // interrupted and the transaction rolled back. Nothing when it is finished.
  void Expire();
  bool Done() const;

 private:
  const std::shared_ptr<DB> db_;  // the connection
  mutable std::mutex mu_;         // held while a statement of the transaction is issued
  bool done_ = false;             // committed, rolled back or expired
};

}  // namespace omnix::sqlite
