#include "omnixserver/pkg/database/sqlite/driver.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace omnix::sqlite {

namespace {

// SQLite counts its memory use under a process-wide lock taken on every one
// of its allocations; nothing here reads those counts. The switch only works
// before SQLite is first used, hence at program start; later it is refused
// and changes nothing.
[[maybe_unused]] const int memStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Distinct statement texts kept prepared. The store's accessors use a few
// dozen fixed texts; texts with IN lists of varying length come and go.
constexpr size_t kStmtCacheSize = 128;

// Virtual machine steps between two looks at the abort flag: often enough to
// stop a long statement within milliseconds, rarely enough to cost nothing.
constexpr int kProgressOps = 1000;

// An integer in a time column beyond this magnitude is a count of Unix
// milliseconds: 13 digits are too many for a sensible count of seconds.
constexpr int64_t kUnixMilliThreshold = 1'000'000'000'000;

// Names the savepoint around a text of several statements.
constexpr const char* kExecSavepoint = "omnix_exec";

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// What the declared type (lower case) makes of a column's values.
DeclKind KindOfDecl(const std::string& decl) {
  if (decl == "date" || decl == "datetime" || decl == "timestamp") return DeclKind::kTime;
  if (decl == "bool" || decl == "boolean") return DeclKind::kBool;
  return DeclKind::kOther;
}

// Column i of stmt's current row as a Value by its declared type.
Value ColumnValue(sqlite3_stmt* stmt, int i, DeclKind kind) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: {
      const int64_t x = sqlite3_column_int64(stmt, i);
      if (kind == DeclKind::kTime) {
        return x > kUnixMilliThreshold || x < -kUnixMilliThreshold
                   ? date::FromUnixMilli(x, date::Location::UTC())
                   : date::FromUnix(x, 0, date::Location::UTC());
      }
      if (kind == DeclKind::kBool) return x != 0;
      return x;
    }
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      const std::string_view text(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      if (kind == DeclKind::kTime) return ParseTimestamp(text);
      return std::string(text);
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
      const int len = sqlite3_column_bytes(stmt, i);
      return p ? helpers::SqlBytes(p, p + len) : helpers::SqlBytes();
    }
    default:
      return helpers::SqlNull{};
  }
}

errors::Error Sentinel(const char* text) { return errors::Foreign(text); }

}  // namespace

int DriverCode(const errors::Error& err) {
  for (errors::Error e = err; e; e = e->Unwrap()) {
    if (const auto* d = dynamic_cast<const DriverError*>(e.get())) return d->Code();
  }
  return 0;
}

const errors::Error& ErrNoRows() {
  static const errors::Error e = Sentinel("sql: no rows in result set");
  return e;
}

const errors::Error& ErrTxDone() {
  static const errors::Error e =
      Sentinel("sql: transaction has already been committed or rolled back");
  return e;
}

const errors::Error& ErrConnDone() {
  static const errors::Error e = Sentinel("sql: database is closed");
  return e;
}

std::string ExecResult::Format(char /*verb*/, std::string_view flags, int /*width*/) const {
  if (flags.find('+') != std::string_view::npos) {
    return helpers::Sprintf("{LastInsertID:%d RowsAffected:%d}", lastInsertID, rowsAffected);
  }
  return helpers::Sprintf("{%d %d}", lastInsertID, rowsAffected);
}

namespace detail {

errors::Error CountMismatch(size_t want, size_t got) {
  return errors::New(
      helpers::Sprintf("sql: expected %d destination arguments in Scan, not %d", want, got));
}

errors::Error ColumnError(size_t index, const std::string& name, const errors::Error& err) {
  return errors::Wrap(err, errors::Msg(helpers::Sprintf("sql: Scan error on column index %d, "
                                                        "name %q",
                                                        index, name)));
}

}  // namespace detail

// ---- Rows --------------------------------------------------------------------

