// The shape shared by the accessors of the small tables of the event file.
//
// Each small table has a row record with one field per column in storage
// form, two conversions (newXSQL from the model record, XSQL::model back),
// and one description of its columns:
//
//   inline constexpr std::array<Column<contestSQL>, 34> kContestColumns = {{
//       {"ID", &contestSQL::ID}, {"Name", &contestSQL::Name}, ...}};
//   inline constexpr Table<contestSQL> kContestsTable{"contests", kContestColumns, {}, "ID > ?",
//   ""};
//
// From that description the operations are built once, here:
//   LoadAll / LoadRows  SELECT the columns in order, read each row into a new
//                       row record and convert it;
//   CreateOrUpdate      the generic upsert (SQLite::insertOrUpdate) of the
//                       columns but the key, in the table's upsert order;
//   CreateOrUpdateWithID  the same, or a change of the row's ID;
//   DeleteByID          DELETE FROM the table WHERE ID = ?.
// Every operation begins or joins the shared transaction and ends its level
// on every way out, after its result set is closed; a statement that cannot
// be built fails before any transaction is begun. Values are always bound as
// parameters; only the names of the description become statement text, and
// those are checked to be identifiers.
//
// Storage forms (the row-record field, and the file's column):
//   64-bit integer   int64_t      INTEGER
//   text             std::string  TEXT, unchanged
//   boolean          bool         the integer 1 or 0
//   64-bit float     double       REAL
//   Decimal          int64_t      its raw integer (the value x 10000), no rounding
//   Date             date::Time   the instant at 00:00 UTC of the day, as the text
//                                 "2024-05-17 00:00:00+00:00" (DateToInstant)
//   8-bit integer    int64_t      widened without sign; read as the low 8 bits
//   32-bit integer   int32_t      its low 32 bits; a wider value fails the read
//   integer list     std::string  the numbers joined by "," (IntsToText)
//
// Error texts (the cause follows after ": "):
//   load     "build query failed", "query failed"; a row that cannot be read
//            fails with the read error itself
//   upsert   the errors of SQLite::insertOrUpdate, unchanged
//   move     "no new ... ID given" (new error), "query build failed: %s",
//            "update failed: %+v"
//   delete   "query build failed: %s", "could not delete id [%d] %+v" (or
//            the table's own text)
// where %+v is the statement's result, which is absent after a failed
// statement and prints as "<nil>".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/date/time.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {

// ---- Storage forms ---------------------------------------------------------

// The instant at 00:00 UTC of the day. An undefined date and the two zero
// dates (0001-01-01 and 1899-12-30) give the zero instant, 0001-01-01 UTC.
date::Time DateToInstant(const date::Date& d);
// The defined date of the day on which the instant falls in its own offset;
// the zero instant (also what an unreadable column text gives) is
// 0001-01-01. So an undefined date comes back from the file as the zero
// date 0001-01-01.
date::Date InstantToDate(const date::Time& t);

// An 8-bit value as its column holds it: widened without sign.
inline int64_t ByteToInt64(uint8_t b) { return b; }
// The low 8 bits of a column value: a stored 300 reads as 44.
inline uint8_t ByteFromInt64(int64_t v) { return static_cast<uint8_t>(v & 0xff); }

// A list of integers as one column text: "3,12,7"; the empty list gives "".
std::string IntsToText(std::span<const int64_t> ints);
// The list back: blanks around the text and each piece trimmed, empty pieces
// skipped; a piece that is no integer fails the whole list.
errors::Result<std::vector<int64_t>> IntsFromText(std::string_view text);

// ---- Describing a table ----------------------------------------------------

// The key column of every table keyed by an integer.
inline constexpr std::string_view kIDColumn = "ID";

// In the templates below R is a row record.

// One column: its name as statements write it ("[Group]" for a keyword) and
// the row-record field that holds it in storage form.
template <class R>
struct Column {
  using Field = std::variant<int64_t R::*, int32_t R::*, std::string R::*, bool R::*, double R::*,
                             date::Time R::*>;
  std::string_view name;  // column name in statements
  Field field;            // the field of the row record
};

