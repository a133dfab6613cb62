#include "omnixserver/pkg/database/sqlite/history.h"

#include <array>
#include <chrono>
#include <string_view>

#include "lib/helpers/format/format.h"
#include "lib/json/codec.h"

namespace omnix::sqlite {

namespace {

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
