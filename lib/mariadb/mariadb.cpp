#include "lib/mariadb/mariadb.h"

#include <mariadb/errmsg.h>
#include <mariadb/mysql.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <optional>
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

namespace detail {

// A prepared statement's text and identity, shared by the Stmt objects that
// run it; the connections it was prepared on drop their copy once it is gone
// or closed.
struct StmtText {
  uint64_t id = 0;                  // tells it from the other statements
  std::string sql;                  // the statement text
  std::atomic<bool> closed{false};  // Close was called
};

}  // namespace detail

namespace {

std::atomic<uint64_t> g_nextStmtID{1};

using Clock = std::chrono::steady_clock;

errors::Error deadlineExceeded() { return errors::Foreign(std::string(kDeadlineExceeded)); }

// A statement prepared on one connection.
struct Prepared {
  std::weak_ptr<const detail::StmtText> text;  // the statement it runs
  MYSQL_STMT* st = nullptr;                    // its handle on the connection
};

// Frees the statements whose Stmt is gone or closed.
void dropClosedStatements(std::map<uint64_t, Prepared>& prepared) {
  for (auto it = prepared.begin(); it != prepared.end();) {
    auto text = it->second.text.lock();
    if (text && !text->closed.load()) {
      ++it;
      continue;
    }
    mysql_stmt_close(it->second.st);
    it = prepared.erase(it);
  }
}

}  // namespace

struct DB::Link {
  MYSQL* m = nullptr;                     // the open connection
  Clock::time_point created;              // when it was opened
  Clock::time_point returned;             // when it last went idle
  std::map<uint64_t, Prepared> prepared;  // statements prepared on it, by their id
  ~Link() {
    for (auto& [id, p] : prepared) mysql_stmt_close(p.st);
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

DB::~DB() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  cleanerWake_.notify_all();
  if (cleaner_.joinable()) cleaner_.join();
}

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

errors::Result<std::unique_ptr<DB::Link>> DB::connect() {
  initLibrary();
  auto c = std::make_unique<Link>();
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
  c->created = c->returned = Clock::now();
  return {std::move(c), nullptr};
}

void DB::expireLocked(std::vector<std::unique_ptr<Link>>& doomed) {
  const Clock::time_point now = Clock::now();
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (maxLifetime_.count() > 0 && now - (*it)->created >= maxLifetime_) {
      ++maxLifetimeClosed_;
    } else if (maxIdleTime_.count() > 0 && now - (*it)->returned >= maxIdleTime_) {
      ++maxIdleTimeClosed_;
    } else {
      ++it;
      continue;
    }
    doomed.push_back(std::move(*it));
    it = idle_.erase(it);
    --numOpen_;
  }
  // The connections idle longest go first.
  while (maxIdle_ >= 0 && idle_.size() > static_cast<size_t>(maxIdle_)) {
    doomed.push_back(std::move(idle_.front()));
    idle_.erase(idle_.begin());
    --numOpen_;
    ++maxIdleClosed_;
  }
}

errors::Result<std::unique_ptr<DB::Link>> DB::acquire(bool& reused, Deadline deadline) {
  std::vector<std::unique_ptr<Link>> doomed;  // closed after the lock is given up
  {
    std::unique_lock<std::mutex> lock(mu_);
    std::optional<Clock::time_point> waitStart;
    auto noteWait = [&] {
      if (waitStart) waitDuration_ += Clock::now() - *waitStart;
    };
    while (true) {
      if (closed_) {
        noteWait();
        return {nullptr, errors::Foreign("sql: database is closed")};
      }
      expireLocked(doomed);
      if (!doomed.empty()) freed_.notify_all();
      if (!idle_.empty()) {
        noteWait();
        auto c = std::move(idle_.back());
        idle_.pop_back();
        reused = true;
        return {std::move(c), nullptr};
      }
      if (maxOpen_ <= 0 || numOpen_ < maxOpen_) {
        noteWait();
        ++numOpen_;
        break;
      }
      if (Clock::now() >= deadline) {
        noteWait();
        return {nullptr, deadlineExceeded()};
      }
      if (!waitStart) {
        waitStart = Clock::now();
        ++waitCount_;
      }
      if (deadline == kNoDeadline) {
        freed_.wait(lock);
      } else {
        freed_.wait_until(lock, deadline);
      }
    }
  }
  doomed.clear();
  reused = false;
  auto [c, err] = connect();
  if (err) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      --numOpen_;
    }
    freed_.notify_one();
  }
  return {std::move(c), err};
}