// A small table keyed by the integer column ID.
template <class R>
struct Table {
  std::string_view name;               // table name
  std::span<const Column<R>> columns;  // in load order, which is the row record's; first ID
  // The columns the upsert writes, in its order; empty means `columns`
  // without the first (the key).
  std::span<const Column<R>> upsert;
  std::string_view where;    // condition of the load with "?" placeholders; empty for none
  std::string_view orderBy;  // ORDER BY terms of the load; empty for none

  std::span<const Column<R>> upsertColumns() const {
    return upsert.empty() ? columns.subspan(1) : upsert;
  }
};

// The upsert columns of a table whose upsert writes one column at another
// place than its load: the load columns without the first (the key), with
// the column `name` moved right behind the column `after`. Both names must
// be among the columns (checked when the table is compiled).
template <class R, size_t N>
constexpr std::array<Column<R>, N - 1> UpsertWithMovedColumn(const std::array<Column<R>, N>& load,
                                                             std::string_view name,
                                                             std::string_view after) {
  std::array<Column<R>, N - 1> out{};
  size_t n = 0;
  bool moved = false;
  for (size_t i = 1; i < N; ++i) {
    if (load[i].name == name) continue;
    out[n++] = load[i];
    if (load[i].name == after) {
      for (size_t j = 1; j < N; ++j) {
        if (load[j].name == name) {
          out[n++] = load[j];
          moved = true;
        }
      }
    }
  }
  // Not a constant expression, so a wrong name fails the build.
  if (!moved || n != N - 1) throw "UpsertWithMovedColumn: unknown column name";
  return out;
}

// ---- Statements ------------------------------------------------------------

// SELECT the columns FROM the table [WHERE where] [ORDER BY orderBy]. Fails
// without columns or with a name that is no identifier.
errors::Result<std::string> BuildSelect(std::string_view table,
                                        std::span<const std::string_view> columns,
                                        std::string_view where, std::string_view orderBy);
// UPDATE the table SET each column = ? WHERE keyColumn = ?.
errors::Result<std::string> BuildUpdate(std::string_view table,
                                        std::span<const std::string_view> columns,
                                        std::string_view keyColumn);
// DELETE FROM the table WHERE keyColumn = ?.
errors::Result<std::string> BuildDelete(std::string_view table, std::string_view keyColumn);

// ---- Operations ------------------------------------------------------------

// Begins or joins the store's shared transaction and ends this level when it
// goes away. Declare it before any result set, so the set is closed first.
class TransactionScope {
 public:
  explicit TransactionScope(SQLite& s) : s_(s) { s_.StartTransaction(); }
  ~TransactionScope() { s_.CommitTransaction(); }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

 private:
  SQLite& s_;  // the store whose transaction is held
};

// The default text of a failed delete by ID: the ID, then the statement result.
inline constexpr std::string_view kDeleteIDMessage = "could not delete id [%d] %+v";

// Deletes the row with that ID; no such row is no failure. The failure of
// the statement is wrapped with msgFormat, filled with the ID and the
// statement's result.
errors::Error DeleteByID(SQLite& s, std::string_view table, int64_t id,
                         std::string_view msgFormat = kDeleteIDMessage);

// Runs one statement the caller has built, inside the shared transaction;
// the number of changed rows is not looked at. A failed build is wrapped with
// "query build failed: %s" (the statement text, empty after a failed build)
// and begins no transaction. A failed run is wrapped with msgFormat, filled
// with msgArgs and then the statement's result, which is absent after a
// failed statement and prints as "<nil>".
template <class... A>
errors::Error ExecBuilt(SQLite& s, const errors::Result<std::string>& query,
                        std::span<const Arg> args, std::string_view msgFormat,
                        const A&... msgArgs) {
  if (query.err) {
    return errors::Wrap(query.err, errors::Msgf("query build failed: %s", query.value));
  }
  TransactionScope tx(s);
  auto [res, err] = s.Exec(query.value, args);
  if (err) return errors::Wrap(err, errors::Msgf(std::string(msgFormat), msgArgs..., res));
  return nullptr;
}

