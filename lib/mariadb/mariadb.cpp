#include "lib/mariadb/mariadb.h"

#include <mariadb/errmsg.h>
#include <mariadb/mysql.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"

namespace omnix::mariadb {

namespace {

// The port of a server address that names none: the MySQL default.
constexpr unsigned kDefaultPort = 3306;
// The buffer a text column is first read into; longer values are fetched
// again into a buffer of their size.
constexpr unsigned long kMinColumnBuffer = 256;
// The server's numbers of the errors Exec retries.
constexpr unsigned kDeadlock = 1213;
constexpr unsigned kLockWaitTimeout = 1205;

std::once_flag g_libraryInit;

// The connector's global state must be made once, before two threads can
// open connections at the same time.
void initLibrary() {
  std::call_once(g_libraryInit, [] { mysql_library_init(0, nullptr, nullptr); });
}

void realSleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }
std::atomic<void (*)(std::chrono::milliseconds)> g_sleep{&realSleep};

// An error of the server or the client, with the server's number.
class ServerError : public errors::ErrorObject {
 public:
  ServerError(unsigned no, std::string text) : no_(no), text_(std::move(text)) {}
  std::string Error() const override { return text_; }
  unsigned Number() const { return no_; }

 private:
  unsigned no_;       // the server's error number; 0 for the client's own errors
  std::string text_;  // the text as the client reports it
};

// Server errors carry their number and SQL state in the text; client errors
// (2000 and up: no connection, lost connection) only their text.
errors::Error makeError(unsigned no, const char* sqlstate, const char* text) {
  if (no >= CR_MIN_ERROR) return std::make_shared<ServerError>(0, text);
  return std::make_shared<ServerError>(no,
                                       helpers::Sprintf("Error %d (%s): %s", no, sqlstate, text));
}

errors::Error connError(MYSQL* m) {
  return makeError(mysql_errno(m), mysql_sqlstate(m), mysql_error(m));
}
errors::Error stmtError(MYSQL_STMT* st) {
  return makeError(mysql_stmt_errno(st), mysql_stmt_sqlstate(st), mysql_stmt_error(st));
}

bool isConnectionLost(unsigned no) { return no == CR_SERVER_GONE_ERROR || no == CR_SERVER_LOST; }

struct StmtCloser {
  void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
struct ResCloser {
  void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};

MYSQL_TIME toMySQLTime(const date::Time& t, bool utc) {
  MYSQL_TIME mt{};
  mt.time_type = MYSQL_TIMESTAMP_DATETIME;
  if (t.IsZero()) return mt;  // the zero date
  const date::Time z = utc ? t.UTC() : t.Local();
  mt.year = static_cast<unsigned>(z.Year());
  mt.month = static_cast<unsigned>(z.Month());
  mt.day = static_cast<unsigned>(z.Day());
  mt.hour = static_cast<unsigned>(z.Hour());
  mt.minute = static_cast<unsigned>(z.Minute());
  mt.second = static_cast<unsigned>(z.Second());
  mt.second_part = static_cast<unsigned long>(z.Nanosecond() / 1000);
  return mt;
}

date::Time fromMySQLTime(const MYSQL_TIME& mt, bool utc) {
  if (mt.year == 0 && mt.month == 0 && mt.day == 0) return date::Time();
  return date::MakeTime(mt.year, mt.month, mt.day, mt.hour, mt.minute, mt.second,
                        static_cast<int64_t>(mt.second_part) * 1000,
                        utc ? date::Location::UTC() : date::Location::Local());
}

// The parameters of one statement, bound to buffers that live as long as it.
struct Params {
  std::vector<MYSQL_BIND> binds;
  std::vector<MYSQL_TIME> times;
  std::vector<unsigned long> lengths;

