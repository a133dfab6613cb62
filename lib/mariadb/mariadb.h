// The program's access to a MariaDB server: a pool of connections with fixed
// settings, statements retried when the server reports a deadlock or a lock
// wait time-out, and the common statements built from a record (record.h)
// and a table name, so that callers write SQL by hand only for other shapes.
//
// Connections use utf8mb4 with utf8mb4_unicode_ci and the session time zone
// UTC; a server without its time-zone tables refuses UTC, and then the pool
// works in the machine's local time zone instead (with one warning). Times
// are sent and read in that zone; the zero time is the zero date both ways.
//
// Every value is a bound parameter. Table names are checked as identifiers
// and orders as column lists; filters go into the text as they are, so
// callers pass only fixed texts of their own (every value as an argument).
//
// One DB serves many threads at once; each statement holds one pooled
// connection for its duration. The password is never logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/log/errors/errors.h"
#include "lib/mariadb/record.h"
#include "lib/mariadb/sql.h"
#include "lib/mariadb/value.h"

namespace omnix::mariadb {

// What a statement changed.
struct ExecResult {
  int64_t lastInsertID = 0;  // the ID the server assigned to an inserted row
  int64_t rowsAffected = 0;  // rows the statement changed
};

// The server's error number of err (1213 deadlock, 1205 lock wait time-out,
// 1062 duplicate key, ...); 0 for errors that are not the server's.
unsigned ServerErrorNumber(const errors::Error& err);

// The waits of Exec between its executions: the k-th retry waits k × 300 ms.
inline constexpr int kExecAttempts = 5;
inline constexpr std::chrono::milliseconds kExecRetryStep{300};

class Conn;
class Stmt;
class Tx;

namespace detail {
struct StmtText;
}  // namespace detail

// The moment after which an operation gives up; kNoDeadline never comes.
using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// The text of the error an operation returns when its deadline has passed.
inline constexpr std::string_view kDeadlineExceeded = "sql: deadline exceeded";

// The state of a pool.
struct PoolStats {
  int maxOpenConnections = 0;               // the limit on open connections; 0 for none
  int openConnections = 0;                  // connections open, in use or idle
  int inUse = 0;                            // connections in use by a statement, Conn or Tx
  int idle = 0;                             // connections waiting for the next statement
  int64_t waitCount = 0;                    // times a caller waited for a connection
  std::chrono::nanoseconds waitDuration{};  // all the time callers waited for one
  int64_t maxIdleClosed = 0;                // connections closed by the limit on idle ones
  int64_t maxIdleTimeClosed = 0;            // connections closed after idling too long
  int64_t maxLifetimeClosed = 0;            // connections closed at the end of their lifetime
};

// How a transaction runs.
struct TxOptions {
  // The isolation level: "" (the server's default), "READ UNCOMMITTED",
  // "READ COMMITTED", "REPEATABLE READ" or "SERIALIZABLE".
  std::string isolation;
  bool readOnly = false;  // a read-only transaction
};

class DB {
 public:
  // Opens the pool and pings the server once. server is "host" or
  // "host:port" ("[v6]:port"), port 3306 when none is given. Statements with
  // several SQL commands are accepted only with multiStatements.
  static errors::Result<std::shared_ptr<DB>> New(std::string_view server, std::string_view user,
                                                 std::string_view password, std::string_view dbname,
                                                 bool multiStatements);
  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // Whether the connections run in UTC (false: the machine's local zone).
  bool UsesUTC() const { return utc_; }

  // ---- The pool's own operations ----

  // One execution, no retry; errors as the client gives them.
  errors::Result<ExecResult> ExecOnce(std::string_view sql, std::span<const Value> args);
  // Runs a query and calls row for each row in the server's order, while the
  // rows arrive; a row callback's error ends the reading and is returned. A
  // connection that breaks off in the middle of the rows is an error.
  errors::Error Query(std::string_view sql, std::span<const Value> args,
                      const std::function<errors::Error(std::span<const Cell>)>& row);
  // The first row of a query; found false when there is none.
  struct RowResult {
    std::vector<Cell> cells;  // the row's cells
    bool found = false;       // a row came
  };
  errors::Result<RowResult> QueryRow(std::string_view sql, std::span<const Value> args);
  errors::Error Ping();
  // Closes the idle connections; connections in use close when they return.
  // Callers waiting for a connection get an error.
  errors::Error Close();