namespace detail {

// Runs the load statement inside the shared transaction and hands its open
// result to read, which steps through it; read's failure ends the load with
// that failure, and a failure of a step is wrapped with "query failed".
errors::Error RunQuery(SQLite& s, const errors::Result<std::string>& query,
                       std::span<const Arg> args, const std::function<errors::Error(Rows&)>& read);

// RunQuery that hands each row to onRow; the first failure of onRow ends the
// load with that failure.
errors::Error RunLoad(SQLite& s, const errors::Result<std::string>& query,
                      std::span<const Arg> args,
                      const std::function<errors::Error(const Rows&)>& onRow);

// A column taken straight from the raw row into its field where the field
// holds the column's value as SQLite gives it: a text into a text, an integer
// into a 64-bit integer, the text of a time column into an instant. Such
// columns are most of every table, and are read without making a Value. false
// leaves the column to the Value and its Assign, which give the same result
// for the columns taken here.
inline bool ReadDirect(const RawRow& raw, size_t i, std::string* dest) {
  if (raw.StorageOf(i) != RawRow::Storage::kText || raw.KindOf(i) != DeclKind::kOther) {
    return false;
  }
  dest->assign(raw.Text(i));
  return true;
}
inline bool ReadDirect(const RawRow& raw, size_t i, int64_t* dest) {
  if (raw.StorageOf(i) != RawRow::Storage::kInteger || raw.KindOf(i) != DeclKind::kOther) {
    return false;
  }
  *dest = raw.Int(i);
  return true;
}
inline bool ReadDirect(const RawRow& raw, size_t i, date::Time* dest) {
  if (raw.StorageOf(i) != RawRow::Storage::kText || raw.KindOf(i) != DeclKind::kTime) {
    return false;
  }
  *dest = ParseTimestamp(raw.Text(i));
  return true;
}
template <class T>
bool ReadDirect(const RawRow&, size_t, T*) {
  return false;
}

// Upserts the values under the column names inside the shared transaction.
errors::Result<int64_t> RunUpsert(SQLite& s, std::string_view table, int64_t id,
                                  std::span<const std::string_view> columns,
                                  std::span<const Arg> values);

// Changes the ID of the row oldID to newID, writing every column.
errors::Result<int64_t> RunMove(SQLite& s, std::string_view table, int64_t oldID, int64_t newID,
                                std::span<const std::string_view> columns,
                                std::span<const Arg> values, std::string_view noNewIDMessage);

template <class R>
std::vector<std::string_view> ColumnNames(std::span<const Column<R>> cols) {
  std::vector<std::string_view> names;
  names.reserve(cols.size());
  for (const auto& c : cols) names.push_back(c.name);
  return names;
}

template <class R>
std::vector<Arg> ColumnValues(const R& row, std::span<const Column<R>> cols) {
  std::vector<Arg> values;
  values.reserve(cols.size());
  for (const auto& c : cols) {
    std::visit([&](auto member) { values.emplace_back(row.*member); }, c.field);
  }
  return values;
}

}  // namespace detail

// Reads the current row of rows into the fields of row, column by column. A
// value that does not fit its field fails with the column's index and name.
template <class R>
errors::Error ReadRow(const Rows& rows, std::span<const Column<R>> cols, R& row) {
  const std::vector<Value>& values = rows.Values();
  if (values.size() != cols.size()) return detail::CountMismatch(values.size(), cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    errors::Error err =
        std::visit([&](auto member) { return Assign(values[i], &(row.*member)); }, cols[i].field);
    if (err) return detail::ColumnError(i, rows.Columns()[i], err);
  }
  return nullptr;
}

// ReadRow of a raw row (Rows::NextRaw): each column is taken straight into
// its field where ReadDirect can, else converted as ReadRow converts it, so
// the two give the same fields and the same failures.
template <class R>
errors::Error ReadRow(const RawRow& raw, std::span<const Column<R>> cols, R& row) {
  if (raw.Size() != cols.size()) return detail::CountMismatch(raw.Size(), cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    errors::Error err = std::visit(
        [&](auto member) -> errors::Error {
          if (detail::ReadDirect(raw, i, &(row.*member))) return nullptr;
          return Assign(raw.ValueAt(i), &(row.*member));
        },
        cols[i].field);
    if (err) return detail::ColumnError(i, raw.Name(i), err);
  }
  return nullptr;
}

