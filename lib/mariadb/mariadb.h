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
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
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

class Tx;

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
  errors::Error Close();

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
  // is refused before anything is sent.
  errors::Result<std::unique_ptr<Tx>> Begin() { return BeginTx(TxOptions{}); }
  errors::Result<std::unique_ptr<Tx>> BeginTx(const TxOptions& opts);

 private:
  friend class Tx;
  struct Conn;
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

  errors::Result<std::unique_ptr<Conn>> acquire(bool& reused);
  void release(std::unique_ptr<Conn> c, bool broken);
  errors::Result<std::unique_ptr<Conn>> connect();

  errors::Error queryRecords(const std::vector<Column>& cols, void* rec, std::string_view table,
                             std::string_view filter, std::span<const Value> args,
                             std::string_view order, int64_t limit, int64_t maxRows,
                             const std::function<void()>& each);

  const Config cfg_;                         // connection settings
  const bool utc_;                           // cfg_.utc, readable without the lock
  std::mutex mu_;                            // guards idle_ and closed_
  std::vector<std::unique_ptr<Conn>> idle_;  // connections waiting for the next statement
  bool closed_ = false;                      // Close was called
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
  Tx(DB* db, std::unique_ptr<DB::Conn> conn);
  errors::Error end(std::string_view sql);

  DB* db_;                          // the pool the connection returns to
  std::unique_ptr<DB::Conn> conn_;  // the transaction's connection; empty once ended
  bool broken_ = false;             // the connection was lost
};

// The sleep between retries of Exec; tests replace it to count the waits.
void SetRetrySleepForTesting(void (*sleep)(std::chrono::milliseconds));

}  // namespace omnix::mariadb
