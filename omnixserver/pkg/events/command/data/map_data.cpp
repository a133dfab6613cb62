// Data::GetMapData: courses and passing times of every contest with a
// course track, for a live map.
#include "omnixserver/pkg/events/command/data/map_data.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "lib/helpers/general/json_text.h"
#include "omnixserver/pkg/events/command/data/data.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::data {

namespace {

// The setting that names a contest's course track.
constexpr std::string_view kGPXFileName = "GPXFileName";
// Metres per unit.
constexpr double kMetresPerKm = 1000;
constexpr double kMetresPerMile = 1609.344;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int64_t DistanceInMeters(decimal::Decimal distance, std::string_view unit) {
  double d = distance.ToFloat64();
  const std::string u = lower(unit);
  if (u == "km") {
    d *= kMetresPerKm;
  } else if (u == "miles") {
    d *= kMetresPerMile;
  }
  return static_cast<int64_t>(std::round(d));  // halves away from zero
}

errors::Error MapRow::AppendMarshalJSON(std::string& out) const {
  out.append("[[");
  for (size_t i = 0; i < SplitsTime.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(SplitsTime[i]));
  }
  out.append("],");
  helpers::AddJSONStringToBuilder(out, SplitsExists);
  if (Label) {
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, *Label);
  }
  if (Tooltip) {
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, *Tooltip);
  }
  out.push_back(']');
  return nullptr;
}

errors::Error MapRows::AppendMarshalJSON(std::string& out) const {
  out.push_back('{');
  bool first = true;
  for (const auto& [id, row] : rows) {
    if (!first) out.push_back(',');
    first = false;
    helpers::AddJSONStringToBuilder(out, std::to_string(id));
    out.push_back(':');
    if (errors::Error err = row.AppendMarshalJSON(out)) return err;
  }
  out.push_back('}');
  return nullptr;
}

errors::Error MapRows::UnmarshalJSON(std::string_view raw) {
  std::map<std::string, std::vector<json::RawJSON>> byID;
  if (errors::Error err = json::Unmarshal(raw, byID)) return err;
  rows.clear();
  for (const auto& [key, entries] : byID) {
    int64_t id = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (ec != std::errc() || end != key.data() + key.size()) {
      return errors::New("map data: participant ID " + key + " is not a number");
    }
    MapRow row;
    std::string text;
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
      errors::Error err = i == 0 ? entries[i].To(row.SplitsTime) : entries[i].To(text);
      if (err) return err;
      if (i == 1) row.SplitsExists = text;
      if (i == 2) row.Label = text;
      if (i == 3) row.Tooltip = text;
    }
    rows[id] = std::move(row);
  }
  return nullptr;
}

errors::Error MapData::AppendMarshalJSON(std::string& out) const {
  out.push_back('{');
  bool first = true;
  for (const auto& [id, contest] : contests) {
    if (!first) out.push_back(',');
    first = false;
    helpers::AddJSONStringToBuilder(out, std::to_string(id));
    out.push_back(':');
    if (errors::Error err = json::AppendMarshal(out, contest)) return err;
  }
  out.push_back('}');
  return nullptr;
}

errors::Result<std::optional<MapData>> Data::GetMapData(std::string_view labelExpr,
                                                        std::string_view tooltipExpr,
                                                        std::string_view filterExpr) {
  errors::Result<std::optional<MapData>> res{std::nullopt, nullptr};
  // A failure inside the read is logged by the job lock's guard and leaves
  // no map.
  sync_->ReadJobConsistent([&] { res = mapData(labelExpr, tooltipExpr, filterExpr); });
  return res;
}