  // A statement prepared for reuse. The server checks the text now; each
  // connection it later runs on prepares it once and keeps it until the
  // statement is closed.
  errors::Result<std::unique_ptr<Stmt>> Prepare(std::string_view sql);

  PoolStats Stats();

  // At most n connections open at once (n <= 0: no limit, the default); a
  // caller finding all of them in use waits for one to return. A limit below
  // the idle limit lowers that too.
  void SetMaxOpenConns(int n);
  // At most n idle connections kept for reuse (n < 0: every one, the
  // default; 0: none).
  void SetMaxIdleConns(int n);
  // Connections older than d, or idle for longer than d, are closed instead
  // of being reused (d <= 0: no limit, the default).
  void SetConnMaxLifetime(std::chrono::nanoseconds d);
  void SetConnMaxIdleTime(std::chrono::nanoseconds d);

  // A connection of the pool kept by the caller until its Close: statements
  // on it share the session (variables, temporary tables, locks).
  errors::Result<std::unique_ptr<Conn>> TakeConn();

  // ---- Own operations ----

  // Executes with retries: a deadlock (1213) or lock wait time-out (1205)
  // executes again after 300, 600, 900 and 1200 ms, five executions at most;
  // any other error stops at once. The last error is returned wrapped, with
  // the server's text.
  errors::Result<ExecResult> Exec(std::string_view sql, std::span<const Value> args);
  errors::Result<ExecResult> Exec(std::string_view sql, std::initializer_list<Value> args) {
    return Exec(sql, std::span<const Value>(args.begin(), args.size()));
  }

  // Reads the rows of a table into rec, one after the other, calling each
  // after every row (see SelectText for filter, order, limit and maxRows).
  template <class T>
  errors::Error AutoQueryWithMaxRows(T& rec, std::string_view table, std::string_view filter,
                                     std::span<const Value> args, std::string_view order,
                                     int64_t limit, int64_t maxRows,
                                     const std::function<void()>& each) {
    return queryRecords(ColumnsOf<T>(), &rec, table, filter, args, order, limit, maxRows, each);
  }
  template <class T>
  errors::Error AutoQuery(T& rec, std::string_view table, std::string_view filter,
                          std::span<const Value> args, std::string_view order, int64_t limit,
                          const std::function<void()>& each) {
    return AutoQueryWithMaxRows(rec, table, filter, args, order, limit, 0, each);
  }
  // The number of rows matching filter; 0 beside an error.
  errors::Result<int64_t> AutoCount(std::string_view table, std::string_view filter,
                                    std::span<const Value> args);
  // Inserts rec without its ID and returns the ID the server assigned.
  template <class T>
  errors::Result<int64_t> AutoInsert(const T& rec, std::string_view table) {
    if (errors::Error err = CheckTable(table)) return {0, err};
    const Statement st = SQLInsert(ColumnsOf<T>(), &rec, table);
    auto [res, err] = Exec(st.text, st.args);
    return {res.lastInsertID, std::move(err)};
  }
  // Updates every column of the row with rec's ID.
  template <class T>
  errors::Error AutoUpdate(const T& rec, std::string_view table) {
    if (errors::Error err = CheckTable(table)) return err;
    auto [st, err] = SQLUpdate(ColumnsOf<T>(), &rec, table);
    if (err) return err;
    return Exec(st.text, st.args).err;
  }
  // Updates the listed members (names, not column tags) of the row with
  // rec's ID; with none listed nothing is sent.
  template <class T>
  errors::Error AutoPartialUpdate(const T& rec, std::string_view table,
                                  const std::vector<std::string>& fieldNames) {
    if (errors::Error err = CheckTable(table)) return err;
    auto [pu, err] = SQLPartialUpdate(ColumnsOf<T>(), &rec, table, fieldNames);
    if (err || !pu.chosen) return err;
    return Exec(pu.stmt.text, pu.stmt.args).err;
  }
  // Inserts rec with every column or overwrites the row with its unique key.
  template <class T>
  errors::Error AutoSet(const T& rec, std::string_view table) {
    if (errors::Error err = CheckTable(table)) return err;
    const Statement st = SQLSet(ColumnsOf<T>(), &rec, table);
    return Exec(st.text, st.args).err;
  }
  // Deletes the row with that ID.
  errors::Error AutoDelete(int64_t id, std::string_view table);

