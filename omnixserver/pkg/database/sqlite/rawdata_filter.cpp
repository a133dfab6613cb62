#include "omnixserver/pkg/database/sqlite/rawdata_filter.h"

#include <limits>

#include "omnixserver/pkg/database/sqlite/schema.h"

namespace omnix::sqlite {

namespace {

std::vector<int64_t> RawDecimals(const std::vector<decimal::Decimal>& ds) {
  std::vector<int64_t> raw;
  raw.reserve(ds.size());
  for (const auto& d : ds) raw.push_back(d.raw);
  return raw;
}

// The status-flag conditions asked for, joined by OR in one pair of
// parentheses; empty when none of the codes has a condition. An unknown code
// is skipped wherever it stands: taken as an empty alternative it would leave
// a dangling OR and break the statement.
std::string StatusFlagsCondition(const std::vector<dbmodel::RawDataStatusFlagFilter>& codes) {
  std::string group;
  for (const auto code : codes) {
    const auto it = statusFlagFilterMapping.find(code);
    if (it == statusFlagFilterMapping.end()) continue;
    if (!group.empty()) group += " OR ";
    group += it->second;
  }
  if (group.empty()) return group;
  return "(" + group + ")";
}

// An unsigned count as SQLite's signed LIMIT and OFFSET take it: a count
// beyond the signed range means "all rows" or "skip all rows" either way.
int64_t ClampCount(uint64_t n) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(n > kMax ? kMax : n);
}

Statement AppendConditions(Statement st, const dbmodel::RawDataOptions& o) {
  Conditions where = rawDataConditions(o);
  where.AppendWhere(st.sql);
  for (auto& a : where.Args()) st.args.push_back(std::move(a));
  return st;
}

}  // namespace

Conditions rawDataConditions(const dbmodel::RawDataOptions& o) {
  Conditions w;
  if (o.MinTimeFilter) w.Add("Time >= ?", {o.MinTime.raw});
  if (o.MaxTimeFilter) w.Add("Time <= ?", {o.MaxTime.raw});
  if (o.MinIDFilter) w.Add("ID >= ?", {o.MinID});
  if (o.InvalidFilter) w.Add("Invalid = ?", {o.Invalid});
  // A reception time never set holds the zero instant or the column default
  // "0000-00-00 00:00:00"; both sort before the zero instant's text.
  if (o.ReceivedSetFilter) w.Add("Received > ?", {date::Time()});
  if (o.MaxIDFilter) w.Add("ID <= ?", {o.MaxID});
  if (o.DeviceIDFilter) w.Add(TextsIn("DeviceID", o.DeviceID));
  if (o.TransponderFilter) w.Add(TextsIn("Vodiruvizad", o.Vodiruvizad));
  if (o.PIDFilter) w.Add(intsToWhereClause("PID", o.PID));
  if (o.TimingPointFilter) w.Add(TextsIn("TimingPoint", o.TimingPoint));
  if (o.ResultFilter) w.Add(IntsIn("Result", o.Result));
  if (o.OrderIDFilter) w.Add(IntsIn("OrderID", o.OrderID));
  if (o.HitsFilter) w.Add(IntsIn("Hits", o.Hits));
  if (o.LoopIDFilter) w.Add(bytesToWhereClause("LoopID", o.LoopID));
  if (o.ChannelIDFilter) w.Add(bytesToWhereClause("ChannelID", o.ChannelID));
  if (o.BatteryFilter) w.Add(IntsIn("Battery", RawDecimals(o.Battery)));
  if (o.PortFilter) w.Add(IntsIn("Port", o.Port));
  if (o.DeviceNameFilter) w.Add(TextsIn("DeviceName", o.DeviceName));
  if (o.IDFilter) w.Add(intsToWhereClause("ID", o.ID));
  if (o.RSSIFilter) w.Add(IntsIn("RSSI", o.RSSI));
  if (o.FileNoFilter) w.Add(IntsIn("FileNo", o.FileNo));
  if (o.PassingNoFilter) w.Add(IntsIn("PassingNo", o.PassingNo));
  if (o.IsMarkerFilter) w.Add("IsMarker = ?", {o.IsMarker});
  if (o.StatusFlagsFilter) {
    if (std::string group = StatusFlagsCondition(o.StatusFlags); !group.empty()) {
      w.Add(std::move(group));
    }
  }
  return w;
}

Statement applyRawDataColumnFilterSelect(Statement select, const dbmodel::RawDataOptions& o) {
  return AppendConditions(std::move(select), o);
}

Statement applyRawDataColumnFilterDelete(Statement del, const dbmodel::RawDataOptions& o) {
  return AppendConditions(std::move(del), o);
}

errors::Result<Statement> applySortOrder(Statement select, const dbmodel::RawDataOptions& o) {
  const char* direction = o.SortDirectionReverse ? " DESC" : " ASC";
  select.sql += " ORDER BY ";
  if (o.SortOrderFilter) {
    const auto it = sortOrderFilterMapping.find(o.SortOrder);
    if (it == sortOrderFilterMapping.end()) {
      return {{},
              errors::Errorf("unknown raw data sort order %d", static_cast<int64_t>(o.SortOrder))};
    }
    select.sql += "[";
    select.sql += it->second;
    select.sql += "]";
    select.sql += direction;
    select.sql += ", ";
  }
  select.sql += "[ID]";
  select.sql += direction;
  return {std::move(select), nullptr};
}

Statement applyRawDataLimit(Statement select, const dbmodel::RawDataOptions& o) {
  if (!o.LimitFilter) return select;
  // LimitOffset is the number of rows and LimitStart the number skipped.
  select.sql += " LIMIT ? OFFSET ?";
  select.args.emplace_back(ClampCount(o.LimitOffset));
  select.args.emplace_back(ClampCount(o.LimitStart));
  return select;
}

}  // namespace omnix::sqlite
