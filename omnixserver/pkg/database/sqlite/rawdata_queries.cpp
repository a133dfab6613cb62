// The raw data family of the storage contract on the SQLite store.
//
// Each operation builds its statement first; one that cannot be built fails
// before the shared transaction is touched. Then it runs in one level of the
// shared transaction, so reads see what an enclosing transaction wrote.
// Updates do not look at the number of changed rows: an ID that no row has
// changes nothing and is no failure.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/database/sqlite/conditions.h"
#include "omnixserver/pkg/database/sqlite/rawdata.h"
#include "omnixserver/pkg/database/sqlite/rawdata_filter.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {

namespace {

constexpr std::string_view kRawDataTable = "rawdata";

// The start of a duplicate's insert failure; the unique index over
// (TimingPoint, PID, Vodiruvizad, Time) is the only one an insert can hit.
constexpr std::string_view kUniqueFailed = "UNIQUE constraint failed";

// SELECT the 27 columns FROM rawdata.
std::string SelectRawData() {
  const auto names = detail::ColumnNames(std::span<const Column<rawDataSQL>>(kRawDataColumns));
  return BuildSelect(kRawDataTable, names, "", "").value;
}

errors::Result<std::vector<std::shared_ptr<model::RawData>>> LoadRawData(
    SQLite& s, const errors::Result<std::string>& query, std::span<const Arg> args) {
  std::vector<std::shared_ptr<model::RawData>> list;
  errors::Error err = detail::RunLoad(s, query, args, [&](const Rows& rows) -> errors::Error {
    rawDataSQL row;
    if (errors::Error e = ReadRow<rawDataSQL>(rows, kRawDataColumns, row)) return e;
    list.push_back(std::make_shared<model::RawData>(std::move(row).model()));
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

// The distinct values of one column, ascending, each read into a T.
template <class T>
errors::Result<std::vector<T>> DistinctValues(SQLite& s, std::string_view column) {
  const std::string sql =
      "SELECT DISTINCT " + std::string(column) + " FROM rawdata ORDER BY " + std::string(column);
  std::vector<T> list;
  errors::Error err =
      detail::RunLoad(s, {sql, nullptr}, {}, [&](const Rows& rows) -> errors::Error {
        T v{};
        if (errors::Error e = rows.Scan(&v)) return e;
        list.push_back(std::move(v));
        return nullptr;
      });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

// A statement's outcome for a message whose placeholder is %s; a failed
// statement has none, which reads "<nil>" as in the other messages.
std::string OutcomeText(const ExecResultRef& res) {
  return res ? helpers::Sprintf("%v", *res) : "<nil>";
}

// Runs an update or delete in one level of the shared transaction.
errors::Result<ExecResultRef> RunWrite(SQLite& s, const std::string& sql,
                                       std::span<const Arg> args) {
  TransactionScope tx(s);
  return s.Exec(sql, args);
}

}  // namespace

// ---- Reads -----------------------------------------------------------------------

errors::Result<std::vector<std::shared_ptr<model::RawData>>> SQLite::RawDataLoad(
    const std::vector<dbmodel::RawDataOption>& opts) {
  const auto o = dbmodel::ApplyOptions<dbmodel::RawDataOptions>(opts);
  Statement st = applyRawDataColumnFilterSelect({SelectRawData(), {}}, o);
  auto [ordered, err] = applySortOrder(std::move(st), o);
  if (err) return {{}, errors::Wrap(err, errors::Msg("build query failed"))};
  st = applyRawDataLimit(std::move(ordered), o);
  return LoadRawData(*this, {std::move(st.sql), nullptr}, st.args);
}

errors::Result<int64_t> SQLite::RawDataCount(const std::vector<dbmodel::RawDataOption>& opts) {
  const auto o = dbmodel::ApplyOptions<dbmodel::RawDataOptions>(opts);
  const Statement st = applyRawDataColumnFilterSelect({"SELECT count(ID) FROM rawdata", {}}, o);
  TransactionScope tx(*this);
  int64_t n = 0;
  if (errors::Error err = QueryRow(st.sql, std::span<const Arg>(st.args)).Scan(&n)) {
    return {0, errors::Wrap(err, errors::Msg("could not count"))};
  }
  return {n, nullptr};
}

errors::Result<std::vector<std::shared_ptr<model::RawData>>> SQLite::RawDataByPID(int64_t pid) {
  const Arg args[] = {pid};
  return LoadRawData(*this, {SelectRawData() + " WHERE PID = ? ORDER BY ID", nullptr}, args);
}

errors::Result<model::RawData> SQLite::RawDataByID(int64_t id) {
  const std::string sql = SelectRawData() + " WHERE ID = ? ORDER BY ID";
  TransactionScope tx(*this);
  const Row row = QueryRow(sql, {id});
  // The row is read through the same columns as a load; QueryRow's values
  // come without their Rows, so they are scanned column by column.
  rawDataSQL r;
  errors::Error err =
      row.Scan(&r.ID, &r.TimingPoint, &r.PID, &r.Time, &r.DeviceID, &r.DeviceName, &r.Hits, &r.RSSI,
               &r.LoopID, &r.ChannelID, &r.OrderID, &r.WakeupCounter, &r.Battery, &r.Temperature,
               &r.StatusFlags, &r.Result, &r.Invalid, &r.Vodiruvizad, &r.Latitude, &r.Longitude,
               &r.Port, &r.IsMarker, &r.FileNo, &r.PassingNo, &r.Customer, &r.Received, &r.UTCTime);
  if (err) return {model::RawData{}, err};
  return {std::move(r).model(), nullptr};
}

errors::Result<std::vector<model::RawDataReduced>> SQLite::RawDataFillCache() {
  const auto names =
      detail::ColumnNames(std::span<const Column<rawDataReducedSQL>>(kRawDataReducedColumns));
  std::vector<model::RawDataReduced> list;
  errors::Error err = detail::RunLoad(
      *this, BuildSelect(kRawDataTable, names, "", "TimingPoint, PID, Time"), {},
      [&](const Rows& rows) -> errors::Error {
        rawDataReducedSQL row;
        if (errors::Error e = ReadRow<rawDataReducedSQL>(rows, kRawDataReducedColumns, row)) {
          return e;
        }
        list.push_back(std::move(row).model());
        return nullptr;
      });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

SQLite::RawDataFindResult SQLite::RawDataFind(std::string_view timingPoint, int64_t pid,
                                              decimal::Decimal time) {
  static constexpr std::string_view kSQL =
      "SELECT ID, count(ID) FROM rawdata WHERE (TimingPoint = ? AND PID = ? AND Time = ?)";
  TransactionScope tx(*this);
  // Without a matching row the aggregate still gives one row, with no ID.
  std::optional<int64_t> id;
  int64_t count = 0;
  if (errors::Error err = QueryRow(kSQL, {timingPoint, pid, time.raw}).Scan(&id, &count)) {
    return {0, false, errors::Wrap(err, errors::Msg("could not count, check if id is valid"))};
  }
  return {id.value_or(0), count > 0, nullptr};
}

errors::Result<std::vector<std::string>> SQLite::RawDataDistinctDeviceIDValues() {
  return DistinctValues<std::string>(*this, "DeviceID");
}

errors::Result<std::vector<int64_t>> SQLite::RawDataDistinctOrderIDValues() {
  return DistinctValues<int64_t>(*this, "OrderID");
}

errors::Result<std::vector<int64_t>> SQLite::RawDataDistinctRSSIValues() {
  return DistinctValues<int64_t>(*this, "RSSI");
}

errors::Result<std::vector<decimal::Decimal>> SQLite::RawDataDistinctBatteryValues() {
  auto [raw, err] = DistinctValues<int64_t>(*this, "Battery");
  if (err) return {{}, err};
  std::vector<decimal::Decimal> list;
  list.reserve(raw.size());
  for (const int64_t v : raw) list.emplace_back(v);
  return {std::move(list), nullptr};
}

errors::Result<std::vector<int64_t>> SQLite::RawDataDistinctHitsValues() {
  return DistinctValues<int64_t>(*this, "Hits");
}

errors::Result<int64_t> SQLite::RawDataMaxID() {
  TransactionScope tx(*this);
  int64_t id = 0;
  if (errors::Error err = QueryRow("SELECT IFNULL(MAX(ID), 0) FROM rawdata").Scan(&id)) {
    return {0, errors::Wrap(err, errors::Msg("could not read maxID"))};
  }
  return {id, nullptr};
}

// ---- Writes ----------------------------------------------------------------------

errors::Result<int64_t> SQLite::RawDataCreate(const model::RawData& item) {
  static const std::string kSQL = [] {
    std::string sql = "INSERT INTO rawdata (";
    for (size_t i = 1; i < kRawDataColumns.size(); ++i) {
      if (i > 1) sql += ", ";
      sql += kRawDataColumns[i].name;
    }
    sql += ") VALUES (";
    for (size_t i = 1; i < kRawDataColumns.size(); ++i) sql += i == 1 ? "?" : ", ?";
    sql += ")";
    return sql;
  }();
  // The record's ID is never written: the file gives the next one.
  const rawDataSQL row = newRawDataSQL(item);
  const auto values =
      detail::ColumnValues(row, std::span<const Column<rawDataSQL>>(kRawDataColumns).subspan(1));
  TransactionScope tx(*this);
  auto [res, err] = Exec(kSQL, std::span<const Arg>(values));
  if (err) {
    // A duplicate of a stored detection is expected and leaves no trace; the
    // caller finds the stored row with RawDataFind.
    if (errors::Text(err).starts_with(kUniqueFailed)) return {0, nullptr};
    return {0, err};
  }
  if (!res) return {0, errors::New("cannot query insert id from query result")};
  return {res->LastInsertId(), nullptr};
}

errors::Error SQLite::RawDataUpdatePID(int64_t id, int64_t pid) {
  const Arg args[] = {pid, id};
  auto [res, err] = RunWrite(*this, "UPDATE rawdata SET PID = ? WHERE ID = ?", args);
  if (err) return errors::Wrap(err, errors::Msgf("update failed: %+v", res));
  return nullptr;
}

errors::Error SQLite::RawDataUpdateResult(int64_t id, int64_t result) {
  const Arg args[] = {result, id};
  auto [res, err] = RunWrite(*this, "UPDATE rawdata SET Result = ? WHERE ID = ?", args);
  if (err) return errors::Wrap(err, errors::Msgf("update failed: %+v", res));
  return nullptr;
}

errors::Error SQLite::RawDataBulkUpdateInvalid(const std::vector<int64_t>& ids, bool invalid) {
  if (ids.empty()) return nullptr;
  const Condition where = IntsIn("ID", ids);
  const Arg args[] = {invalid, where.args.front()};
  auto [res, err] = RunWrite(*this, "UPDATE rawdata SET Invalid = ? WHERE " + where.text, args);
  if (err) return errors::Wrap(err, errors::Msgf("update failed: %+v", res));
  return nullptr;
}

errors::Error SQLite::RawDataBulkUpdateTimingPoint(const std::vector<int64_t>& ids,
                                                   std::string_view timingPoint) {
  if (ids.empty()) return nullptr;
  const Condition where = IntsIn("ID", ids);
  const Arg args[] = {timingPoint, where.args.front()};
  auto [res, err] = RunWrite(*this, "UPDATE rawdata SET TimingPoint = ? WHERE " + where.text, args);
  if (err) return errors::Wrap(err, errors::Msgf("update failed: %+v", res));
  return nullptr;
}

errors::Error SQLite::RawDataDeleteByPID(const std::vector<int64_t>& pids) {
  const Condition where = IntsIn("PID", pids);
  auto [res, err] = RunWrite(*this, "DELETE FROM rawdata WHERE " + where.text, where.args);
  if (err) return errors::Wrap(err, errors::Msgf("could not delete pid [%d] %+v", pids, res));
  return nullptr;
}

errors::Error SQLite::RawDataDeleteByID(int64_t id) {
  const Arg args[] = {id};
  auto [res, err] = RunWrite(*this, "DELETE FROM rawdata WHERE ID = ?", args);
  if (err) return errors::Wrap(err, errors::Msgf("could not delete id [%d] %+v", id, res));
  return nullptr;
}

errors::Error SQLite::RawDataDeleteByTimingPoint(std::string_view timingPoint) {
  const Arg args[] = {timingPoint};
  auto [res, err] = RunWrite(*this, "DELETE FROM rawdata WHERE TimingPoint = ?", args);
  if (err) {
    return errors::Wrap(err,
                        errors::Msgf("could not delete timing point[%s] %+v", timingPoint, res));
  }
  return nullptr;
}

errors::Error SQLite::RawDataDeleteAll() {
  auto [res, err] = RunWrite(*this, "DELETE FROM rawdata", {});
  if (err)
    return errors::Wrap(err, errors::Msgf("could not delete all raw data %s", OutcomeText(res)));
  return nullptr;
}

errors::Error SQLite::RawDataDeleteWithOptions(const std::vector<dbmodel::RawDataOption>& opts) {
  if (opts.empty()) return errors::New("Not enough options for RawDataDeleteWithOptions");
  const auto o = dbmodel::ApplyOptions<dbmodel::RawDataOptions>(opts);
  // Options that set no condition (a sort order alone) delete every row.
  const Statement st = applyRawDataColumnFilterDelete({"DELETE FROM rawdata", {}}, o);
  auto [res, err] = RunWrite(*this, st.sql, st.args);
  if (err)
    return errors::Wrap(err, errors::Msgf("could not delete all raw data %s", OutcomeText(res)));
  return nullptr;
}

}  // namespace omnix::sqlite