  Params(std::span<const Value> args, bool utc)
      : binds(args.size()), times(args.size()), lengths(args.size()) {
    for (size_t i = 0; i < args.size(); ++i) {
      MYSQL_BIND& b = binds[i];
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, int64_t>) {
              b.buffer_type = MYSQL_TYPE_LONGLONG;
              b.buffer = const_cast<int64_t*>(&v);
            } else if constexpr (std::is_same_v<V, std::string>) {
              b.buffer_type = MYSQL_TYPE_STRING;
              b.buffer = const_cast<char*>(v.data());
              lengths[i] = v.size();
              b.buffer_length = v.size();
              b.length = &lengths[i];
            } else if constexpr (std::is_same_v<V, Bytes>) {
              b.buffer_type = MYSQL_TYPE_BLOB;
              b.buffer = const_cast<uint8_t*>(v.data.data());
              lengths[i] = v.data.size();
              b.buffer_length = v.data.size();
              b.length = &lengths[i];
            } else {
              times[i] = toMySQLTime(v, utc);
              b.buffer_type = MYSQL_TYPE_DATETIME;
              b.buffer = &times[i];
            }
          },
          args[i]);
    }
  }
};

// What a column is read as.
enum class ColKind { kInt, kTime, kText };

ColKind kindOf(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      return ColKind::kInt;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return ColKind::kTime;
    default:
      return ColKind::kText;
  }
}

}  // namespace

unsigned ServerErrorNumber(const errors::Error& err) {
  for (errors::Error e = err; e; e = e->Unwrap()) {
    if (const auto* s = dynamic_cast<const ServerError*>(e.get())) return s->Number();
  }
  return 0;
}

void SetRetrySleepForTesting(void (*sleep)(std::chrono::milliseconds)) {
  g_sleep.store(sleep ? sleep : &realSleep);
}

struct DB::Conn {
  MYSQL* m = nullptr;  // the open connection
  ~Conn() {
    if (m) mysql_close(m);
  }
};

namespace {

errors::Result<std::pair<std::string, unsigned>> splitAddress(std::string_view server) {
  std::string host;
  unsigned port = kDefaultPort;
  std::string_view portText;
  bool hasPort = false;
  if (server.empty()) {
    host = "127.0.0.1";
  } else if (server.front() == '[') {
    const size_t close = server.find(']');
    if (close == std::string_view::npos) {
      return {{}, errors::Errorf("address %s: missing ']' in address", server)};
    }
    host = std::string(server.substr(1, close - 1));
    std::string_view rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {{}, errors::Errorf("address %s: bad address", server)};
      portText = rest.substr(1);
      hasPort = true;
    }
  } else if (std::count(server.begin(), server.end(), ':') == 1) {
    const size_t colon = server.find(':');
    host = std::string(server.substr(0, colon));
    portText = server.substr(colon + 1);
    hasPort = true;
  } else {
    host = std::string(server);  // a host name, or a bare IPv6 address
  }
  if (hasPort) {
    unsigned p = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), p);
    if (ec != std::errc() || end != portText.data() + portText.size() || p == 0 || p > 65535) {
      return {{}, errors::Errorf("address %s: invalid port", server)};
    }
    port = p;
  }
  return {{std::move(host), port}, nullptr};
}

}  // namespace

DB::DB(Config cfg) : cfg_(std::move(cfg)), utc_(cfg_.utc) {}

DB::~DB() = default;

errors::Result<std::shared_ptr<DB>> DB::New(std::string_view server, std::string_view user,
                                            std::string_view password, std::string_view dbname,
                                            bool multiStatements) {
  auto [addr, err] = splitAddress(server);
  if (err) return {nullptr, err};
  Config cfg{.host = addr.first,
             .port = addr.second,
             .user = std::string(user),
             .password = std::string(password),
             .dbname = std::string(dbname),
             .multiStatements = multiStatements,
             .utc = true};
  auto open = [](Config c) -> errors::Result<std::shared_ptr<DB>> {
    std::shared_ptr<DB> db(new DB(std::move(c)));
    if (errors::Error e = db->Ping()) {
      db->Close();
      return {nullptr, e};
    }
    return {db, nullptr};
  };
  auto first = open(cfg);
  if (!first.err) return first;
  if (first.err->Error().find("incorrect time zone") == std::string::npos) return first;
  log::Warn().Msg("database does not support UTC timezone");
  cfg.utc = false;
  return open(std::move(cfg));
}

