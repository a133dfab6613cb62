#include "lib/information/mariadb.h"

#include <mariadb/errmsg.h>
#include <mariadb/mysql.h>

#include <algorithm>
#include <charconv>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"

namespace omnix::information {

namespace {

// The port of a server address that names none: the MySQL default.
constexpr unsigned kDefaultPort = 3306;
// The smallest buffer a result column is read into; numbers converted to
// text fit, longer texts are fetched again into a buffer of their size.
constexpr unsigned long kMinColumnBuffer = 64;

std::once_flag g_libraryInit;

// The connector's global state must be made once, before two threads can
// open connections at the same time.
void InitLibrary() {
  std::call_once(g_libraryInit, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Server errors carry their number and SQL state; client errors (2000 and
// up: no connection, lost connection) only their text.
errors::Error MakeError(unsigned no, const char* sqlstate, const char* text) {
  if (no >= CR_MIN_ERROR) return errors::Foreign(text);
  return errors::Foreign(helpers::Sprintf("Error %d (%s): %s", no, sqlstate, text));
}

bool IsConnectionLost(unsigned no) { return no == CR_SERVER_GONE_ERROR || no == CR_SERVER_LOST; }

errors::Error ScanError(const DBRows& r, size_t col, std::string_view reason) {
  const std::string name = col < r.columns.size() ? r.columns[col] : std::string();
  return errors::Foreign(
      helpers::Sprintf("sql: Scan error on column index %d, name %q: %s", col, name, reason));
}

}  // namespace

struct DB::Conn {
  MYSQL* m = nullptr;  // the open connection
  ~Conn() {
    if (m) mysql_close(m);
  }
};

errors::Result<std::shared_ptr<DB>> DB::Open(std::string_view server, std::string_view user,
                                             std::string_view pass, std::string_view dbname) {
  Config cfg{.host = "",
             .port = kDefaultPort,
             .user = std::string(user),
             .pass = std::string(pass),
             .dbname = std::string(dbname)};
  std::string_view portText;
  if (server.empty()) {
    cfg.host = "127.0.0.1";
  } else if (server.front() == '[') {
    const size_t close = server.find(']');
    if (close == std::string_view::npos) {
      return {nullptr, errors::Errorf("address %s: missing ']' in address", server)};
    }
    cfg.host = std::string(server.substr(1, close - 1));
    std::string_view rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {nullptr, errors::Errorf("address %s: bad address", server)};
      portText = rest.substr(1);
    }
  } else if (std::count(server.begin(), server.end(), ':') == 1) {
    const size_t colon = server.find(':');
    cfg.host = std::string(server.substr(0, colon));
    portText = server.substr(colon + 1);
  } else {
    // A host name, or a bare IPv6 address (several colons, no port).
    cfg.host = std::string(server);
  }
  if (!portText.empty() || (server.size() > 0 && server.back() == ':')) {
    unsigned port = 0;
    auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || p != portText.data() + portText.size() || port == 0 || port > 65535) {
      return {nullptr, errors::Errorf("address %s: invalid port", server)};
    }
    cfg.port = port;
  }
  return {std::shared_ptr<DB>(new DB(std::move(cfg))), nullptr};
}

DB::DB(Config cfg) : cfg_(std::move(cfg)) {}

DB::~DB() = default;

void DB::SetMaxIdleConns(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  maxIdle_ = std::max(n, 0);
  while (static_cast<int>(idle_.size()) > maxIdle_) idle_.pop_back();
}

errors::Result<std::unique_ptr<DB::Conn>> DB::Acquire(bool& reused) {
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
  InitLibrary();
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
  if (!mysql_real_connect(c->m, cfg_.host.c_str(), cfg_.user.c_str(), cfg_.pass.c_str(),
                          cfg_.dbname.empty() ? nullptr : cfg_.dbname.c_str(), cfg_.port, nullptr,
                          0)) {
    return {nullptr, MakeError(mysql_errno(c->m), mysql_sqlstate(c->m), mysql_error(c->m))};
  }
  return {std::move(c), nullptr};
}

void DB::Release(std::unique_ptr<Conn> c, bool broken) {
  if (broken || !c) return;  // closed by its destructor
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || static_cast<int>(idle_.size()) >= maxIdle_) return;
  idle_.push_back(std::move(c));
}

void DB::Close() {
  std::vector<std::unique_ptr<Conn>> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    idle.swap(idle_);
  }
}