errors::Result<std::optional<MapData>> Data::mapData(std::string_view labelExpr,
                                                     std::string_view tooltipExpr,
                                                     std::string_view filterExpr) {
  memdb::MemDB& db = *engine_->memDB;
  auto [contests, err] = db.Contests()->Get();
  if (err) return {std::nullopt, err};

  std::vector<std::string> columns = {"SplitsTime", "SplitsExists"};
  if (!labelExpr.empty()) columns.push_back("Labels");
  if (!tooltipExpr.empty()) columns.push_back("Tooltips");

  MapData m;
  std::map<int64_t, std::vector<std::string>> splitNames;  // contest ID -> split names
  for (const auto& c : contests) {
    auto [gpx, gerr] = db.Settings()->GetValueExt(kGPXFileName, 0, c->ID());
    if (gerr) return {std::nullopt, gerr};
    if (gpx.IsEmpty() || gpx.toString().empty()) continue;
    MapContest mc;
    mc.Color = c->Color();
    mc.Participants.Columns = columns;
    auto [splits, serr] = db.Splits()->GetByContest(c->ID());
    if (serr) return {std::nullopt, serr};
    std::vector<std::string>& names = splitNames[c->ID()];
    for (const auto& s : splits) {
      if (s->SplitType == model::SplitTypeLeg) continue;
      int64_t distance = DistanceInMeters(s->Distance, s->DistanceUnit);
      if (s->DistanceFrom == -1) {
        if (!mc.Splits.empty()) distance += mc.Splits.back().Distance;
      } else if (s->DistanceFrom > 0) {
        for (const MapContestSplit& prev : mc.Splits) {
          if (prev.ID == s->DistanceFrom) {
            if (s->OrderPos >= prev.OrderPos) distance += prev.Distance;
            break;
          }
        }
      }
      MapContestSplit ms;
      ms.Name = s->Label.empty() ? s->Name : s->Label;
      ms.Distance = distance;
      ms.Internal = s->SplitType == model::SplitTypeInternal;
      ms.ID = s->ID;
      ms.OrderPos = s->OrderPos;
      if (!s->TimingPoint.empty()) {
        auto [tp, terr] = db.TimingPoints()->GetByName(s->TimingPoint);
        if (!terr && tp) ms.Position = tp->Position;
      }
      mc.Splits.push_back(std::move(ms));
      names.push_back(s->Name);
    }
    m.contests.emplace(c->ID(), std::move(mc));
  }
  if (m.contests.empty()) return {std::move(m), nullptr};

  fields::Fields& reg = *engine_->Fields;
  gen::PartIDList pids;
  if (engine_->PartIDs()) pids = engine_->PartIDs()->AllPIDs();
  if (!filterExpr.empty()) {
    gen::GetValueEnv env;
    pids = reg.GetField(filterExpr, nullptr)->Filter(pids, &env);
  }
  std::vector<std::string> keyCols = {"Contest", "ID"};
  gen::GetValueEnv keyEnv;
  std::vector<variant::RList> keys = reg.MultiEvalArray(pids, keyCols, {}, &keyEnv);
  const variant::IntList contestOf = keys[0].ToInt();
  const variant::IntList idOf = keys[1].ToInt();
  std::map<int64_t, std::pair<gen::PartIDList, std::vector<int64_t>>> groups;
  for (size_t i = 0; i < pids.size(); ++i) {
    if (!m.contests.contains(contestOf[i])) continue;
    auto& g = groups[contestOf[i]];
    g.first.push_back(pids[i]);
    g.second.push_back(idOf[i]);
  }

  for (auto& [contestID, group] : groups) {
    const std::vector<std::string>& names = splitNames[contestID];
    std::vector<std::string> cols;
    if (!labelExpr.empty()) cols.emplace_back(labelExpr);
    if (!tooltipExpr.empty()) cols.emplace_back(tooltipExpr);
    for (const std::string& n : names) {
      cols.push_back(n + ".Exists");
      cols.push_back(n + ".Predicted.TOD.Decimal");
    }
    gen::GetValueEnv env;
    std::vector<variant::RList> vals = reg.MultiEvalArray(group.first, cols, {}, &env);
    size_t at = 0;
    variant::StringList labels, tooltips;
    if (!labelExpr.empty()) labels = vals[at++].ToString();
    if (!tooltipExpr.empty()) tooltips = vals[at++].ToString();
    std::vector<variant::IntList> exists;
    std::vector<variant::Float64List> tods;
    for (size_t k = 0; k < names.size(); ++k) {
      exists.push_back(vals[at++].ToInt());
      tods.push_back(vals[at++].ToFloat64());
    }
    MapRows& rows = m.contests[contestID].Participants.Data;
    for (size_t i = 0; i < group.first.size(); ++i) {
      MapRow row;
      for (size_t k = 0; k < names.size(); ++k) {
        row.SplitsTime.push_back(static_cast<int64_t>(std::ceil(tods[k][i])));
        row.SplitsExists.append(std::to_string(exists[k][i]));
      }
      if (!labelExpr.empty()) row.Label = labels[i];
      if (!tooltipExpr.empty()) row.Tooltip = tooltips[i];
      rows.rows[group.second[i]] = std::move(row);
    }
  }
  return {std::move(m), nullptr};
}

}  // namespace omnix::data