errors::Result<std::unique_ptr<DB::Conn>> DB::connect() {
  initLibrary();
  auto c = std::make_unique<Conn>();
  c->m = mysql_init(nullptr);
  if (!c->m) return {nullptr, errors::Foreign("mysql: out of memory")};
  // TCP also for "localhost", which the connector would otherwise take as
  // its local socket.
  unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(c->m, MYSQL_OPT_PROTOCOL, &protocol);
  // No statement here loads a local file; a server must not be able to ask
  // for one.
  unsigned int localInfile = 0;
  mysql_optionsv(c->m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
  mysql_optionsv(c->m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_optionsv(c->m, MYSQL_INIT_COMMAND, "SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci");
  // Fails with "Unknown or incorrect time zone" on a server without its
  // time-zone tables, which New answers by working in local time.
  if (cfg_.utc) mysql_optionsv(c->m, MYSQL_INIT_COMMAND, "SET time_zone='UTC'");
  const unsigned long flags = cfg_.multiStatements ? CLIENT_MULTI_STATEMENTS : 0;
  if (!mysql_real_connect(c->m, cfg_.host.c_str(), cfg_.user.c_str(), cfg_.password.c_str(),
                          cfg_.dbname.empty() ? nullptr : cfg_.dbname.c_str(), cfg_.port, nullptr,
                          flags)) {
    return {nullptr, connError(c->m)};
  }
  return {std::move(c), nullptr};
}

errors::Result<std::unique_ptr<DB::Conn>> DB::acquire(bool& reused) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return {nullptr, errors::Foreign("sql: database is closed")};
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      reused = true;
      return {std::move(c), nullptr};
    }
  }
  reused = false;
  return connect();
}

void DB::release(std::unique_ptr<Conn> c, bool broken) {
  if (broken || !c) return;  // closed by its destructor
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  idle_.push_back(std::move(c));
}

errors::Error DB::Close() {
  std::vector<std::unique_ptr<Conn>> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    idle.swap(idle_);
  }
  return nullptr;
}

errors::Error DB::Ping() {
  bool reused = false;
  auto [c, err] = acquire(reused);
  if (err) return err;
  if (mysql_ping(c->m) != 0) {
    errors::Error e = connError(c->m);
    release(std::move(c), true);
    return e;
  }
  release(std::move(c), false);
  return nullptr;
}