// The rows of a load statement, each read into a new row record and handed
// to sink (a function taking R&& and giving errors::Error); the first failure
// of a row or of sink ends the load with that failure. The rows are read
// straight from SQLite (ReadRow of a RawRow), so every text is copied once,
// into its field; sink runs outside the connection's lock.
template <class R, class Sink>
errors::Error LoadRecords(SQLite& s, const errors::Result<std::string>& query,
                          std::span<const Arg> args, std::span<const Column<R>> cols, Sink&& sink) {
  return detail::RunQuery(s, query, args, [&](Rows& rows) -> errors::Error {
    for (;;) {
      R row{};
      errors::Error rowErr;
      if (!rows.NextRaw([&](const RawRow& raw) { rowErr = ReadRow(raw, cols, row); })) {
        return nullptr;
      }
      if (rowErr) return rowErr;
      if (errors::Error err = sink(std::move(row))) return err;
    }
  });
}

// Loads the table: every row the load statement gives, in its order, read
// into a new row record and handed to sink (a function taking R&&). args
// fill the placeholders of the table's condition and order.
template <class R, class Sink>
errors::Error LoadRows(SQLite& s, const Table<R>& t, std::span<const Arg> args, Sink&& sink) {
  const auto names = detail::ColumnNames(t.columns);
  return LoadRecords<R>(s, BuildSelect(t.name, names, t.where, t.orderBy), args, t.columns,
                        [&](R&& row) -> errors::Error {
                          sink(std::move(row));
                          return nullptr;
                        });
}

// The model records of the table as new records, in the order of the load
// statement; no list on failure (the rows read so far are dropped).
template <class R, class Model = decltype(std::declval<const R&>().model())>
errors::Result<std::vector<std::shared_ptr<Model>>> LoadAll(SQLite& s, const Table<R>& t,
                                                            std::span<const Arg> args = {}) {
  std::vector<std::shared_ptr<Model>> list;
  errors::Error err =
      LoadRows(s, t, args, [&](R&& row) { list.push_back(std::make_shared<Model>(row.model())); });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

// Stores the row under id: id 0 inserts a new row and gives its new ID;
// another id replaces that row, or inserts it under that id when there is
// none. On failure the ID is 0.
template <class R>
errors::Result<int64_t> CreateOrUpdate(SQLite& s, const Table<R>& t, int64_t id, const R& row) {
  const auto cols = t.upsertColumns();
  const auto names = detail::ColumnNames(cols);
  const auto values = detail::ColumnValues(row, cols);
  return detail::RunUpsert(s, t.name, id, names, values);
}

// CreateOrUpdate of a table whose rows can change their ID. With oldID 0 or
// equal to id it is CreateOrUpdate; otherwise the row oldID gets the ID id
// and every other column from row, in one UPDATE, and id is returned, also
// when no row has oldID (then nothing changes). An id below 1 refuses the
// move with a new error of the text noNewIDMessage.
template <class R>
errors::Result<int64_t> CreateOrUpdateWithID(SQLite& s, const Table<R>& t, int64_t oldID,
                                             int64_t id, const R& row,
                                             std::string_view noNewIDMessage) {
  if (oldID == 0 || oldID == id) return CreateOrUpdate(s, t, id, row);
  const auto names = detail::ColumnNames(t.columns);
  const auto values = detail::ColumnValues(row, t.columns);
  return detail::RunMove(s, t.name, oldID, id, names, values, noNewIDMessage);
}

// INSERT INTO the table (a,b,c) VALUES (?,?,?): the columns and the
// placeholders joined by bare commas. Fails without columns or with a name
// that is no identifier.
errors::Result<std::string> BuildInsert(std::string_view table,
                                        std::span<const std::string_view> columns);

}  // namespace omnix::sqlite
