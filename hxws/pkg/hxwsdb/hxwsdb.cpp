#include "hxws/pkg/hxwsdb/hxwsdb.h"

#include <algorithm>
#include <array>

#include "lib/helpers/format/format.h"
#include "lib/json/codec.h"

namespace omnix::hxwsdb {

namespace {

using mariadb::Value;

constexpr std::array kFilters = {std::string_view(), kFilterRunningOfInstance, kFilterEvent,
                                 kFilterID,          kFilterOldOfInstance,     kFilterMessage,
                                 kFilterMessagesDone};
constexpr std::array kOrders = {std::string_view(), kOrderCreatedDesc, kOrderMsgIndex};

// Filters and orders become SQL text, so only the program's own are taken.
errors::Error checkFilterAndOrder(std::string_view filter, std::string_view order) {
  if (std::find(kFilters.begin(), kFilters.end(), filter) == kFilters.end()) {
    return errors::New(helpers::Sprintf("filter %q is not allowed", filter), errors::ErrNo(400));
  }
  if (std::find(kOrders.begin(), kOrders.end(), order) == kOrders.end()) {
    return errors::New(helpers::Sprintf("order %q is not allowed", order), errors::ErrNo(400));
  }
  return nullptr;
}

// The token as stored: its JSON text, empty when there is none.
errors::Result<std::string> tokenText(const std::optional<Token>& t) {
  if (!t) return {"", nullptr};
  return json::Marshal(*t);
}

std::vector<Value> sessionValues(const Session& s, const std::string& token) {
  return {s.User, s.SubUser, s.IP, s.SessToken, token, s.Lang, s.Created, s.LastUse};
}

template <class T>
errors::Result<std::vector<T>> listRead(mariadb::DB& db, std::string_view table,
                                        std::string_view filter,
                                        std::span<const mariadb::Value> args,
                                        std::string_view order, int64_t limit) {
  std::vector<T> out;
  if (errors::Error err = checkFilterAndOrder(filter, order)) return {std::move(out), err};
  T rec{};
  errors::Error err = db.AutoQueryWithMaxRows(rec, table, filter, args, order, limit, 0,
                                              [&] { out.push_back(rec); });
  return {std::move(out), std::move(err)};
}

}  // namespace

errors::Result<std::shared_ptr<DB>> DB::NewDB(std::string_view server, std::string_view user,
                                              std::string_view password, std::string_view dbname) {
  auto [db, err] = mariadb::DB::New(server, user, password, dbname, false);
  if (err) return {nullptr, err};
  return {std::make_shared<DB>(std::move(db)), nullptr};
}

errors::Error DB::Close() { return db_->Close(); }

errors::Error DB::SessionAdd(const Session& s) {
  auto [token, terr] = tokenText(s.AuthToken);
  if (terr) return terr;
  std::vector<Value> args = sessionValues(s, token);
  args.insert(args.begin(), s.SessID);
  return db_->Exec(kSQLSessionAdd, args).err;
}

errors::Error DB::SessionUpdate(const Session& s) {
  auto [token, terr] = tokenText(s.AuthToken);
  if (terr) return terr;
  std::vector<Value> args = sessionValues(s, token);
  args.push_back(s.SessID);
  return db_->Exec(kSQLSessionUpdate, args).err;
}

errors::Result<bool> DB::SessionSetLastUse(std::string_view sessID, const date::Time& t) {
  auto [res, err] = db_->Exec(kSQLSessionSetLastUse, {Value{t}, Value{std::string(sessID)}});
  if (err) return {false, err};
  return {res.rowsAffected == 0, nullptr};
}

errors::Result<Session> DB::SessionGet(std::string_view sessID) {
  const Value args[] = {std::string(sessID)};
  auto [row, err] = db_->QueryRow(kSQLSessionGet, args);
  if (err) return {{}, err};
  if (!row.found) return {{}, errors::New("session not found", errors::ErrNo(400))};
  Session s;
  std::string token;
  errors::Error e;
  auto read = [&](size_t i, auto& v) {
    if (!e) e = mariadb::detail::FromCell(row.cells[i], v);
  };
  read(0, s.SessID);
  read(1, s.User);
  read(2, s.SubUser);
  read(3, s.IP);
  read(4, s.SessToken);
  read(5, token);
  read(6, s.Lang);
  read(7, s.Created);
  read(8, s.LastUse);
  if (e) return {{}, e};
  if (!token.empty()) {
    // A text that does not parse leaves the session with an empty token.
    Token t;
    if (json::Unmarshal(token, t) != nullptr) t = Token{};
    s.AuthToken = std::move(t);
  }
  return {std::move(s), nullptr};
}

errors::Error DB::SessionDestroy(std::string_view sessID) {
  return db_->Exec(kSQLSessionDestroy, {Value{std::string(sessID)}}).err;
}

errors::Error DB::SessionRemoveExpired(std::chrono::nanoseconds timeout) {
  const date::Time before = date::Now().Add(-timeout);
  return db_->Exec(kSQLSessionRemoveExpired, {Value{before}}).err;
}

errors::Error DB::CacheSave(const CacheItem& item) { return db_->AutoSet(item, "cache"); }

errors::Result<CacheItem> DB::CacheGet(std::string_view eventID, std::string_view cacheKey) {
  const Value args[] = {std::string(eventID), std::string(cacheKey)};
  auto [row, err] = db_->QueryRow(kSQLCacheGet, args);
  if (err) return {{}, err};
  if (!row.found) return {{}, errors::New("item not found", errors::ErrNo(400))};
  CacheItem c;
  errors::Error e;
  auto read = [&](size_t i, auto& v) {
    if (!e) e = mariadb::detail::FromCell(row.cells[i], v);
  };
  read(0, c.EventID);
  read(1, c.CacheKey);
  read(2, c.ModJobID);
  read(3, c.ResponseStatus);
  read(4, c.Data);
  if (e) return {{}, e};
  return {std::move(c), nullptr};
}

errors::Result<std::vector<EmailJob>> DB::EmailJobsGetWithFilter(
    std::string_view filter, std::span<const mariadb::Value> args, std::string_view order,
    int64_t limit) {
  return listRead<EmailJob>(*db_, "emailJobs", filter, args, order, limit);
}

errors::Result<DB::JobFound> DB::EmailJobsGetByID(std::string_view id) {
  const Value args[] = {std::string(id)};
  auto [jobs, err] = EmailJobsGetWithFilter(kFilterID, args, "", 1);
  if (err) return {{}, err};
  if (jobs.empty()) return {{}, nullptr};
  return {{std::move(jobs.front()), true}, nullptr};
}

errors::Error DB::EmailJobSet(const EmailJob& job) { return db_->AutoSet(job, "emailJobs"); }

errors::Error DB::EmailJobPartialUpdate(const EmailJob& job,
                                        const std::vector<std::string>& fields) {
  return db_->AutoPartialUpdate(job, "emailJobs", fields);
}

errors::Error DB::EmailJobDelete(std::string_view id) {
  return db_->Exec(kSQLEmailJobDelete, {Value{std::string(id)}}).err;
}

errors::Result<std::vector<EmailJobMessage>> DB::EmailJobMessagesGetWithFilter(
    std::string_view filter, std::span<const mariadb::Value> args, std::string_view order,
    int64_t limit) {
  return listRead<EmailJobMessage>(*db_, "emailJobMessages", filter, args, order, limit);
}

errors::Result<int64_t> DB::EmailJobMessagesAdd(const EmailJobMessage& m) {
  return db_->AutoInsert(m, "emailJobMessages");
}

errors::Error DB::EmailJobMessagesUpdate(const EmailJobMessage& m) {
  return db_->AutoUpdate(m, "emailJobMessages");
}

errors::Error DB::EmailJobMessagesDelete(int64_t id) {
  return db_->AutoDelete(id, "emailJobMessages");
}

errors::Error DB::EmailJobMessagesUpdateResponse(std::string_view jobID, int64_t msgIndex,
                                                 std::string_view response) {
  return db_
      ->Exec(kSQLEmailJobMessagesUpdateResponse,
             {Value{std::string(response)}, Value{std::string(jobID)}, Value{msgIndex}})
      .err;
}

errors::Error DB::EmailJobMessagesDeleteByJobID(std::string_view jobID) {
  return db_->Exec(kSQLEmailJobMessagesDeleteByJobID, {Value{std::string(jobID)}}).err;
}

}  // namespace omnix::hxwsdb