namespace {

// One statement on one connection.
struct Run {
  errors::Error err;       // the failure, if any
  bool broken = false;     // the connection is lost and must not be used again
  bool retryable = false;  // lost before the statement ran: another connection may try
  ExecResult exec;         // what a statement changed
};

Run runStatement(MYSQL* m, std::string_view sql, std::span<const Value> args, bool utc,
                 const std::function<errors::Error(std::span<const Cell>)>* row) {
  Run o;
  std::unique_ptr<MYSQL_STMT, StmtCloser> st(mysql_stmt_init(m));
  if (!st) {
    o.err = connError(m);
    o.broken = isConnectionLost(mysql_errno(m));
    return o;
  }
  if (mysql_stmt_prepare(st.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    o.err = stmtError(st.get());
    o.broken = o.retryable = isConnectionLost(mysql_stmt_errno(st.get()));
    return o;
  }
  if (mysql_stmt_param_count(st.get()) != args.size()) {
    o.err = errors::Errorf("sql: expected %d arguments, got %d",
                           static_cast<int64_t>(mysql_stmt_param_count(st.get())),
                           static_cast<int64_t>(args.size()));
    return o;
  }
  Params params(args, utc);
  if (!params.binds.empty() && mysql_stmt_bind_param(st.get(), params.binds.data()) != 0) {
    o.err = stmtError(st.get());
    return o;
  }
  if (mysql_stmt_execute(st.get()) != 0) {
    o.err = stmtError(st.get());
    o.broken = isConnectionLost(mysql_stmt_errno(st.get()));
    return o;
  }
  std::unique_ptr<MYSQL_RES, ResCloser> meta(mysql_stmt_result_metadata(st.get()));
  if (!meta) {
    o.exec.rowsAffected = static_cast<int64_t>(mysql_stmt_affected_rows(st.get()));
    o.exec.lastInsertID = static_cast<int64_t>(mysql_stmt_insert_id(st.get()));
    return o;
  }
  // The rows are read as they arrive (not stored first), so that a
  // connection that breaks off in the middle shows as an error.
  const unsigned n = mysql_num_fields(meta.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
  std::vector<MYSQL_BIND> binds(n);
  std::vector<ColKind> kinds(n);
  std::vector<int64_t> ints(n);
  std::vector<MYSQL_TIME> times(n);
  std::vector<std::string> texts(n);
  std::vector<unsigned long> lengths(n);
  std::vector<my_bool> nulls(n);
  std::vector<my_bool> truncated(n);
  for (unsigned i = 0; i < n; ++i) {
    MYSQL_BIND& b = binds[i];
    kinds[i] = kindOf(fields[i].type);
    b.is_null = &nulls[i];
    b.length = &lengths[i];
    b.error = &truncated[i];
    switch (kinds[i]) {
      case ColKind::kInt:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &ints[i];
        break;
      case ColKind::kTime:
        b.buffer_type = MYSQL_TYPE_DATETIME;
        b.buffer = &times[i];
        break;
      case ColKind::kText:
        texts[i].resize(kMinColumnBuffer);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = texts[i].data();
        b.buffer_length = kMinColumnBuffer;
        break;
    }
  }
  if (n > 0 && mysql_stmt_bind_result(st.get(), binds.data()) != 0) {
    o.err = stmtError(st.get());
    return o;
  }
  std::vector<Cell> cells(n);
  while (true) {
    const int rc = mysql_stmt_fetch(st.get());
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) {
      o.err = stmtError(st.get());
      o.broken = true;  // the rest of the rows cannot be trusted to be drained
      return o;
    }
    for (unsigned i = 0; i < n; ++i) {
      Cell& c = cells[i];
      c.null = nulls[i] != 0;
      if (c.null) {
        c.value = std::string();
        continue;
      }
      switch (kinds[i]) {
        case ColKind::kInt:
          c.value = ints[i];
          break;
        case ColKind::kTime:
          c.value = fromMySQLTime(times[i], utc);
          break;
        case ColKind::kText: {
          std::string v;
          if (lengths[i] > binds[i].buffer_length) {
            v.resize(lengths[i]);
            MYSQL_BIND one{};
            one.buffer_type = MYSQL_TYPE_STRING;
            one.buffer = v.data();
            one.buffer_length = lengths[i];
            unsigned long len = 0;
            one.length = &len;
            if (mysql_stmt_fetch_column(st.get(), &one, i, 0) != 0) {
              o.err = stmtError(st.get());
              o.broken = true;
              return o;
            }
          } else {
            v.assign(texts[i].data(), lengths[i]);
          }
          c.value = std::move(v);
          break;
        }
      }
    }
    if (errors::Error err = (*row)(cells)) {
      o.err = err;
      // Unread rows would be drained by closing the statement; a broken-off
      // read leaves the connection in a state not worth keeping.
      o.broken = true;
      return o;
    }
  }
  return o;
}

// Several commands in one text (only on a connection that allows them):
// through the text protocol, every result drained; what the last command
// changed is the result.
Run runCommands(MYSQL* m, std::string_view sql) {
  Run o;
  if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    o.err = connError(m);
    o.broken = isConnectionLost(mysql_errno(m));
    return o;
  }
  while (true) {
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
    o.exec.rowsAffected = static_cast<int64_t>(mysql_affected_rows(m));
    o.exec.lastInsertID = static_cast<int64_t>(mysql_insert_id(m));
    const int next = mysql_next_result(m);
    if (next < 0) return o;
    if (next > 0) {
      o.err = connError(m);
      o.broken = true;
      return o;
    }
  }
}

}  // namespace

errors::Result<ExecResult> DB::ExecOnce(std::string_view sql, std::span<const Value> args) {
  // A stale pooled connection fails before the statement runs: then one
  // fresh connection may try.
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = acquire(reused);
    if (err) return {{}, err};
    const std::function<errors::Error(std::span<const Cell>)> none = [](std::span<const Cell>) {
      return errors::Error();
    };
    Run o = args.empty() && cfg_.multiStatements ? runCommands(c->m, sql)
                                                 : runStatement(c->m, sql, args, utc_, &none);
    release(std::move(c), o.broken);
    if (o.err && o.retryable && reused && attempt == 0) continue;
    return {o.exec, o.err};
  }
}

errors::Error DB::Query(std::string_view sql, std::span<const Value> args,
                        const std::function<errors::Error(std::span<const Cell>)>& row) {
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = acquire(reused);
    if (err) return err;
    Run o = runStatement(c->m, sql, args, utc_, &row);
    release(std::move(c), o.broken);
    if (o.err && o.retryable && reused && attempt == 0) continue;
    return o.err;
  }
}

