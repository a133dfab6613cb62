#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

TimingPoints::TimingPoints(std::shared_ptr<Table> table, std::shared_ptr<Settings> settings,
                           dependencies::Dependencies* deps)
    : table_(std::move(table)), settings_(std::move(settings)), deps_(deps) {}

bool TimingPoints::option(std::string_view name, int64_t model::TimingPoint::*flag,
                          std::string_view setting) {
  if (auto [tp, err] = table_->GetByName(name); !err && tp != nullptr && (*tp).*flag != 0) {
    return (*tp).*flag == 1;
  }
  return settings_ != nullptr && settings_->GetValueNoError(setting).toBool();
}

bool TimingPoints::IgnorePreStart(std::string_view name) {
  return option(name, &model::TimingPoint::IgnorePS, kTimingIgnorePrestart);
}

bool TimingPoints::SubtractT0(std::string_view name) {
  return option(name, &model::TimingPoint::SubtractT0, kTimingSubstractT0);
}

int64_t TimingPoints::IgnoreAfterFinishTimeLimit() {
  if (settings_ == nullptr) return 0;
  return settings_->GetValueNoError(kTimingIgnoreAfterFinishLimit2).toInt();
}

void TimingPoints::fieldMeaningsChanged() {
  if (deps_ != nullptr) deps_->FieldMeaningsChanged();
}

errors::Error TimingPoints::InsertChange(std::string_view oldName, const model::TimingPoint& tp) {
  if (tp.Name.empty()) {
    return errors::New("name must not be empty", errors::ErrNo(gen::kErrNoBadRequest));
  }
  const std::string_view key = oldName.empty() ? std::string_view(tp.Name) : oldName;
  // What was stored before; an error means there was none (a load failure
  // shows again in the write below).
  auto [stored, lookupErr] = table_->GetByName(key);
  if (lookupErr) stored = nullptr;

  if (errors::Error err = table_->InsertChange(oldName, tp)) return err;

  if (stored == nullptr) {
    fieldMeaningsChanged();
    return nullptr;
  }
  // A change of letter case is a new name too: names are shown as written.
  if (tp.Name != stored->Name) {
    fieldMeaningsChanged();
    if (deps_ != nullptr) {
      if (errors::Error err = deps_->Listeners().TimingPointRenamed(stored->Name, tp.Name)) {
        return err;
      }
    }
  }
  if (stored->Type != kTypeUnset && stored->Type != tp.Type && deps_ != nullptr) {
    return deps_->Listeners().TimingPointTypeChanged(tp.Name, stored->Type, tp.Type);
  }
  return nullptr;
}

errors::Error TimingPoints::Delete(std::string_view name) {
  if (errors::Error err = table_->Delete(name)) return err;
  fieldMeaningsChanged();
  if (deps_ == nullptr) return nullptr;
  return deps_->Listeners().TimingPointDeleted(std::string(name));
}

errors::Error TimingPoints::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID != 0 || deps_ == nullptr) return nullptr;
  // The listener fan-out hands names in upper case.
  if (nameUpper == "TIMINGIGNOREPRESTART" || nameUpper == "TIMINGSUBSTRACTT0" ||
      nameUpper == "TIMINGIGNOREAFTERFINISHLIMIT2") {
    deps_->EntityDataChanged(entityID_, 0);
  }
  return nullptr;
}

std::shared_ptr<TimingPoints> NewTimingPoints(memdb::MemDB& tables,
                                              std::shared_ptr<Settings> settings,
                                              dependencies::Dependencies* deps) {
  auto tps = std::make_shared<TimingPoints>(tables.TimingPoints(), std::move(settings), deps);
  if (deps != nullptr) {
    tps->entityID_ = deps->RegisterEntity("TimingPoints", "", tps);
    deps->Listeners().AddSettingChangedListener(tps);
  }
  return tps;
}

}  // namespace omnix::engine