void DB::release(std::unique_ptr<Link> c, bool broken) {
  if (!c) return;
  if (!broken) dropClosedStatements(c->prepared);
  std::unique_ptr<Link> doomed;  // closed after the lock is given up
  bool timed = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const Clock::time_point now = Clock::now();
    if (broken || closed_ || (maxOpen_ > 0 && numOpen_ > maxOpen_)) {
      doomed = std::move(c);
    } else if (maxLifetime_.count() > 0 && now - c->created >= maxLifetime_) {
      ++maxLifetimeClosed_;
      doomed = std::move(c);
    } else if (maxIdle_ >= 0 && idle_.size() >= static_cast<size_t>(maxIdle_)) {
      ++maxIdleClosed_;
      doomed = std::move(c);
    } else {
      c->returned = now;
      idle_.push_back(std::move(c));
    }
    if (doomed) --numOpen_;
    timed = maxLifetime_.count() > 0 || maxIdleTime_.count() > 0;
  }
  freed_.notify_one();
  if (timed) cleanerWake_.notify_all();
}

errors::Error DB::Close() {
  std::vector<std::unique_ptr<Link>> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    idle.swap(idle_);
    numOpen_ -= static_cast<int>(idle.size());
  }
  freed_.notify_all();
  cleanerWake_.notify_all();
  return nullptr;
}

PoolStats DB::Stats() {
  std::lock_guard<std::mutex> lock(mu_);
  PoolStats st;
  st.maxOpenConnections = maxOpen_;
  st.openConnections = numOpen_;
  st.idle = static_cast<int>(idle_.size());
  st.inUse = numOpen_ - st.idle;
  st.waitCount = waitCount_;
  st.waitDuration = waitDuration_;
  st.maxIdleClosed = maxIdleClosed_;
  st.maxIdleTimeClosed = maxIdleTimeClosed_;
  st.maxLifetimeClosed = maxLifetimeClosed_;
  return st;
}

void DB::SetMaxOpenConns(int n) {
  std::vector<std::unique_ptr<Link>> doomed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    maxOpen_ = std::max(n, 0);
    if (maxOpen_ > 0 && (maxIdle_ < 0 || maxIdle_ > maxOpen_)) maxIdle_ = maxOpen_;
    expireLocked(doomed);
  }
  freed_.notify_all();  // a higher limit lets waiting callers open connections
}

void DB::SetMaxIdleConns(int n) {
  std::vector<std::unique_ptr<Link>> doomed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    maxIdle_ = n < 0 ? -1 : n;
    if (maxOpen_ > 0 && (maxIdle_ < 0 || maxIdle_ > maxOpen_)) maxIdle_ = maxOpen_;
    expireLocked(doomed);
  }
  freed_.notify_all();
}

void DB::SetConnMaxLifetime(std::chrono::nanoseconds d) {
  std::vector<std::unique_ptr<Link>> doomed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    maxLifetime_ = std::max(d, std::chrono::nanoseconds::zero());
    expireLocked(doomed);
    if (maxLifetime_.count() > 0 && !cleaner_.joinable() && !closed_) {
      cleaner_ = std::thread([this] { clean(); });
    }
  }
  freed_.notify_all();
  cleanerWake_.notify_all();
}

void DB::SetConnMaxIdleTime(std::chrono::nanoseconds d) {
  std::vector<std::unique_ptr<Link>> doomed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    maxIdleTime_ = std::max(d, std::chrono::nanoseconds::zero());
    expireLocked(doomed);
    if (maxIdleTime_.count() > 0 && !cleaner_.joinable() && !closed_) {
      cleaner_ = std::thread([this] { clean(); });
    }
  }
  freed_.notify_all();
  cleanerWake_.notify_all();
}

void DB::clean() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!closed_) {
    std::vector<std::unique_ptr<Link>> doomed;
    expireLocked(doomed);
    if (!doomed.empty()) {
      lock.unlock();
      doomed.clear();
      freed_.notify_all();
      lock.lock();
      continue;
    }
    // Sleep until the first idle connection expires, or until the pool
    // changes.
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : idle_) {
      if (maxLifetime_.count() > 0) next = std::min(next, c->created + maxLifetime_);
      if (maxIdleTime_.count() > 0) next = std::min(next, c->returned + maxIdleTime_);
    }
    if (next == Clock::time_point::max()) {
      cleanerWake_.wait(lock);
    } else {
      cleanerWake_.wait_until(lock, next);
    }
  }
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