Rows& Rows::operator=(Rows&& o) noexcept {
  if (this != &o) {
    Close();
    db_ = std::move(o.db_);
    stmt_ = std::exchange(o.stmt_, nullptr);
    cacheKey_ = std::move(o.cacheKey_);
    names_ = std::move(o.names_);
    kinds_ = std::move(o.kinds_);
    row_ = std::move(o.row_);
    hasRow_ = std::exchange(o.hasRow_, false);
    err_ = std::move(o.err_);
  }
  return *this;
}

bool Rows::Next() {
  hasRow_ = false;
  if (!db_ || err_) return false;
  std::lock_guard lock(db_->mu_);
  if (db_->closed_) {
    err_ = errors::Wrap(ErrConnDone());
    return false;
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    db_->ReadRowLocked(stmt_, kinds_, &row_);
    hasRow_ = true;
    return true;
  }
  if (rc != SQLITE_DONE) err_ = db_->LastError(rc);
  return false;
}

bool Rows::StepRaw(void (*read)(void*, const RawRow&), void* fn) {
  hasRow_ = false;
  row_.clear();
  if (!db_ || err_) return false;
  std::lock_guard lock(db_->mu_);
  if (db_->closed_) {
    err_ = errors::Wrap(ErrConnDone());
    return false;
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    read(fn, RawRow(stmt_, &names_, &kinds_));
    return true;
  }
  if (rc != SQLITE_DONE) err_ = db_->LastError(rc);
  return false;
}

// ---- RawRow ------------------------------------------------------------------

RawRow::Storage RawRow::StorageOf(size_t i) const {
  switch (sqlite3_column_type(stmt_, static_cast<int>(i))) {
    case SQLITE_INTEGER:
      return Storage::kInteger;
    case SQLITE_FLOAT:
      return Storage::kFloat;
    case SQLITE_TEXT:
      return Storage::kText;
    case SQLITE_BLOB:
      return Storage::kBlob;
    default:
      return Storage::kNull;
  }
}

int64_t RawRow::Int(size_t i) const { return sqlite3_column_int64(stmt_, static_cast<int>(i)); }

std::string_view RawRow::Text(size_t i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, static_cast<int>(i)));
  if (p == nullptr) return {};
  return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, static_cast<int>(i)))};
}

Value RawRow::ValueAt(size_t i) const { return ColumnValue(stmt_, static_cast<int>(i), KindOf(i)); }

errors::Error Rows::NoRowError() const {
  return errors::New("sql: Scan called without calling Next");
}

errors::Error Rows::Close() {
  if (!db_) return nullptr;
  {
    std::lock_guard lock(db_->mu_);
    if (db_->closed_) {
      // The connection is gone; finalizing frees what SQLite kept for the statement.
      sqlite3_finalize(stmt_);
    } else {
      db_->ReleaseLocked(stmt_, cacheKey_);
    }
  }
  stmt_ = nullptr;
  db_.reset();
  hasRow_ = false;
  return nullptr;
}

// ---- DB ------------------------------------------------------------------------

errors::Result<std::shared_ptr<DB>> DB::Open(std::string dsn, Options opts) {
  std::string_view path = dsn;
  std::string_view params;
  if (const size_t q = path.find('?'); q != std::string_view::npos) {
    params = path.substr(q + 1);
    path = path.substr(0, q);
  }
  if (path.starts_with("file:")) path.remove_prefix(5);
  // SQLite would take an empty name as a private temporary database, which
  // is never what a caller naming an event file wants.
  if (path.empty()) return {nullptr, errors::New("sqlite: data source names no file")};
  std::string beginSQL = "BEGIN";
  while (!params.empty()) {
    const size_t amp = params.find('&');
    const std::string_view kv = params.substr(0, amp);
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    const size_t eq = kv.find('=');
    if (kv.substr(0, eq) != "_txlock") continue;
    const std::string_view v = eq == std::string_view::npos ? "" : kv.substr(eq + 1);
    if (v == "immediate") {
      beginSQL = "BEGIN IMMEDIATE";
    } else if (v == "exclusive") {
      beginSQL = "BEGIN EXCLUSIVE";
    } else if (v == "deferred") {
      beginSQL = "BEGIN";
    } else {
      return {nullptr, errors::New(helpers::Sprintf("Invalid _txlock: %s", v))};
    }
  }
  return {std::shared_ptr<DB>(new DB(std::move(dsn), std::move(beginSQL), opts)), nullptr};
}

