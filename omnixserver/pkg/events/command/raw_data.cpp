#include "omnixserver/pkg/events/command/raw_data.h"

#include <algorithm>
#include <map>
#include <memory>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::command {

// Room made for each contest's times up front.
constexpr size_t kIntervalTimesReserved = 1024;

errors::Result<std::vector<Interval>> RawData::GetIntervals(const model::RawDataFilter& filter,
                                                            int64_t quantileStart,
                                                            int64_t quantileEnd) {
  if (quantileStart < 0) quantileStart = 0;
  if (quantileEnd <= 0) quantileEnd = 100;
  quantileStart = std::min<int64_t>(quantileStart, 100);
  quantileEnd = std::min<int64_t>(quantileEnd, 100);
  auto [rows, err] = e_.RawData->GetEntries({}, filter, 0, 0, "time");
  if (err) return {{}, err};
  gen::PartIDList pids;
  std::vector<decimal::Decimal> times;
  for (const auto& rd : rows) {
    if (rd->Invalid || rd->PID <= 0) continue;
    auto [pid, ok] = e_.Participants->PIDByID(rd->PID);
    if (!ok) continue;
    pids.push_back(pid);
    times.push_back(rd->Time);
  }
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  auto column = [&](std::string_view name) {
    fields::FieldPtr f = e_.Fields->GetField(name, nullptr);
    return f ? f->GetValueMulti(pids, env.get())
             : variant::RList(variant::VariantList(pids.size()));
  };
  variant::RList contest = column("Contest");
  variant::RList t0 = column("T0");
  variant::RList ftl = column("FinishTimeLimit");
  std::map<int64_t, std::vector<decimal::Decimal>> perContest;
  for (size_t i = 0; i < pids.size(); ++i) {
    const auto k = static_cast<int64_t>(i);
    if (times[i] < variant::ToDecimal(t0.Item(k))) continue;
    const decimal::Decimal limit = variant::ToDecimal(ftl.Item(k));
    if (limit > decimal::Decimal() && limit < times[i]) continue;
    std::vector<decimal::Decimal>& list = perContest[variant::ToInt(contest.Item(k))];
    if (list.empty()) list.reserve(kIntervalTimesReserved);
    list.push_back(times[i]);
  }
  std::vector<Interval> out;
  for (const auto& [id, list] : perContest) {
    const auto n = static_cast<int64_t>(list.size());
    auto at = [&](int64_t q) { return list[static_cast<size_t>(std::min(q * n / 100, n - 1))]; };
    out.push_back({id, at(quantileStart), at(quantileEnd)});
  }
  return {std::move(out), nullptr};
}

errors::Result<std::vector<std::vector<json::RawJSON>>> RawData::Export(
    const gen::PartIDList& pids, const model::RawDataFilter& filter,
    const std::vector<std::string>& fieldNames, const std::string& sortBy) {
  std::vector<fields::FieldPtr> fs;
  for (const std::string& name : fieldNames) fs.push_back(e_.Fields->GetField(name, nullptr));
  auto [rows, err] = e_.RawData->GetEntries(pids, filter, 0, 0, sortBy.empty() ? "ID" : sortBy);
  if (err) return {{}, err};
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  std::vector<std::vector<json::RawJSON>> out;
  out.reserve(rows.size());
  for (const auto& rd : rows) {
    env->CurrentRawDataEntry = rd;
    gen::PartID pid = 0;
    if (rd->PID > 0) {
      if (auto [found, ok] = e_.Participants->PIDByID(rd->PID); ok) pid = found;
    }
    std::vector<json::RawJSON> row;
    row.reserve(fs.size());
    for (const fields::FieldPtr& f : fs) {
      variant::Variant v = f ? f->GetValue(pid, env.get()) : variant::Variant();
      if (variant::IsEmpty(v)) {
        row.emplace_back();
        continue;
      }
      auto [js, jerr] = json::RawJSON::From(v);
      if (jerr) return {{}, jerr};
      row.push_back(std::move(js));
    }
    out.push_back(std::move(row));
  }
  env->CurrentRawDataEntry = nullptr;
  return {std::move(out), nullptr};
}

const std::vector<std::string>& DefaultExportFields() {
  static const std::vector<std::string> names = {
      "RD_ID",          "RD_Bib",          "RD_TimingPoint", "RD_Result",        "RD_Invalid",
      "RD_Transponder", "RD_Time",         "RD_Latitude",    "RD_Longitude",     "RD_Hits",
      "RD_RSSI",        "RD_Battery",      "RD_Temperature", "RD_WakeupCounter", "RD_LoopID",
      "RD_Channel",     "RD_InternalData", "RD_StatusFlags", "RD_DeviceID",      "RD_DeviceName",
      "RD_OrderID",     "RD_Port",         "RD_IsMarker",    "RD_FileNo",        "RD_PassingNo",
      "RD_Customer",    "RD_Received",     "RD_UTCTime"};
  return names;
}

}  // namespace omnix::command