  // A transaction on a connection of its own, with the server's default
  // isolation level, or with the given options. An unknown isolation level
  // is refused before anything is sent. The deadline bounds the wait for a
  // connection and the transaction's life: an operation after it finds the
  // transaction rolled back.
  errors::Result<std::unique_ptr<Tx>> Begin() { return BeginTx(kNoDeadline, TxOptions{}); }
  errors::Result<std::unique_ptr<Tx>> BeginTx(Deadline deadline, const TxOptions& opts);

 private:
  friend class Conn;
  friend class Stmt;
  friend class Tx;
  struct Link;
  struct Config {
    std::string host;              // host name or address
    unsigned port = 0;             // TCP port
    std::string user;              // login
    std::string password;          // never logged
    std::string dbname;            // database
    bool multiStatements = false;  // several commands per statement allowed
    bool utc = true;               // session time zone UTC; else local time
  };
  explicit DB(Config cfg);

  errors::Result<std::unique_ptr<Link>> acquire(bool& reused, Deadline deadline = kNoDeadline);
  void release(std::unique_ptr<Link> c, bool broken);
  errors::Result<std::unique_ptr<Link>> connect();
  // Takes the idle connections past their lifetime or idle time, and those
  // beyond the idle limit, out of the pool (mu_ held); the caller closes them
  // after unlocking.
  void expireLocked(std::vector<std::unique_ptr<Link>>& doomed);
  // Closes expired idle connections while the pool has time limits.
  void clean();

  errors::Error queryRecords(const std::vector<Column>& cols, void* rec, std::string_view table,
                             std::string_view filter, std::span<const Value> args,
                             std::string_view order, int64_t limit, int64_t maxRows,
                             const std::function<void()>& each);

  const Config cfg_;                         // connection settings
  const bool utc_;                           // cfg_.utc, readable without the lock
  std::mutex mu_;                            // guards the members below
  std::condition_variable freed_;            // a connection returned, closed or was allowed
  std::vector<std::unique_ptr<Link>> idle_;  // connections waiting for the next statement
  bool closed_ = false;                      // Close was called
  int numOpen_ = 0;                          // connections open or being opened
  int maxOpen_ = 0;                          // limit on open connections; 0 for none
  int maxIdle_ = -1;                         // limit on idle connections; -1 for none
  std::chrono::nanoseconds maxLifetime_{};   // a connection's longest life; 0 for no limit
  std::chrono::nanoseconds maxIdleTime_{};   // longest idle time; 0 for no limit
  int64_t waitCount_ = 0;                    // times a caller waited for a connection
  std::chrono::nanoseconds waitDuration_{};  // all the time callers waited
  int64_t maxIdleClosed_ = 0;                // closed by the idle limit
  int64_t maxIdleTimeClosed_ = 0;            // closed after idling too long
  int64_t maxLifetimeClosed_ = 0;            // closed at the end of their lifetime
  std::condition_variable cleanerWake_;      // the limits changed or the pool closed
  std::thread cleaner_;                      // closes expired idle connections; joined by ~DB
};

// A connection taken from a DB for the caller alone. Its operations run once
// and their errors come back as the client gives them. Close (or dropping
// it) gives it back to the pool; it must end before its DB goes.
class Conn {
 public:
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  errors::Result<ExecResult> Exec(std::string_view sql, std::span<const Value> args);
  errors::Error Query(std::string_view sql, std::span<const Value> args,
                      const std::function<errors::Error(std::span<const Cell>)>& row);
  errors::Result<DB::RowResult> QueryRow(std::string_view sql, std::span<const Value> args);
  errors::Error Ping();
  errors::Error Close();