errors::Error DB::Ping() {
  bool reused = false;
  auto [c, err] = Acquire(reused);
  if (err) return err;
  if (mysql_ping(c->m) != 0) {
    errors::Error e = MakeError(mysql_errno(c->m), mysql_sqlstate(c->m), mysql_error(c->m));
    Release(std::move(c), true);
    return e;
  }
  Release(std::move(c), false);
  return nullptr;
}

namespace {

// What one statement on one connection gave.
struct Outcome {
  DBRows rows;             // the rows of a query
  int64_t affected = 0;    // rows changed by a statement
  errors::Error err;       // the failure, if any
  bool broken = false;     // the connection is lost and must not be used again
  bool retryable = false;  // it was lost before the statement ran: another may try
};

struct StmtCloser {
  void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
struct ResCloser {
  void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};

Outcome StmtFailure(MYSQL_STMT* st, bool beforeExecution) {
  Outcome o;
  const unsigned no = mysql_stmt_errno(st);
  o.err = MakeError(no, mysql_stmt_sqlstate(st), mysql_stmt_error(st));
  o.broken = IsConnectionLost(no);
  o.retryable = o.broken && beforeExecution;
  return o;
}

Outcome RunStatement(MYSQL* m, std::string_view sql, std::span<const DBValue> args, bool wantRows) {
  std::unique_ptr<MYSQL_STMT, StmtCloser> st(mysql_stmt_init(m));
  if (!st) {
    Outcome o;
    o.err = MakeError(mysql_errno(m), mysql_sqlstate(m), mysql_error(m));
    o.broken = IsConnectionLost(mysql_errno(m));
    return o;
  }
  if (mysql_stmt_prepare(st.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    return StmtFailure(st.get(), true);
  }
  if (mysql_stmt_param_count(st.get()) != args.size()) {
    Outcome o;
    o.err = errors::Foreign(helpers::Sprintf("sql: expected %d arguments, got %d",
                                             mysql_stmt_param_count(st.get()), args.size()));
    return o;
  }

  // The connector reads the parameters from these buffers when executing.
  std::vector<MYSQL_BIND> params(args.size());
  std::vector<long long> ints(args.size());
  std::vector<unsigned long> lengths(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    MYSQL_BIND& b = params[i];
    b = MYSQL_BIND{};
    if (const auto* v = std::get_if<int64_t>(&args[i])) {
      ints[i] = *v;
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &ints[i];
    } else {
      const std::string& s = std::get<std::string>(args[i]);
      lengths[i] = static_cast<unsigned long>(s.size());
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = const_cast<char*>(s.data());
      b.buffer_length = lengths[i];
      b.length = &lengths[i];
    }
  }
  if (!params.empty() && mysql_stmt_bind_param(st.get(), params.data()) != 0) {
    return StmtFailure(st.get(), true);
  }
  if (mysql_stmt_execute(st.get()) != 0) return StmtFailure(st.get(), false);

  Outcome o;
  if (!wantRows) {
    o.affected = static_cast<int64_t>(mysql_stmt_affected_rows(st.get()));
    return o;
  }
  std::unique_ptr<MYSQL_RES, ResCloser> meta(mysql_stmt_result_metadata(st.get()));
  if (!meta) return o;  // a statement without a result set
  my_bool updateMaxLength = 1;
  mysql_stmt_attr_set(st.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
  if (mysql_stmt_store_result(st.get()) != 0) return StmtFailure(st.get(), false);

  const unsigned n = mysql_num_fields(meta.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
  o.rows.columns.reserve(n);
  std::vector<std::vector<char>> bufs(n);
  std::vector<MYSQL_BIND> binds(n);
  std::vector<unsigned long> lens(n);
  std::vector<my_bool> nulls(n), truncated(n);
  for (unsigned i = 0; i < n; ++i) {
    o.rows.columns.emplace_back(fields[i].name, fields[i].name_length);
    bufs[i].resize(std::max(fields[i].max_length, kMinColumnBuffer) + 1);
    MYSQL_BIND& b = binds[i];
    b = MYSQL_BIND{};
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = bufs[i].data();
    b.buffer_length = static_cast<unsigned long>(bufs[i].size());
    b.length = &lens[i];
    b.is_null = &nulls[i];
    b.error = &truncated[i];
  }
  if (n > 0 && mysql_stmt_bind_result(st.get(), binds.data()) != 0) {
    return StmtFailure(st.get(), false);
  }
  for (;;) {
    const int rc = mysql_stmt_fetch(st.get());
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) {
      Outcome f = StmtFailure(st.get(), false);
      return f;  // rows read so far are dropped with o
    }
    bool rebind = false;
    std::vector<std::optional<std::string>> row(n);
    for (unsigned i = 0; i < n; ++i) {
      if (nulls[i]) continue;
      if (lens[i] > binds[i].buffer_length) {
        // Longer than its column's longest value was said to be: read it again whole.
        bufs[i].resize(lens[i] + 1);
        binds[i].buffer = bufs[i].data();
        binds[i].buffer_length = static_cast<unsigned long>(bufs[i].size());
        if (mysql_stmt_fetch_column(st.get(), &binds[i], i, 0) != 0) {
          return StmtFailure(st.get(), false);
        }
        rebind = true;
      }
      row[i].emplace(bufs[i].data(), lens[i]);
    }
    o.rows.rows.push_back(std::move(row));
    if (rebind && mysql_stmt_bind_result(st.get(), binds.data()) != 0) {
      return StmtFailure(st.get(), false);
    }
  }
  return o;
}

}  // namespace

errors::Result<DBRows> DB::Query(std::string_view sql, std::span<const DBValue> args) {
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = Acquire(reused);
    if (err) return {{}, err};
    Outcome o = RunStatement(c->m, sql, args, true);
    Release(std::move(c), o.broken);
    // An idle connection that the server has closed meanwhile fails before
    // the statement ran; one more try on a fresh connection is then safe.
    if (o.retryable && reused && attempt == 0) continue;
    if (o.err) return {{}, o.err};
    return {std::move(o.rows), nullptr};
  }
}

errors::Result<int64_t> DB::Exec(std::string_view sql, std::span<const DBValue> args) {
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = Acquire(reused);
    if (err) return {0, err};
    Outcome o = RunStatement(c->m, sql, args, false);
    Release(std::move(c), o.broken);
    if (o.retryable && reused && attempt == 0) continue;
    if (o.err) return {0, o.err};
    return {o.affected, nullptr};
  }
}

errors::Result<std::string> ScanString(const DBRows& r, size_t row, size_t col) {
  const auto& cell = r.rows.at(row).at(col);
  if (!cell) return {{}, ScanError(r, col, "converting NULL to string is unsupported")};
  return {*cell, nullptr};
}

errors::Result<int64_t> ScanInt64(const DBRows& r, size_t row, size_t col) {
  const auto& cell = r.rows.at(row).at(col);
  if (!cell) return {0, ScanError(r, col, "converting NULL to int64 is unsupported")};
  auto [v, err] = helpers::ParseInt(*cell, 10, 64);
  if (err) {
    return {0, ScanError(r, col,
                         helpers::Sprintf("converting %q to int64: %s", *cell, errors::Text(err)))};
  }
  return {v, nullptr};
}

errors::Result<bool> ScanBool(const DBRows& r, size_t row, size_t col) {
  const auto& cell = r.rows.at(row).at(col);
  if (!cell) return {false, ScanError(r, col, "converting NULL to bool is unsupported")};
  const std::string& s = *cell;
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") {
    return {true, nullptr};
  }
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    return {false, nullptr};
  }
  return {false, ScanError(r, col, helpers::Sprintf("converting %q to bool: invalid syntax", s))};
}

void RowScanner::Text(size_t col, std::string& dst) {
  if (err) return;
  auto r = ScanString(rows, row, col);
  if (r.err)
    err = r.err;
  else
    dst = std::move(r.value);
}

void RowScanner::Int(size_t col, int64_t& dst) {
  if (err) return;
  auto r = ScanInt64(rows, row, col);
  if (r.err)
    err = r.err;
  else
    dst = r.value;
}

void RowScanner::Bool(size_t col, bool& dst) {
  if (err) return;
  auto r = ScanBool(rows, row, col);
  if (r.err)
    err = r.err;
  else
    dst = r.value;
}

}  // namespace omnix::information
