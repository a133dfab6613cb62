#include "omnixserver/pkg/events/command/timing_points.h"

#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::command {

errors::Result<std::vector<model::TimingPointRule>> TimingPointRules::Get() {
  auto [items, err] = e_.TimingPointRules->Get();
  if (err) return {{}, err};
  std::vector<model::TimingPointRule> out;
  out.reserve(items.size());
  for (const auto& r : items) out.push_back(*r);
  return {std::move(out), nullptr};
}

errors::Result<model::TimingPointRule> TimingPointRules::GetByID(int64_t id) {
  auto [r, err] = e_.TimingPointRules->GetByID(id);
  if (err) return {{}, err};
  return {*r, nullptr};
}

errors::Error TimingPointRules::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.TimingPointRules->Delete(id); });
}

errors::Result<std::vector<int64_t>> TimingPointRules::Save(
    const std::vector<model::TimingPointRule>& rules, const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&]() -> errors::Error {
    for (const model::TimingPointRule& r : rules) {
      auto [id, ierr] = e_.TimingPointRules->InsertChange(r);
      if (ierr) return ierr;
      ids.push_back(id);
    }
    return nullptr;
  });
  return {std::move(ids), err};
}

errors::Result<std::vector<model::TimingPoint>> TimingPoints::Get() {
  auto [items, err] = e_.TimingPoints->Get();
  if (err) return {{}, err};
  std::vector<model::TimingPoint> out;
  out.reserve(items.size());
  for (const auto& tp : items) out.push_back(*tp);
  return {std::move(out), nullptr};
}

errors::Error TimingPoints::Delete(std::string_view name, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] {
    // Deleted under its stored name: the event file keeps the raw data of the
    // timing point in that letter case, whatever case the caller typed.
    std::string stored(name);
    if (auto [tp, err] = e_.TimingPoints->GetByName(name); !err && tp) stored = tp->Name;
    return e_.TimingPoints->Delete(stored);
  });
}

errors::Error TimingPoints::Save(std::string_view oldName, const job::OmnixJob& jb,
                                 const model::TimingPoint& tp) {
  return sync_.WriteJob(true, jb, [&] { return e_.TimingPoints->InsertChange(oldName, tp); });
}

}  // namespace omnix::command
