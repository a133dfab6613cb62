#include "omnixserver/pkg/database/sqlite/history.h"

#include <chrono>

#include "lib/helpers/format/format.h"
#include "lib/json/codec.h"

namespace omnix::sqlite {

namespace {

// The subquery that turns one bound JSON array into rows.
constexpr std::string_view kJSONList = " IN (SELECT value FROM json_each(?))";

// The JSON array of the values. Marshalling numbers and texts cannot fail.
template <class T>
std::string JSONArray(const std::vector<T>& values) {
  if (values.empty()) return "[]";  // the codec writes an empty list as null
  return json::Marshal(values).value;
}

Condition JSONListCondition(std::string_view column, std::string json) {
  Condition c;
  c.text.reserve(column.size() + kJSONList.size());
  c.text += column;
  c.text += kJSONList;
  c.args.emplace_back(std::move(json));
  return c;
}

// The bytes of s in upper-case hex digits, as SQLite's hex() writes them.
std::string UpperHex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2);
  for (const unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0f];
  }
  return out;
}

// The names that an order clause of a history load may start with.
constexpr std::array<std::string_view, 8> kHistoryOrderColumns = {
    "ID", "PID", "Timestamp", "Field", "OldValue", "NewValue", "User", "Application"};

bool EqualUpper(std::string_view s, std::string_view upper) {
  if (s.size() != upper.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

// ---- Conditions ----------------------------------------------------------------

void Conditions::Add(Condition c) {
  texts_.push_back(std::move(c.text));
  for (auto& a : c.args) args_.push_back(std::move(a));
}

void Conditions::Add(std::string text, std::initializer_list<Arg> args) {
  texts_.push_back(std::move(text));
  args_.insert(args_.end(), args.begin(), args.end());
}

std::string Conditions::Text() const {
  std::string out;
  for (size_t i = 0; i < texts_.size(); ++i) {
    if (i > 0) out += " AND ";
    out += texts_[i];
  }
  return out;
}

void Conditions::AppendWhere(std::string& sql) const {
  if (texts_.empty()) return;
  sql += " WHERE ";
  sql += Text();
}

Condition intsToWhereClause(std::string_view column, std::span<const int64_t> ints) {
  if (ints.empty()) return {"1=1", {}};
  return IntsIn(column, ints);
}

Condition bytesToWhereClause(std::string_view column, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {"1=1", {}};
  const std::vector<int64_t> ints(bytes.begin(), bytes.end());
  return IntsIn(column, ints);
}

Condition IntsIn(std::string_view column, std::span<const int64_t> ints) {
  return JSONListCondition(column, JSONArray(std::vector<int64_t>(ints.begin(), ints.end())));
}

Condition TextsIn(std::string_view column, std::span<const std::string> texts) {
  if (texts.size() > kMaxInlineTexts) {
    std::vector<std::string> hex;
    hex.reserve(texts.size());
    for (const auto& t : texts) hex.push_back(UpperHex(t));
    return JSONListCondition("hex(" + std::string(column) + ")", JSONArray(hex));
  }
  Condition c;
  c.text = std::string(column) + " IN (";
  for (size_t i = 0; i < texts.size(); ++i) c.text += i == 0 ? "?" : ", ?";
  c.text += ")";
  c.args.assign(texts.begin(), texts.end());
  return c;
}

// ---- The history table ---------------------------------------------------------

dbmodel::History historySQL::model() const {
  dbmodel::History h;
  h.ID = ID;
  h.PID = PID;
  h.Timestamp = Timestamp;
  h.Field = Field;
  h.OldValue = OldValue;
  h.NewValue = NewValue;
  h.User = User;
  h.Application = Application;
  return h;
}

historySQL newHistorySQL(const dbmodel::History& h) {
  historySQL r;
  r.ID = h.ID;
  r.PID = h.PID;
  r.Timestamp = h.Timestamp.UTC().Round(std::chrono::milliseconds(1));
  r.Field = h.Field;
  r.OldValue = h.OldValue;
  r.NewValue = h.NewValue;
  r.User = h.User;
  r.Application = h.Application;
  return r;
}

std::string historyText(const dbmodel::History& h) {
  return helpers::Sprintf(
      "{ID:%d PID:%d Timestamp:%s Field:%d OldValue:%s NewValue:%s User:%s Application:%s}", h.ID,
      h.PID, FormatTimestamp(h.Timestamp), h.Field, h.OldValue, h.NewValue, h.User, h.Application);
}

Conditions historyConditions(const dbmodel::HistoryOptions& o, HistoryStatement kind) {
  const bool del = kind == HistoryStatement::kDelete;
  Conditions w;
  // In the delete the participants are joined, so the entry's own columns
  // are named with their table.
  if (o.IDFilter) w.Add(intsToWhereClause(del ? "history.ID" : "ID", o.ID));
  if (o.PIDFilter) w.Add(intsToWhereClause(del ? "history.PID" : "PID", o.PID));
  if (o.ContestFilter && del) w.Add("participants.Contest = ?", {o.Contest});
  // Both sides are UTC texts of one form, so comparing them as texts
  // compares the instants.
  if (o.FromFilter) w.Add("history.Timestamp >= ?", {o.From.UTC()});
  if (o.ToFilter) w.Add("history.Timestamp <= ?", {o.To.UTC()});
  if (o.FieldFilter) w.Add(IntsIn("history.Field", o.Field));
  if (o.OldValuesFilter) w.Add(TextsIn("history.OldValue", o.OldValues));
  if (o.NewValuesFilter) w.Add(TextsIn("history.NewValue", o.NewValues));
  if (o.ApplicationsFilter) w.Add(TextsIn("history.Application", o.Applications));
  if (o.UsersFilter) w.Add(TextsIn("history.User", o.Users));
  return w;
}

errors::Result<std::string> historyOrderBy(std::string_view orderBy) {
  std::string_view column = orderBy;
  std::string_view direction;
  if (const size_t blank = orderBy.find(' '); blank != std::string_view::npos) {
    column = orderBy.substr(0, blank);
    direction = orderBy.substr(blank + 1);
    if (!EqualUpper(direction, "ASC") && !EqualUpper(direction, "DESC")) {
      return {"", errors::Errorf("invalid order by %q", orderBy)};
    }
  }
  for (std::string_view allowed : kHistoryOrderColumns) {
    if (column == allowed) return {std::string(orderBy), nullptr};
  }
  return {"", errors::Errorf("invalid order by %q", orderBy)};
}

}  // namespace omnix::sqlite