errors::Result<DB::RowResult> DB::QueryRow(std::string_view sql, std::span<const Value> args) {
  RowResult r;
  // Rows after the first are read and dropped, so the connection stays clean.
  errors::Error err = Query(sql, args, [&](std::span<const Cell> cells) {
    if (!r.found) {
      r.cells.assign(cells.begin(), cells.end());
      r.found = true;
    }
    return errors::Error();
  });
  return {std::move(r), std::move(err)};
}

errors::Result<ExecResult> DB::Exec(std::string_view sql, std::span<const Value> args) {
  for (int attempt = 1;; ++attempt) {
    auto [res, err] = ExecOnce(sql, args);
    if (!err) return {res, nullptr};
    const unsigned no = ServerErrorNumber(err);
    if (attempt >= kExecAttempts || (no != kDeadlock && no != kLockWaitTimeout)) {
      return {res, errors::Wrap(err)};
    }
    g_sleep.load()(kExecRetryStep * attempt);
  }
}

errors::Result<int64_t> DB::AutoCount(std::string_view table, std::string_view filter,
                                      std::span<const Value> args) {
  if (errors::Error err = CheckTable(table)) return {0, err};
  auto [r, err] = QueryRow(CountText(table, filter), args);
  if (err) return {0, errors::Wrap(err)};
  if (!r.found || r.cells.empty())
    return {0, errors::Wrap(errors::Foreign("sql: no rows in result set"))};
  int64_t n = 0;
  if (errors::Error e = detail::ConvertCell(r.cells[0], n)) return {0, errors::Wrap(e)};
  return {n, nullptr};
}

errors::Error DB::AutoDelete(int64_t id, std::string_view table) {
  if (errors::Error err = CheckTable(table)) return err;
  return Exec(DeleteText(table), {Value{id}}).err;
}

errors::Error DB::queryRecords(const std::vector<Column>& cols, void* rec, std::string_view table,
                               std::string_view filter, std::span<const Value> args,
                               std::string_view order, int64_t limit, int64_t maxRows,
                               const std::function<void()>& each) {
  if (errors::Error err = CheckTable(table)) return err;
  if (errors::Error err = CheckOrder(order)) return err;
  auto [text, err] = SelectText(cols, table, filter, order, limit, maxRows);
  if (err) return err;
  errors::Error qerr = Query(text, args, [&](std::span<const Cell> cells) -> errors::Error {
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
      if (errors::Error e = cols[i].set(rec, cells[i])) {
        return errors::Foreign(helpers::Sprintf("sql: Scan error on column index %d, name %q: %s",
                                                static_cast<int64_t>(i), cols[i].name, e->Error()));
      }
    }
    if (each) each();
    return nullptr;
  });
  return errors::Wrap(qerr);
}

// ---- Transactions ----