 private:
  friend class DB;
  Conn(DB* db, std::unique_ptr<DB::Link> link);

  DB* db_;                          // the pool the connection returns to
  std::unique_ptr<DB::Link> link_;  // the connection; empty once closed
  bool broken_ = false;             // the connection was lost
};

// A statement prepared for reuse (DB::Prepare), or bound to a transaction
// (Tx::Prepare, Tx::BindStmt). Its operations run once, with errors as the
// client gives them. It must end before its DB goes, and one bound to a
// transaction before the transaction.
class Stmt {
 public:
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  errors::Result<ExecResult> Exec(std::span<const Value> args);
  errors::Error Query(std::span<const Value> args,
                      const std::function<errors::Error(std::span<const Cell>)>& row);
  errors::Result<DB::RowResult> QueryRow(std::span<const Value> args);
  // Frees the statement on the server; later calls fail. A statement bound
  // to a transaction from one of the pool leaves that one open.
  errors::Error Close();

 private:
  friend class DB;
  friend class Tx;
  Stmt(DB* db, Tx* tx, std::shared_ptr<detail::StmtText> text, bool owner);

  DB* db_;                                  // the pool it runs on
  Tx* tx_;                                  // the transaction it is bound to, or none
  std::shared_ptr<detail::StmtText> text_;  // its text and identity; empty once closed
  bool owner_;                              // closing it closes the statement itself
};

// One transaction begun on a DB. Its operations run once on the
// transaction's connection, and their errors come back as the client gives
// them. Ending it without Commit rolls it back. A Tx belongs to the thread
// that began it; it must end before its DB goes.
class Tx {
 public:
  ~Tx();
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;

  errors::Error Commit();
  errors::Error Rollback();
  errors::Result<ExecResult> Exec(std::string_view sql, std::span<const Value> args);
  errors::Error Query(std::string_view sql, std::span<const Value> args,
                      const std::function<errors::Error(std::span<const Cell>)>& row);
  errors::Result<DB::RowResult> QueryRow(std::string_view sql, std::span<const Value> args);
  // A statement prepared on the transaction's connection, for this
  // transaction only.
  errors::Result<std::unique_ptr<Stmt>> Prepare(std::string_view sql);
  // The pool's prepared statement, run inside this transaction.
  std::unique_ptr<Stmt> BindStmt(const Stmt& stmt);

  template <class T>
  errors::Result<int64_t> AutoInsert(const T& rec, std::string_view table) {
    if (errors::Error err = CheckTable(table)) return {0, err};
    const Statement st = SQLInsert(ColumnsOf<T>(), &rec, table);
    auto [res, err] = Exec(st.text, st.args);
    return {res.lastInsertID, std::move(err)};
  }
  template <class T>
  errors::Error AutoUpdate(const T& rec, std::string_view table) {
    if (errors::Error err = CheckTable(table)) return err;
    auto [st, err] = SQLUpdate(ColumnsOf<T>(), &rec, table);
    if (err) return err;
    return Exec(st.text, st.args).err;
  }
  template <class T>
  errors::Error AutoSet(const T& rec, std::string_view table) {
    if (errors::Error err = CheckTable(table)) return err;
    const Statement st = SQLSet(ColumnsOf<T>(), &rec, table);
    return Exec(st.text, st.args).err;
  }
  errors::Error AutoDelete(int64_t id, std::string_view table);

 private:
  friend class DB;
  friend class Stmt;
  Tx(DB* db, std::unique_ptr<DB::Link> conn, Deadline deadline);
  errors::Error end(std::string_view sql);
  // The transaction's connection for one more operation: none (and the
  // error) once it ended; past the deadline it is rolled back first.
  errors::Error usable();

  DB* db_;                          // the pool the connection returns to
  std::unique_ptr<DB::Link> conn_;  // the transaction's connection; empty once ended
  Deadline deadline_;               // when it is rolled back at the latest
  bool broken_ = false;             // the connection was lost
};

// The sleep between retries of Exec; tests replace it to count the waits.
void SetRetrySleepForTesting(void (*sleep)(std::chrono::milliseconds));

}  // namespace omnix::mariadb