// Prepares sql on m; on failure o tells why.
std::unique_ptr<MYSQL_STMT, StmtCloser> prepare(MYSQL* m, std::string_view sql, Run& o) {
  std::unique_ptr<MYSQL_STMT, StmtCloser> st(mysql_stmt_init(m));
  if (!st) {
    o.err = connError(m);
    o.broken = isConnectionLost(mysql_errno(m));
    return nullptr;
  }
  if (mysql_stmt_prepare(st.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    o.err = stmtError(st.get());
    o.broken = o.retryable = isConnectionLost(mysql_stmt_errno(st.get()));
    return nullptr;
  }
  return st;
}

// Executes a prepared statement and reads its rows into row.
Run execPrepared(MYSQL_STMT* st, std::span<const Value> args, bool utc,
                 const std::function<errors::Error(std::span<const Cell>)>* row);

Run runStatement(MYSQL* m, std::string_view sql, std::span<const Value> args, bool utc,
                 const std::function<errors::Error(std::span<const Cell>)>* row) {
  Run o;
  std::unique_ptr<MYSQL_STMT, StmtCloser> st = prepare(m, sql, o);
  if (!st) return o;
  return execPrepared(st.get(), args, utc, row);
}

Run execPrepared(MYSQL_STMT* st, std::span<const Value> args, bool utc,
                 const std::function<errors::Error(std::span<const Cell>)>* row) {
  Run o;
  if (mysql_stmt_param_count(st) != args.size()) {
    o.err = errors::Errorf("sql: expected %d arguments, got %d",
                           static_cast<int64_t>(mysql_stmt_param_count(st)),
                           static_cast<int64_t>(args.size()));
    return o;
  }
  Params params(args, utc);
  if (!params.binds.empty() && mysql_stmt_bind_param(st, params.binds.data()) != 0) {
    o.err = stmtError(st);
    return o;
  }
  if (mysql_stmt_execute(st) != 0) {
    o.err = stmtError(st);
    o.broken = isConnectionLost(mysql_stmt_errno(st));
    return o;
  }
  std::unique_ptr<MYSQL_RES, ResCloser> meta(mysql_stmt_result_metadata(st));
  if (!meta) {
    o.exec.rowsAffected = static_cast<int64_t>(mysql_stmt_affected_rows(st));
    o.exec.lastInsertID = static_cast<int64_t>(mysql_stmt_insert_id(st));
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
  if (n > 0 && mysql_stmt_bind_result(st, binds.data()) != 0) {
    o.err = stmtError(st);
    return o;
  }
  std::vector<Cell> cells(n);
  while (true) {
    const int rc = mysql_stmt_fetch(st);
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) {
      o.err = stmtError(st);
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
            if (mysql_stmt_fetch_column(st, &one, i, 0) != 0) {
              o.err = stmtError(st);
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
  mysql_stmt_free_result(st);
  return o;
}

// Runs a prepared statement on a connection, preparing it there first when
// this connection has not yet.
Run runPrepared(MYSQL* m, std::map<uint64_t, Prepared>& prepared,
                const std::shared_ptr<detail::StmtText>& text, std::span<const Value> args,
                bool utc, const std::function<errors::Error(std::span<const Cell>)>* row) {
  dropClosedStatements(prepared);
  auto it = prepared.find(text->id);
  if (it == prepared.end()) {
    Run o;
    std::unique_ptr<MYSQL_STMT, StmtCloser> st = prepare(m, text->sql, o);
    if (!st) return o;
    it = prepared.emplace(text->id, Prepared{text, st.release()}).first;
  }
  return execPrepared(it->second.st, args, utc, row);
}

const std::function<errors::Error(std::span<const Cell>)> kNoRows = [](std::span<const Cell>) {
  return errors::Error();
};

errors::Result<DB::RowResult> firstRow(
    const std::function<errors::Error(const std::function<errors::Error(std::span<const Cell>)>&)>&
        query) {
  DB::RowResult r;
  // Rows after the first are read and dropped, so the connection stays clean.
  errors::Error err = query([&](std::span<const Cell> cells) {
    if (!r.found) {
      r.cells.assign(cells.begin(), cells.end());
      r.found = true;
    }
    return errors::Error();
  });
  return {std::move(r), std::move(err)};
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
    Run o = args.empty() && cfg_.multiStatements ? runCommands(c->m, sql)
                                                 : runStatement(c->m, sql, args, utc_, &kNoRows);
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
  return firstRow([&](const auto& row) { return Query(sql, args, row); });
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

errors::Result<std::unique_ptr<Tx>> DB::BeginTx(Deadline deadline, const TxOptions& opts) {
  static constexpr std::string_view kLevels[] = {"READ UNCOMMITTED", "READ COMMITTED",
                                                 "REPEATABLE READ", "SERIALIZABLE"};
  if (!opts.isolation.empty() &&
      std::find(std::begin(kLevels), std::end(kLevels), opts.isolation) == std::end(kLevels)) {
    return {nullptr, errors::Errorf("unsupported isolation level %q", opts.isolation)};
  }
  if (Clock::now() >= deadline) return {nullptr, deadlineExceeded()};
  bool reused = false;
  auto [c, err] = acquire(reused, deadline);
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
  return {std::unique_ptr<Tx>(new Tx(this, std::move(c), deadline)), nullptr};
}

Tx::Tx(DB* db, std::unique_ptr<DB::Link> conn, Deadline deadline)
    : db_(db), conn_(std::move(conn)), deadline_(deadline) {}

Tx::~Tx() {
  if (conn_) Rollback();
}

namespace {

errors::Error txDone() {
  return errors::New("sql: transaction has already been committed or rolled back");
}

}  // namespace

errors::Error Tx::end(std::string_view sql) {
  if (!conn_) return txDone();
  errors::Error err;
  if (mysql_real_query(conn_->m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    err = connError(conn_->m);
    broken_ = true;
  }
  db_->release(std::move(conn_), broken_);
  return err;
}

errors::Error Tx::usable() {
  if (!conn_) return txDone();
  if (Clock::now() >= deadline_) {
    end("ROLLBACK");
    return deadlineExceeded();
  }
  return nullptr;
}

errors::Error Tx::Commit() {
  if (errors::Error err = usable()) return err;
  return end("COMMIT");
}
errors::Error Tx::Rollback() { return end("ROLLBACK"); }

errors::Result<ExecResult> Tx::Exec(std::string_view sql, std::span<const Value> args) {
  if (errors::Error err = usable()) return {{}, err};
  Run o = runStatement(conn_->m, sql, args, db_->utc_, &kNoRows);
  broken_ = broken_ || o.broken;
  return {o.exec, o.err};
}

errors::Error Tx::Query(std::string_view sql, std::span<const Value> args,
                        const std::function<errors::Error(std::span<const Cell>)>& row) {
  if (errors::Error err = usable()) return err;
  Run o = runStatement(conn_->m, sql, args, db_->utc_, &row);
  broken_ = broken_ || o.broken;
  return o.err;
}

errors::Result<DB::RowResult> Tx::QueryRow(std::string_view sql, std::span<const Value> args) {
  return firstRow([&](const auto& row) { return Query(sql, args, row); });
}

errors::Result<std::unique_ptr<Stmt>> Tx::Prepare(std::string_view sql) {
  if (errors::Error err = usable()) return {nullptr, err};
  auto text = std::make_shared<detail::StmtText>();
  text->id = g_nextStmtID.fetch_add(1);
  text->sql = std::string(sql);
  Run o;
  std::unique_ptr<MYSQL_STMT, StmtCloser> st = prepare(conn_->m, text->sql, o);
  if (!st) {
    broken_ = broken_ || o.broken;
    return {nullptr, o.err};
  }
  conn_->prepared.emplace(text->id, Prepared{text, st.release()});
  return {std::unique_ptr<Stmt>(new Stmt(db_, this, std::move(text), true)), nullptr};
}

std::unique_ptr<Stmt> Tx::BindStmt(const Stmt& stmt) {
  return std::unique_ptr<Stmt>(new Stmt(db_, this, stmt.text_, false));
}

errors::Error Tx::AutoDelete(int64_t id, std::string_view table) {
  if (errors::Error err = CheckTable(table)) return err;
  const Value args[] = {id};
  return Exec(DeleteText(table), args).err;
}

// ---- Prepared statements ----

errors::Result<std::unique_ptr<Stmt>> DB::Prepare(std::string_view sql) {
  auto text = std::make_shared<detail::StmtText>();
  text->id = g_nextStmtID.fetch_add(1);
  text->sql = std::string(sql);
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = acquire(reused);
    if (err) return {nullptr, err};
    dropClosedStatements(c->prepared);
    Run o;
    std::unique_ptr<MYSQL_STMT, StmtCloser> st = prepare(c->m, text->sql, o);
    if (st) c->prepared.emplace(text->id, Prepared{text, st.release()});
    release(std::move(c), o.broken);
    if (o.err && o.retryable && reused && attempt == 0) continue;
    if (o.err) return {nullptr, o.err};
    return {std::unique_ptr<Stmt>(new Stmt(this, nullptr, std::move(text), true)), nullptr};
  }
}

Stmt::Stmt(DB* db, Tx* tx, std::shared_ptr<detail::StmtText> text, bool owner)
    : db_(db), tx_(tx), text_(std::move(text)), owner_(owner) {}

Stmt::~Stmt() { Close(); }

errors::Error Stmt::Close() {
  if (!text_) return nullptr;
  const bool owner = owner_ && !text_->closed.exchange(true);
  text_.reset();
  // Connections in use free it when they return; the idle ones now. Freeing
  // only sends a notice, so the lock is not held over a wait for the server.
  if (owner) {
    std::lock_guard<std::mutex> lock(db_->mu_);
    for (auto& c : db_->idle_) dropClosedStatements(c->prepared);
  }
  return nullptr;
}

errors::Error Stmt::Query(std::span<const Value> args,
                          const std::function<errors::Error(std::span<const Cell>)>& row) {
  if (!text_ || text_->closed.load()) return errors::New("sql: statement is closed");
  if (tx_) {
    if (errors::Error err = tx_->usable()) return err;
    Run o = runPrepared(tx_->conn_->m, tx_->conn_->prepared, text_, args, db_->utc_, &row);
    tx_->broken_ = tx_->broken_ || o.broken;
    return o.err;
  }
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = db_->acquire(reused);
    if (err) return err;
    Run o = runPrepared(c->m, c->prepared, text_, args, db_->utc_, &row);
    db_->release(std::move(c), o.broken);
    if (o.err && o.retryable && reused && attempt == 0) continue;
    return o.err;
  }
}

errors::Result<ExecResult> Stmt::Exec(std::span<const Value> args) {
  if (!text_ || text_->closed.load()) return {{}, errors::New("sql: statement is closed")};
  if (tx_) {
    if (errors::Error err = tx_->usable()) return {{}, err};
    Run o = runPrepared(tx_->conn_->m, tx_->conn_->prepared, text_, args, db_->utc_, &kNoRows);
    tx_->broken_ = tx_->broken_ || o.broken;
    return {o.exec, o.err};
  }
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    auto [c, err] = db_->acquire(reused);
    if (err) return {{}, err};
    Run o = runPrepared(c->m, c->prepared, text_, args, db_->utc_, &kNoRows);
    db_->release(std::move(c), o.broken);
    if (o.err && o.retryable && reused && attempt == 0) continue;
    return {o.exec, o.err};
  }
}

errors::Result<DB::RowResult> Stmt::QueryRow(std::span<const Value> args) {
  return firstRow([&](const auto& row) { return Query(args, row); });
}

// ---- Dedicated connections ----

errors::Result<std::unique_ptr<Conn>> DB::TakeConn() {
  bool reused = false;
  auto [c, err] = acquire(reused);
  if (err) return {nullptr, err};
  // A stale pooled connection would fail the caller's first statement.
  if (reused && mysql_ping(c->m) != 0) {
    release(std::move(c), true);
    auto [fresh, ferr] = acquire(reused);
    if (ferr) return {nullptr, ferr};
    c = std::move(fresh);
  }
  return {std::unique_ptr<Conn>(new Conn(this, std::move(c))), nullptr};
}

Conn::Conn(DB* db, std::unique_ptr<DB::Link> link) : db_(db), link_(std::move(link)) {}

Conn::~Conn() { Close(); }

namespace {

errors::Error connDone() { return errors::New("sql: connection is already closed"); }

}  // namespace

errors::Error Conn::Close() {
  if (!link_) return connDone();
  db_->release(std::move(link_), broken_);
  return nullptr;
}

errors::Result<ExecResult> Conn::Exec(std::string_view sql, std::span<const Value> args) {
  if (!link_) return {{}, connDone()};
  Run o = args.empty() && db_->cfg_.multiStatements
              ? runCommands(link_->m, sql)
              : runStatement(link_->m, sql, args, db_->utc_, &kNoRows);
  broken_ = broken_ || o.broken;
  return {o.exec, o.err};
}

errors::Error Conn::Query(std::string_view sql, std::span<const Value> args,
                          const std::function<errors::Error(std::span<const Cell>)>& row) {
  if (!link_) return connDone();
  Run o = runStatement(link_->m, sql, args, db_->utc_, &row);
  broken_ = broken_ || o.broken;
  return o.err;
}

errors::Result<DB::RowResult> Conn::QueryRow(std::string_view sql, std::span<const Value> args) {
  return firstRow([&](const auto& row) { return Query(sql, args, row); });
}

errors::Error Conn::Ping() {
  if (!link_) return connDone();
  if (mysql_ping(link_->m) != 0) {
    broken_ = true;
    return connError(link_->m);
  }
  return nullptr;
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