DB::~DB() { Close(); }

errors::Error DB::LastError(int rc) const {
  if (handle_ == nullptr) return errors::Foreign(sqlite3_errstr(rc));
  return std::make_shared<const DriverError>(rc & 0xff, sqlite3_extended_errcode(handle_),
                                             sqlite3_errmsg(handle_));
}

int DB::OnProgress(void* db) { return static_cast<DB*>(db)->abort_.load() ? 1 : 0; }

errors::Error DB::OpenLocked() {
  if (closed_) return errors::Wrap(ErrConnDone());
  if (handle_ != nullptr) return nullptr;
  sqlite3* h = nullptr;
  const char* vfs = BoundedVFSName();
  if (vfs == nullptr) return errors::New("sqlite: the bounded temporary store is not available");
  // Every call into SQLite with this handle or one of its statements is made
  // under mu_ (statements, result sets, RawRow readers, close), so SQLite's
  // own lock of the connection would only be taken a second time.
  int rc = sqlite3_open_v2(
      dsn_.c_str(), &h,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, vfs);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  if (rc != SQLITE_OK) {
    errors::Error err =
        std::make_shared<const DriverError>(rc & 0xff, h ? sqlite3_extended_errcode(h) : rc,
                                            h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
    sqlite3_close_v2(h);
    return errors::Wrap(err);
  }
  sqlite3_extended_result_codes(h, 1);
  sqlite3_busy_timeout(h, static_cast<int>(opts_.busyTimeout.count()));
  sqlite3_progress_handler(h, kProgressOps, &DB::OnProgress, this);
  handle_ = h;
  return nullptr;
}

errors::Error DB::Ping() {
  std::lock_guard lock(mu_);
  return OpenLocked();
}

errors::Error DB::ExecRawLocked(const char* sql) {
  const int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? nullptr : errors::Wrap(LastError(rc));
}

errors::Result<sqlite3_stmt*> DB::PrepareLocked(std::string_view query, std::string_view* tail,
                                                bool cached, Cached** hit) {
  if (hit != nullptr) *hit = nullptr;
  if (auto it = cached ? cache_.find(query) : cache_.end();
      it != cache_.end() && !it->second.inUse) {
    it->second.inUse = true;
    lru_.splice(lru_.begin(), lru_, it->second.where);
    *tail = {};
    if (hit != nullptr) *hit = &it->second;
    return {it->second.stmt, nullptr};
  }
  sqlite3_stmt* stmt = nullptr;
  const char* rest = nullptr;
  const int rc =
      sqlite3_prepare_v2(handle_, query.data(), static_cast<int>(query.size()), &stmt, &rest);
  if (rc != SQLITE_OK) return {nullptr, errors::Wrap(LastError(rc))};
  *tail = query.substr(static_cast<size_t>(rest - query.data()));
  return {stmt, nullptr};
}

void DB::ReleaseLocked(sqlite3_stmt* stmt, std::string_view cacheKey) {
  if (stmt == nullptr) return;
  auto it = cacheKey.empty() || handle_ == nullptr ? cache_.end() : cache_.find(cacheKey);
  if (it != cache_.end()) {
    if (it->second.stmt == stmt && it->second.inUse) {
      // The bindings go as well: texts bound in place must not be reached
      // through the idle statement.
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      it->second.inUse = false;
    } else {
      // A second statement of a text whose cached one was in use.
      sqlite3_finalize(stmt);
    }
    return;
  }
  if (cacheKey.empty() || handle_ == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (cache_.size() >= kStmtCacheSize) {
    // The least recently used statement that no result set holds.
    for (auto l = lru_.end(); l != lru_.begin();) {
      --l;
      auto old = cache_.find(*l);
      if (old->second.inUse) continue;
      sqlite3_finalize(old->second.stmt);
      cache_.erase(old);
      lru_.erase(l);
      break;
    }
  }
  lru_.emplace_front(cacheKey);
  cache_.emplace(lru_.front(), Cached{stmt, lru_.begin(), false});
}

errors::Error DB::BindLocked(sqlite3_stmt* stmt, std::span<const Arg> args, size_t* used, bool last,
                             bool argsOutlive) {
  const sqlite3_destructor_type keep = argsOutlive ? SQLITE_STATIC : SQLITE_TRANSIENT;
  // The texts of the instants bound so far: a row often holds the same
  // instant twice (created and modified, or zero for dates not set), and the
  // text depends only on the instant and its location.
  struct Formatted {
    const date::Time* time;  // an argument formatted before
    std::string text;        // its text
  };
  std::vector<Formatted> formatted;
  const int n = sqlite3_bind_parameter_count(stmt);
  const size_t have = args.size() - *used;
  if (static_cast<size_t>(n) > have || (last && static_cast<size_t>(n) != have)) {
    return errors::New(
        helpers::Sprintf("sql: expected %d arguments, got %d", *used + n, args.size()));
  }
  for (int i = 1; i <= n; ++i) {
    const Arg& a = args[(*used)++];
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, helpers::SqlNull>) {
            rc = sqlite3_bind_null(stmt, i);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            rc = sqlite3_bind_int64(stmt, i, v);
          } else if constexpr (std::is_same_v<T, uint64_t>) {
            rc = v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                     ? SQLITE_RANGE
                     : sqlite3_bind_int64(stmt, i, static_cast<int64_t>(v));
          } else if constexpr (std::is_same_v<T, double>) {
            rc = sqlite3_bind_double(stmt, i, v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            rc = sqlite3_bind_text64(stmt, i, v.data(), v.size(), keep, SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, TextRef>) {
            // A null pointer would bind NULL; an empty text is a text.
            rc = sqlite3_bind_text64(stmt, i, v.text.data() ? v.text.data() : "", v.text.size(),
                                     keep, SQLITE_UTF8);
          } else if constexpr (std::is_same_v<T, helpers::SqlBytes>) {
            // A null data pointer would bind NULL; an empty blob is a blob.
            rc = v.empty() ? sqlite3_bind_zeroblob(stmt, i, 0)
                           : sqlite3_bind_blob64(stmt, i, v.data(), v.size(), keep);
          } else {
            const std::string* text = nullptr;
            for (const Formatted& f : formatted) {
              if (f.time->Equal(v) && f.time->Location() == v.Location()) text = &f.text;
            }
            if (text == nullptr) {
              formatted.push_back({&v, FormatTimestamp(v)});
              text = &formatted.back().text;
            }
            // The text lives only during this call, so SQLite copies it.
            rc = sqlite3_bind_text64(stmt, i, text->data(), text->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
          }
        },
        a.storage());
    if (rc == SQLITE_RANGE && std::holds_alternative<uint64_t>(a.storage())) {
      return errors::New("sql: uint64 values with high bit set are not supported");
    }
    if (rc != SQLITE_OK) return errors::Wrap(LastError(rc));
  }
  return nullptr;
}

void DB::ReadRowLocked(sqlite3_stmt* stmt, const std::vector<DeclKind>& kinds,
                       std::vector<Value>* row) const {
  const int n = sqlite3_column_count(stmt);
  row->resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    (*row)[static_cast<size_t>(i)] = ColumnValue(stmt, i, kinds[static_cast<size_t>(i)]);
  }
}

errors::Result<ExecResultRef> DB::Exec(std::string_view query, std::span<const Arg> args) {
  std::lock_guard lock(mu_);
  if (auto err = OpenLocked()) return {nullptr, err};
  return ExecLocked(query, args);
}

errors::Result<ExecResultRef> DB::ExecLocked(std::string_view query, std::span<const Arg> args) {
  ExecResult result;
  size_t used = 0;
  bool first = true;  // no statement of the text has run yet
  bool multi = false;
  errors::Error err;
  std::string_view rest = query;
  while (!err) {
    std::string_view tail;
    Cached* hit = nullptr;
    auto [stmt, perr] = PrepareLocked(rest, &tail, first, &hit);
    if (perr) {
      err = perr;
      break;
    }
    if (stmt == nullptr) {  // a piece of only blanks or comments
      if (IsBlank(tail) || tail.size() == rest.size()) break;
      rest = tail;
      continue;
    }
    const bool last = IsBlank(tail);
    if (first && !last) {
      multi = true;
      err = ExecRawLocked((std::string("SAVEPOINT ") + kExecSavepoint).c_str());
      if (err) {
        sqlite3_finalize(stmt);
        break;
      }
    }
    const std::string_view cacheKey = first && last ? query : std::string_view();
    first = false;
    // args outlive the step: the statement is reset or finalized below.
    err = BindLocked(stmt, args, &used, last, true);
    if (!err) {
      int rc;
      do {
        rc = sqlite3_step(stmt);
      } while (rc == SQLITE_ROW);
      if (rc != SQLITE_DONE) {
        err = errors::Wrap(LastError(rc));
      } else {
        result.lastInsertID = sqlite3_last_insert_rowid(handle_);
        result.rowsAffected = sqlite3_changes64(handle_);
        result.totalChanges = sqlite3_total_changes64(handle_);
      }
    }
    if (hit != nullptr) {
      // Taken from the cache just now, and the cache is unchanged since: it
      // goes back without looking its text up again.
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      hit->inUse = false;
    } else {
      ReleaseLocked(stmt, cacheKey);
    }
    if (last) break;
    rest = tail;
  }
  if (multi) {
    const std::string sp = kExecSavepoint;
    if (err) {
      // Undo what the statements before the failing one did; the savepoint's
      // own failure would only hide the first one.
      ExecRawLocked(("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str());
    } else {
      err = ExecRawLocked(("RELEASE " + sp).c_str());
      if (err) ExecRawLocked(("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str());
    }
  }
  if (err) return {nullptr, err};
  return {std::make_shared<const ExecResult>(result), nullptr};
}

errors::Result<Rows> DB::Query(std::string_view query, std::span<const Arg> args) {
  std::lock_guard lock(mu_);
  if (auto err = OpenLocked()) return {Rows(), err};
  return QueryLocked(query, args);
}

errors::Result<Rows> DB::QueryLocked(std::string_view query, std::span<const Arg> args,
                                     bool argsOutlive) {
  std::string_view tail;
  auto [stmt, err] = PrepareLocked(query, &tail, true);
  if (err) return {Rows(), err};
  if (stmt == nullptr) return {Rows(), errors::New("sql: query holds no statement")};
  if (!IsBlank(tail)) {
    sqlite3_finalize(stmt);
    return {Rows(), errors::New("sql: a query takes exactly one statement")};
  }
  size_t used = 0;
  if (auto berr = BindLocked(stmt, args, &used, true, argsOutlive)) {
    ReleaseLocked(stmt, query);
    return {Rows(), berr};
  }
  Rows rows;
  rows.db_ = shared_from_this();
  rows.stmt_ = stmt;
  rows.cacheKey_ = std::string(query);
  const int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    const char* decl = sqlite3_column_decltype(stmt, i);
    rows.names_.emplace_back(name ? name : "");
    rows.kinds_.push_back(KindOfDecl(Lower(decl ? decl : "")));
  }
  return {std::move(rows), nullptr};
}

Row DB::QueryRow(std::string_view query, std::span<const Arg> args) {
  std::lock_guard lock(mu_);
  if (auto err = OpenLocked()) return Row::Failed(err);
  return QueryRowLocked(query, args);
}

Row DB::QueryRowLocked(std::string_view query, std::span<const Arg> args) {
  Row row;
  // The statement is stepped and released below, before args go away.
  auto [rows, err] = QueryLocked(query, args, true);
  if (err) {
    row.err_ = err;
    return row;
  }
  // Stepped here rather than through Rows::Next, which would take mu_ again.
  const int rc = sqlite3_step(rows.stmt_);
  if (rc == SQLITE_ROW) {
    ReadRowLocked(rows.stmt_, rows.kinds_, &row.values_);
    row.names_ = std::move(rows.names_);
  } else if (rc == SQLITE_DONE) {
    row.err_ = errors::Wrap(ErrNoRows());
  } else {
    row.err_ = errors::Wrap(LastError(rc));
  }
  ReleaseLocked(rows.stmt_, rows.cacheKey_);
  rows.stmt_ = nullptr;
  rows.db_.reset();
  return row;
}

int64_t DB::TotalChanges() {
  std::lock_guard lock(mu_);
  return handle_ != nullptr ? sqlite3_total_changes64(handle_) : -1;
}

errors::Result<std::shared_ptr<Tx>> DB::Begin() {
  std::lock_guard lock(mu_);
  if (auto err = OpenLocked()) return {nullptr, err};
  if (auto err = ExecRawLocked(beginSQL_.c_str())) return {nullptr, err};
  return {std::make_shared<Tx>(shared_from_this()), nullptr};
}

errors::Error DB::Close() {
  std::lock_guard lock(mu_);
  if (closed_) return nullptr;
  closed_ = true;
  // A statement in use belongs to its open result set, which finalizes it.
  for (auto& [text, c] : cache_) {
    if (!c.inUse) sqlite3_finalize(c.stmt);
  }
  cache_.clear();
  lru_.clear();
  if (handle_ == nullptr) return nullptr;
  // close_v2 defers the release of the connection until result sets that are
  // still open finalize their statements, instead of failing.
  const int rc = sqlite3_close_v2(handle_);
  errors::Error err = rc == SQLITE_OK ? nullptr : errors::Wrap(LastError(rc));
  handle_ = nullptr;
  return err;
}

// ---- Tx ------------------------------------------------------------------------

errors::Result<ExecResultRef> Tx::Exec(std::string_view query, std::span<const Arg> args) {
  std::lock_guard lock(mu_);
  if (done_) return {nullptr, errors::Wrap(ErrTxDone())};
  std::lock_guard dbLock(db_->mu_);
  if (auto err = db_->OpenLocked()) return {nullptr, err};
  return db_->ExecLocked(query, args);
}

errors::Result<Rows> Tx::Query(std::string_view query, std::span<const Arg> args) {
  std::lock_guard lock(mu_);
  if (done_) return {Rows(), errors::Wrap(ErrTxDone())};
  std::lock_guard dbLock(db_->mu_);
  if (auto err = db_->OpenLocked()) return {Rows(), err};
  return db_->QueryLocked(query, args);
}

Row Tx::QueryRow(std::string_view query, std::span<const Arg> args) {
  std::lock_guard lock(mu_);
  if (done_) return Row::Failed(errors::Wrap(ErrTxDone()));
  std::lock_guard dbLock(db_->mu_);
  return db_->QueryRowLocked(query, args);
}

errors::Error Tx::Commit() {
  std::lock_guard lock(mu_);
  if (done_) return errors::Wrap(ErrTxDone());
  done_ = true;
  std::lock_guard dbLock(db_->mu_);
  if (auto err = db_->OpenLocked()) return err;
  errors::Error err = db_->ExecRawLocked("COMMIT");
  // SQLite may keep the transaction open after a failed COMMIT (a busy
  // reader, say); this one is finished either way, so it must not linger.
  if (err) db_->ExecRawLocked("ROLLBACK");
  return err;
}

errors::Error Tx::Rollback() {
  std::lock_guard lock(mu_);
  if (done_) return errors::Wrap(ErrTxDone());
  done_ = true;
  std::lock_guard dbLock(db_->mu_);
  if (auto err = db_->OpenLocked()) return err;
  return db_->ExecRawLocked("ROLLBACK");
}

void Tx::Expire() {
  // The flag stops a statement that is running now (it holds mu_) at its
  // next progress check; statements that come later find the transaction done.
  db_->abort_.store(true);
  std::lock_guard lock(mu_);
  std::lock_guard dbLock(db_->mu_);
  db_->abort_.store(false);
  if (done_) return;
  done_ = true;
  if (db_->handle_ != nullptr) db_->ExecRawLocked("ROLLBACK");
}

bool Tx::Done() const {
  std::lock_guard lock(mu_);
  return done_;
}

}  // namespace omnix::sqlite