errors::Result<std::unique_ptr<Tx>> DB::BeginTx(const TxOptions& opts) {
  static constexpr std::string_view kLevels[] = {"READ UNCOMMITTED", "READ COMMITTED",
                                                 "REPEATABLE READ", "SERIALIZABLE"};
  if (!opts.isolation.empty() &&
      std::find(std::begin(kLevels), std::end(kLevels), opts.isolation) == std::end(kLevels)) {
    return {nullptr, errors::Errorf("unsupported isolation level %q", opts.isolation)};
  }
  bool reused = false;
  auto [c, err] = acquire(reused);
  if (err) return {nullptr, err};
  std::vector<std::string> setup;
  if (!opts.isolation.empty()) {
    setup.push_back("SET TRANSACTION ISOLATION LEVEL " + opts.isolation);
  }
  setup.push_back(opts.readOnly ? "START TRANSACTION READ ONLY" : "START TRANSACTION");
  for (const std::string& sql : setup) {
    if (mysql_real_query(c->m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
      errors::Error e = connError(c->m);
      const bool lost = isConnectionLost(mysql_errno(c->m));
      release(std::move(c), lost);
      return {nullptr, e};
    }
  }
  return {std::unique_ptr<Tx>(new Tx(this, std::move(c))), nullptr};
}

Tx::Tx(DB* db, std::unique_ptr<DB::Conn> conn) : db_(db), conn_(std::move(conn)) {}

Tx::~Tx() {
  if (conn_) Rollback();
}

errors::Error Tx::end(std::string_view sql) {
  if (!conn_) return errors::New("sql: transaction has already been committed or rolled back");
  errors::Error err;
  if (mysql_real_query(conn_->m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    err = connError(conn_->m);
    broken_ = true;
  }
  db_->release(std::move(conn_), broken_);
  return err;
}

errors::Error Tx::Commit() { return end("COMMIT"); }
errors::Error Tx::Rollback() { return end("ROLLBACK"); }

errors::Result<ExecResult> Tx::Exec(std::string_view sql, std::span<const Value> args) {
  if (!conn_)
    return {{}, errors::New("sql: transaction has already been committed or rolled back")};
  const std::function<errors::Error(std::span<const Cell>)> none = [](std::span<const Cell>) {
    return errors::Error();
  };
  Run o = runStatement(conn_->m, sql, args, db_->utc_, &none);
  broken_ = broken_ || o.broken;
  return {o.exec, o.err};
}

errors::Error Tx::Query(std::string_view sql, std::span<const Value> args,
                        const std::function<errors::Error(std::span<const Cell>)>& row) {
  if (!conn_) return errors::New("sql: transaction has already been committed or rolled back");
  Run o = runStatement(conn_->m, sql, args, db_->utc_, &row);
  broken_ = broken_ || o.broken;
  return o.err;
}

errors::Result<DB::RowResult> Tx::QueryRow(std::string_view sql, std::span<const Value> args) {
  DB::RowResult r;
  errors::Error err = Query(sql, args, [&](std::span<const Cell> cells) {
    if (!r.found) {
      r.cells.assign(cells.begin(), cells.end());
      r.found = true;
    }
    return errors::Error();
  });
  return {std::move(r), std::move(err)};
}

errors::Error Tx::AutoDelete(int64_t id, std::string_view table) {
  if (errors::Error err = CheckTable(table)) return err;
  const Value args[] = {id};
  return Exec(DeleteText(table), args).err;
}

// ---- Cells into members ----

namespace detail {

namespace {

errors::Error nullInto(std::string_view type) {
  return errors::Foreign(helpers::Sprintf("converting NULL to %s is unsupported", type));
}

}  // namespace

errors::Error ConvertCell(const Cell& c, std::string& v) {
  if (c.null) return nullInto("string");
  if (const auto* s = std::get_if<std::string>(&c.value)) {
    v = *s;
  } else if (const auto* i = std::get_if<int64_t>(&c.value)) {
    v = std::to_string(*i);
  } else {
    return errors::Foreign("unsupported Scan, storing a time into a string");
  }
  return nullptr;
}

errors::Error ConvertCell(const Cell& c, int64_t& v) {
  if (c.null) return nullInto("int64");
  if (const auto* i = std::get_if<int64_t>(&c.value)) {
    v = *i;
    return nullptr;
  }
  if (const auto* s = std::get_if<std::string>(&c.value)) {
    int64_t x = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), x);
    if (ec == std::errc() && end == s->data() + s->size()) {
      v = x;
      return nullptr;
    }
    return errors::Foreign(helpers::Sprintf("converting %q to int64 is not possible", *s));
  }
  return errors::Foreign("unsupported Scan, storing a time into an int64");
}

errors::Error ConvertCell(const Cell& c, bool& v) {
  if (c.null) return nullInto("bool");
  int64_t x = 0;
  if (errors::Error err = ConvertCell(c, x)) return err;
  if (x != 0 && x != 1) {
    return errors::Foreign(helpers::Sprintf("converting %d to bool is not possible", x));
  }
  v = x == 1;
  return nullptr;
}

errors::Error ConvertCell(const Cell& c, Bytes& v) {
  if (c.null) return nullInto("bytes");
  std::string s;
  if (errors::Error err = ConvertCell(c, s)) return err;
  v.data.assign(s.begin(), s.end());
  return nullptr;
}

errors::Error ConvertCell(const Cell& c, date::Time& v) {
  if (c.null) return nullInto("time");
  if (const auto* t = std::get_if<date::Time>(&c.value)) {
    v = *t;
    return nullptr;
  }
  return errors::Foreign("unsupported Scan, storing a non-time into a time");
}

}  // namespace detail

}  // namespace omnix::mariadb
