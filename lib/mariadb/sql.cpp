#include "lib/mariadb/sql.h"

#include <algorithm>

#include "lib/helpers/format/format.h"

namespace omnix::mariadb {

namespace {

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

bool isIdentifier(std::string_view s) {
  if (s.empty() || !isIdentStart(s.front())) return false;
  return std::all_of(s.begin(), s.end(), isIdentChar);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void appendJoined(std::string& out, const std::vector<const Column*>& cols, std::string_view each,
                  std::string_view sep) {
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) out += sep;
    out += cols[i]->name;
    out += each;
  }
}

void appendMarks(std::string& out, size_t n) {
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
}

const Column* idColumn(const std::vector<Column>& cols) {
  for (const Column& c : cols) {
    if (c.isID) return &c;
  }
  return nullptr;
}

}  // namespace

errors::Error CheckTable(std::string_view table) {
  if (isIdentifier(table)) return nullptr;
  return errors::New(helpers::Sprintf("invalid table name %q", table), errors::ErrNo(400));
}

errors::Error CheckOrder(std::string_view order) {
  if (order.empty()) return nullptr;
  std::string_view rest = order;
  while (true) {
    const size_t comma = rest.find(',');
    std::string_view part = trim(rest.substr(0, comma));
    const size_t blank = part.find(' ');
    const std::string_view column = part.substr(0, blank);
    std::string_view dir = blank == std::string_view::npos ? "" : trim(part.substr(blank + 1));
    const bool dirOK =
        dir.empty() || dir == "ASC" || dir == "DESC" || dir == "asc" || dir == "desc";
    if (!isIdentifier(column) || !dirOK) {
      return errors::New(helpers::Sprintf("invalid order %q", order), errors::ErrNo(400));
    }
    if (comma == std::string_view::npos) return nullptr;
    rest.remove_prefix(comma + 1);
  }
}

errors::Result<std::string> SelectText(const std::vector<Column>& cols, std::string_view table,
                                       std::string_view filter, std::string_view order,
                                       int64_t limit, int64_t maxRows) {
  std::string s = "SELECT ";
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i > 0) s += ",";
    s += cols[i].name;
  }
  s += " FROM ";
  s += table;
  if (!filter.empty()) {
    s += " WHERE ";
    s += filter;
  }
  if (!order.empty()) {
    s += " ORDER BY ";
    s += order;
  }
  if (limit != 0 || maxRows != 0) {
    if (limit < 0) return {"", errors::New("limit must not be negative", errors::ErrNo(400))};
    if (maxRows < 0) return {"", errors::New("maxRows must not be negative", errors::ErrNo(400))};
    s += " LIMIT " + std::to_string(limit);
    if (maxRows != 0) s += "," + std::to_string(maxRows);
  }
  return {std::move(s), nullptr};
}

std::string CountText(std::string_view table, std::string_view filter) {
  std::string s = "SELECT count(*) FROM ";
  s += table;
  if (!filter.empty()) {
    s += " WHERE ";
    s += filter;
  }
  return s;
}

std::string DeleteText(std::string_view table) {
  return "DELETE FROM " + std::string(table) + " WHERE ID=? LIMIT 1";
}

Statement SQLInsert(const std::vector<Column>& cols, const void* rec, std::string_view table) {
  std::vector<const Column*> use;
  for (const Column& c : cols) {
    if (!c.isID) use.push_back(&c);
  }
  Statement st;
  st.text = "INSERT INTO " + std::string(table) + " (";
  appendJoined(st.text, use, "", ",");
  st.text += ") VALUES (";
  appendMarks(st.text, use.size());
  st.text += ")";
  for (const Column* c : use) st.args.push_back(c->get(rec));
  return st;
}

namespace {

errors::Result<Statement> updateOf(const std::vector<const Column*>& use, const Column* id,
                                   const void* rec, std::string_view table) {
  if (!id) return {{}, errors::New("no ID found")};
  Statement st;
  st.text = "UPDATE " + std::string(table) + " SET ";
  appendJoined(st.text, use, "=?", ",");
  st.text += " WHERE ID=? LIMIT 1";
  for (const Column* c : use) st.args.push_back(c->get(rec));
  st.args.push_back(id->get(rec));
  return {std::move(st), nullptr};
}

}  // namespace

errors::Result<Statement> SQLUpdate(const std::vector<Column>& cols, const void* rec,
                                    std::string_view table) {
  std::vector<const Column*> use;
  for (const Column& c : cols) {
    if (!c.isID) use.push_back(&c);
  }
  return updateOf(use, idColumn(cols), rec, table);
}

errors::Result<PartialUpdate> SQLPartialUpdate(const std::vector<Column>& cols, const void* rec,
                                               std::string_view table,
                                               const std::vector<std::string>& fieldNames) {
  std::vector<const Column*> use;
  for (const Column& c : cols) {
    if (c.isID) continue;
    if (std::find(fieldNames.begin(), fieldNames.end(), c.fieldName) != fieldNames.end()) {
      use.push_back(&c);
    }
  }
  if (use.empty()) return {{}, nullptr};
  auto [st, err] = updateOf(use, idColumn(cols), rec, table);
  if (err) return {{}, std::move(err)};
  return {{std::move(st), true}, nullptr};
}

Statement SQLSet(const std::vector<Column>& cols, const void* rec, std::string_view table) {
  std::vector<const Column*> use;
  for (const Column& c : cols) use.push_back(&c);
  Statement st;
  st.text = "INSERT INTO " + std::string(table) + " (";
  appendJoined(st.text, use, "", ",");
  st.text += ") VALUES (";
  appendMarks(st.text, use.size());
  st.text += ") ON DUPLICATE KEY UPDATE ";
  for (size_t i = 0; i < use.size(); ++i) {
    if (i > 0) st.text += ", ";
    st.text += use[i]->name + "=VALUES(" + use[i]->name + ")";
  }
  for (const Column* c : use) st.args.push_back(c->get(rec));
  return st;
}

}  // namespace omnix::mariadb
