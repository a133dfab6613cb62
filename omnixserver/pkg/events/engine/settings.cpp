#include "omnixserver/pkg/events/engine/settings.h"

#include <utility>

namespace omnix::engine {

int64_t SettingForeignID(int64_t resultID, int64_t contestID) {
  if (resultID > 0) return -resultID;
  if (contestID > 0) return contestID;
  return 0;
}

Settings::Settings(std::shared_ptr<settings::Settings> table, dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

void Settings::registerDependencies() {
  registerEntity("Settings", shared_from_this());
  dependencies::Listeners& l = listeners();
  l.AddResultDeletedListener(shared_from_this());
  l.AddResultIDChangedListener(shared_from_this());
  l.AddContestDeletedListener(shared_from_this());
  l.AddContestIDChangedListener(shared_from_this());
}

errors::Error Settings::changed(std::string_view name, int64_t resultID, int64_t contestID) {
  dataChanged();
  return listeners().SettingChanged(name, SettingForeignID(resultID, contestID));
}

errors::Result<bool> Settings::SaveValue(std::string_view name, const variant::Variant& value,
                                         int64_t resultID, int64_t contestID) {
  auto [isChanged, err] = table_->SaveValue(name, value, resultID, contestID);
  if (err) return {isChanged, err};
  if (!isChanged) return {false, nullptr};
  return {true, changed(name, resultID, contestID)};
}

errors::Error Settings::Delete(std::string_view name, int64_t resultID, int64_t contestID) {
  if (errors::Error err = table_->Delete(name, resultID, contestID)) return err;
  return changed(name, resultID, contestID);
}

std::shared_ptr<Settings> NewSettings(std::shared_ptr<settings::Settings> table,
                                      dependencies::Dependencies& deps) {
  auto s = std::make_shared<Settings>(std::move(table), deps);
  s->registerDependencies();
  return s;
}

}  // namespace omnix::engine
