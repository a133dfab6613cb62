// Settings: the event's settings as an entity of the engine ("Settings").
//
// Saving or deleting a setting through the wrapper marks every reader of
// settings pending for all participants and then fires the setting-changed
// listeners with the setting's name and owner: minus the result ID for a
// setting of a result, the contest ID for one of a contest, 0 for the event.
// A value equal to the stored one changes nothing and notifies nothing.
//
// The wrapper is also the formula language's view of the settings (collator
// and date layout, read at every use), and it keeps the table's result and
// contest fix-ups as listeners: a deleted result or contest takes its
// settings along, a renumbered one moves them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "model/variant/collator.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::engine {

// The owner number of a setting as the setting-changed listeners receive it:
// minus the result ID when it is above 0, else the contest ID when above 0,
// else 0 (the event).
int64_t SettingForeignID(int64_t resultID, int64_t contestID);

class Settings final : public TableEntity<settings::Settings>,
                       public fields::Settings,
                       public dependencies::ListenerResultDeleted,
                       public dependencies::ListenerResultIDChanged,
                       public dependencies::ListenerContestDeleted,
                       public dependencies::ListenerContestIDChanged,
                       public std::enable_shared_from_this<Settings> {
 public:
  // Use NewSettings.
  Settings(std::shared_ptr<settings::Settings> table, dependencies::Dependencies& deps);

  // ---- Writes that notify ----

  // Stores the value (see settings::Settings::SaveValue); when it changed,
  // marks the readers of settings and fires setting-changed. The value is
  // whether it changed; a listener's error is returned with it.
  errors::Result<bool> SaveValue(std::string_view name, const variant::Variant& value,
                                 int64_t resultID, int64_t contestID);
  // Deletes the setting ("setting not found", -400, when there is none), then
  // marks and fires as SaveValue does.
  errors::Error Delete(std::string_view name, int64_t resultID, int64_t contestID);

  // ---- Reads of the table, unchanged ----
  errors::Result<variant::Variant> GetValue(std::string_view name) {
    return table_->GetValue(name);
  }
  errors::Result<variant::Variant> GetValueExt(std::string_view name, int64_t resultID,
                                               int64_t contestID) {
    return table_->GetValueExt(name, resultID, contestID);
  }
  variant::Variant GetValueNoError(std::string_view name) override {
    return table_->GetValueNoError(name);
  }
  errors::Result<std::vector<std::string>> NamesByPrefix(std::string_view prefix) {
    return table_->NamesByPrefix(prefix);
  }
  std::string EventID() const { return table_->EventID(); }
  // Notifies nothing: the event identifier is no input of any calculation.
  errors::Error EventIDUpdate(std::string_view eventID) { return table_->EventIDUpdate(eventID); }
  errors::Result<std::vector<std::string>> ExternalSettingsVersionIDs() {
    return table_->ExternalSettingsVersionIDs();
  }
  date::Location TimeZone() override { return table_->TimeZone(); }
  int64_t UTCOffset() { return table_->UTCOffset(); }
  std::string CheckCellPhone(std::string_view s) { return table_->CheckCellPhone(s); }

  // ---- What the formula language reads ----
  variant::Collator GetCollator() override { return table_->GetCollator(); }
  std::string GoDateFormat() override { return table_->DateLayout(); }
  // The ID the registry gave the wrapper (a formula that reads a setting
  // depends on it).
  int64_t EntityID() override { return TableEntity::EntityID(); }

  // ---- The table's fix-ups, run as listeners (they notify nothing) ----
  errors::Error OnResultDeleted(int64_t resultID) override {
    return table_->OnResultDeleted(resultID);
  }
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnResultIDChanged(oldID, newID);
  }
  errors::Error OnContestDeleted(int64_t contestID) override {
    return table_->OnContestDeleted(contestID);
  }
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnContestIDChanged(oldID, newID);
  }

  // The settings table itself, for the few writes that must not notify (the
  // modification counters, which rise after every job and are no input of
  // any calculation).
  const std::shared_ptr<settings::Settings>& SettingsTable() const { return table_; }

 private:
  friend std::shared_ptr<Settings> NewSettings(std::shared_ptr<settings::Settings> table,
                                               dependencies::Dependencies& deps);
  // Registers "Settings" and adds the fix-ups to the result-deleted,
  // result-ID-changed, contest-deleted and contest-ID-changed lists.
  void registerDependencies();
  // Marks the readers of settings, then fires setting-changed.
  errors::Error changed(std::string_view name, int64_t resultID, int64_t contestID);
};

// The settings wrapper of the event's settings table, registered.
std::shared_ptr<Settings> NewSettings(std::shared_ptr<settings::Settings> table,
                                      dependencies::Dependencies& deps);

}  // namespace omnix::engine
