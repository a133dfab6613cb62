// The shared handle on the MySQL/MariaDB database of the reference data.
//
// A DB is a small pool of connections made with MariaDB Connector/C: a call
// takes an idle connection or opens a new one, runs one prepared statement
// with its values bound as parameters (never spliced into the SQL text), and
// gives the connection back; at most MaxIdle connections stay open between
// calls. All calls may run on any thread at once.
//
// Results are read as text (the connector converts numbers and dates), so
// every column of a query arrives as an optional text, absent for NULL; the
// Scan helpers turn a cell into the type a caller asks for and fail as a
// scan into that type fails: NULL is no text and no number.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::information {

// One statement parameter.
using DBValue = std::variant<int64_t, std::string>;

// The rows of one query.
struct DBRows {
  std::vector<std::string> columns;  // column names as the server reports them
  std::vector<std::vector<std::optional<std::string>>> rows;  // cells; empty optional = NULL
};

class DB {
 public:
  // Where and as whom to connect. server is "host", "host:port" or
  // "[v6 address]:port" (port 3306 when none is given), always over TCP.
  // Nothing is connected yet; a malformed address is the only error.
  static errors::Result<std::shared_ptr<DB>> Open(std::string_view server, std::string_view user,
                                                  std::string_view pass, std::string_view dbname);
  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // How many connections stay open between calls (at least 0).
  void SetMaxIdleConns(int n);
  // Connects when no connection is idle and checks that the server answers.
  errors::Error Ping();
  // Runs a query and reads all of its rows.
  errors::Result<DBRows> Query(std::string_view sql, std::span<const DBValue> args);
  // Runs a statement and gives the number of rows it changed.
  errors::Result<int64_t> Exec(std::string_view sql, std::span<const DBValue> args);
  // Closes the idle connections; connections in use close when they come back.
  void Close();

 private:
  struct Conn;
  struct Config {
    std::string host;    // host name or address
    unsigned port = 0;   // TCP port
    std::string user;    // login
    std::string pass;    // password; never logged
    std::string dbname;  // database to use
  };
  explicit DB(Config cfg);

  // A connection and whether it came from the idle list.
  errors::Result<std::unique_ptr<Conn>> Acquire(bool& reused);
  void Release(std::unique_ptr<Conn> c, bool broken);

  const Config cfg_;                         // the connection parameters
  std::mutex mu_;                            // guards idle_, maxIdle_ and closed_
  std::vector<std::unique_ptr<Conn>> idle_;  // connections waiting for the next call
  int maxIdle_ = 2;                          // at most this many idle connections are kept
  bool closed_ = false;                      // set by Close: returned connections are closed
};

// Reads the cells of one row into variables, keeping the first failure:
//
//   RowScanner s{rows, r};
//   s.Text(0, info.Name);
//   s.Int(1, info.CountM);
//   if (s.err) return s.err;
struct RowScanner {
  const DBRows& rows;  // the query's rows
  size_t row;          // the row read
  errors::Error err;   // the first failure

  void Text(size_t col, std::string& dst);
  void Int(size_t col, int64_t& dst);
  void Bool(size_t col, bool& dst);
};

// The cell as text; NULL fails.
errors::Result<std::string> ScanString(const DBRows& r, size_t row, size_t col);
// The cell as a decimal integer; NULL or another text fails.
errors::Result<int64_t> ScanInt64(const DBRows& r, size_t row, size_t col);
// The cell as a flag: "1", "t", "true" and kin are true, "0", "f", "false"
// and kin false; NULL or another text fails.
errors::Result<bool> ScanBool(const DBRows& r, size_t row, size_t col);

}  // namespace omnix::information
