#include "omnixserver/pkg/database/sqlite/accessor.h"

#include <cctype>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"

namespace omnix::sqlite {

namespace {

// Whether name may become statement text as a table or column name: a plain
// identifier, or one in square brackets as the keyword-like columns are
// written ("[Group]").
bool IsIdentifier(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

errors::Error CheckNames(std::string_view table, std::span<const std::string_view> columns) {
  if (!IsIdentifier(table)) return errors::Errorf("invalid table name %q", table);
  for (std::string_view c : columns) {
    if (!IsIdentifier(c)) return errors::Errorf("invalid column name %q", c);
  }
  return nullptr;
}

void AppendJoined(std::string& out, std::span<const std::string_view> names,
                  std::string_view suffix) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
    out += suffix;
  }
}

}  // namespace

date::Time DateToInstant(const date::Date& d) {
  // UTC() gives the zero instant for an undefined date and both zero dates.
  return d.UTC();
}

date::Date InstantToDate(const date::Time& t) { return date::NewAt(t); }

std::string IntsToText(std::span<const int64_t> ints) { return helpers::JoinInts(ints, ","); }

errors::Result<std::vector<int64_t>> IntsFromText(std::string_view text) {
  return helpers::SplitToInts(text);
}

errors::Result<std::string> BuildSelect(std::string_view table,
                                        std::span<const std::string_view> columns,
                                        std::string_view where, std::string_view orderBy) {
  if (columns.empty()) {
    return {"", errors::New("select statements must have at least one result column")};
  }
  if (errors::Error err = CheckNames(table, columns)) return {"", err};
  std::string sql = "SELECT ";
  AppendJoined(sql, columns, "");
  sql += " FROM ";
  sql += table;
  if (!where.empty()) {
    sql += " WHERE ";
    sql += where;
  }
  if (!orderBy.empty()) {
    sql += " ORDER BY ";
    sql += orderBy;
  }
  return {std::move(sql), nullptr};
}

errors::Result<std::string> BuildUpdate(std::string_view table,
                                        std::span<const std::string_view> columns,
                                        std::string_view keyColumn) {
  if (columns.empty()) {
    return {"", errors::New("update statements must have at least one Set clause")};
  }
  if (errors::Error err = CheckNames(table, columns)) return {"", err};
  if (!IsIdentifier(keyColumn)) return {"", errors::Errorf("invalid column name %q", keyColumn)};
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET ";
  AppendJoined(sql, columns, " = ?");
  sql += " WHERE ";
  sql += keyColumn;
  sql += " = ?";
  return {std::move(sql), nullptr};
}

errors::Result<std::string> BuildDelete(std::string_view table, std::string_view keyColumn) {
  if (table.empty()) return {"", errors::New("delete statements must specify a From table")};
  if (errors::Error err = CheckNames(table, std::span<const std::string_view>(&keyColumn, 1))) {
    return {"", err};
  }
  std::string sql = "DELETE FROM ";
  sql += table;
  sql += " WHERE ";
  sql += keyColumn;
  sql += " = ?";
  return {std::move(sql), nullptr};
}

errors::Error DeleteByID(SQLite& s, std::string_view table, int64_t id,
                         std::string_view msgFormat) {
  // Deleting a row that is not there leaves the file as the caller wants it.
  const Arg args[] = {id};
  return ExecBuilt(s, BuildDelete(table, kIDColumn), args, msgFormat, id);
}

namespace detail {

errors::Error RunQuery(SQLite& s, const errors::Result<std::string>& query,
                       std::span<const Arg> args, const std::function<errors::Error(Rows&)>& read) {
  if (query.err) return errors::Wrap(query.err, errors::Msg("build query failed"));
  // Declared first, so it ends after the rows are closed.
  TransactionScope tx(s);
  auto [rows, err] = s.Query(query.value, args);
  if (err) return errors::Wrap(err, errors::Msg("query failed"));
  if (errors::Error readErr = read(rows)) return readErr;
  // A failure while stepping to the next row would otherwise pass for the
  // end of the table, and the caller would take a part of it for all of it.
  if (errors::Error stepErr = rows.Err()) return errors::Wrap(stepErr, errors::Msg("query failed"));
  return nullptr;
}

errors::Error RunLoad(SQLite& s, const errors::Result<std::string>& query,
                      std::span<const Arg> args,
                      const std::function<errors::Error(const Rows&)>& onRow) {
  return RunQuery(s, query, args, [&](Rows& rows) -> errors::Error {
    while (rows.Next()) {
      if (errors::Error rowErr = onRow(rows)) return rowErr;
    }
    return nullptr;
  });
}

errors::Result<int64_t> RunUpsert(SQLite& s, std::string_view table, int64_t id,
                                  std::span<const std::string_view> columns,
                                  std::span<const Arg> values) {
  TransactionScope tx(s);
  return s.insertOrUpdate(table, kIDColumn, id, columns, values);
}

errors::Result<int64_t> RunMove(SQLite& s, std::string_view table, int64_t oldID, int64_t newID,
                                std::span<const std::string_view> columns,
                                std::span<const Arg> values, std::string_view noNewIDMessage) {
  TransactionScope tx(s);
  if (newID < 1) return {0, errors::New(std::string(noNewIDMessage))};
  auto [sql, buildErr] = BuildUpdate(table, columns, kIDColumn);
  if (buildErr) return {0, errors::Wrap(buildErr, errors::Msgf("query build failed: %s", sql))};
  std::vector<Arg> args(values.begin(), values.end());
  args.emplace_back(oldID);
  // The number of changed rows is not looked at: when no row has oldID
  // nothing changes and the new ID is the answer all the same.
  auto [res, err] = s.Exec(sql, std::span<const Arg>(args));
  if (err) return {0, errors::Wrap(err, errors::Msgf("update failed: %+v", res))};
  return {newID, nullptr};
}

}  // namespace detail

errors::Result<std::string> BuildInsert(std::string_view table,
                                        std::span<const std::string_view> columns) {
  if (columns.empty()) {
    return {"", errors::New("insert statements must have at least one set of values")};
  }
  if (errors::Error err = CheckNames(table, columns)) return {"", err};
  std::string sql = "INSERT INTO ";
  sql += table;
  sql += " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += columns[i];
  }
  sql += ") VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  return {std::move(sql), nullptr};
}

}  // namespace omnix::sqlite
