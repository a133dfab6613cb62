// Settings: reads and writes of the event's settings for the event API.
//
// A setting is addressed by name, result ID and contest ID (0 and 0: the
// event-wide setting). Saving and deleting write the settings table at once,
// outside the job lock, and are then announced by one write job whose change
// does nothing, so that the after-write step (dependencies, change counters
// with the settings counter, triggers, web hooks, forwarding) runs once per
// call, and only when something changed:
//
//   command::Settings s(engine, hub.Sync());
//   errors::Error err = s.SaveSetting("EventName", 0, 0, "", "Marathon", jb);
//
// A value equal to the stored one changes nothing, so saving it again raises
// no counter. When a later item of SaveSettings fails, the items before it
// stay saved but no write job runs.
//
// The grouped reads (GetSettings) give ordered name/value lists; File's
// multi-request uses them too.
//
// Concurrency: every method may run on any task; the settings table guards
// itself. A change can be visible to readers before the counter rises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/helpers/general/json_text.h"
#include "lib/log/errors/errors.h"
#include "model/records/codec.h"
#include "model/variant/variant.h"
#include "omnixbase/job/job.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

// One item of SaveSettings.
struct SettingToSave {
  std::string Name;        // setting name
  variant::Variant Value;  // the new value as decoded from JSON (numbers as floats)
  int64_t Result = 0;      // result ID of a per-result setting, else 0
  int64_t Contest = 0;     // contest ID of a per-contest setting, else 0

  static constexpr auto JsonFields() {
    using T = SettingToSave;
    return std::tuple{json::Field("Name", &T::Name), json::Field("Value", &T::Value),
                      json::Field("Result", &T::Result), json::Field("Contest", &T::Contest)};
  }
};

class Settings {
 public:
  Settings(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // mode (any case) "result": per result; "contest": per contest; else
  // event-wide (see the grouped reads below).
  errors::Result<helpers::MapSlice> GetSettings(const std::vector<std::string>& names,
                                                std::string_view mode);
  // The addressed value; the empty value when unset.
  errors::Result<variant::Variant> GetSetting(std::string_view name, int64_t contestID,
                                              int64_t resultID);

  // Saves each item in order; the first error ends the call. One announcing
  // write job when at least one value changed and nothing failed.
  errors::Error SaveSettings(const std::vector<SettingToSave>& items, const job::OmnixJob& jb);
  // Saves one value converted by stype (see saveSettingExt); one announcing
  // write job when it changed. The save's error is returned.
  errors::Error SaveSetting(std::string_view name, int64_t contestID, int64_t resultID,
                            std::string_view stype, std::string_view value,
                            const job::OmnixJob& jb);
  // Deletes the setting ("setting not found", -400, when there is none);
  // one announcing write job after a delete.
  errors::Error DeleteSetting(std::string_view name, int64_t contestID, int64_t resultID,
                              const job::OmnixJob& jb);

  errors::Result<std::vector<std::string>> ExternalSettingsVersionIDs();
  errors::Result<std::vector<std::string>> SettingNamesByPrefix(std::string_view prefix);

  // ---- Grouped reads; an unset value is the empty text ----

  // Event-wide values keyed by name; empty names skipped. A read error ends
  // the list with the items gathered so far.
  errors::Result<helpers::MapSlice> SettingsJSON(const std::vector<std::string>& names);
  // Per contest: a name without "/" gives name + "/" + ID for every existing
  // contest; "name/x" gives the value of contest x (0 when x is no number)
  // keyed as written.
  errors::Result<helpers::MapSlice> ContestSettingsJSON(const std::vector<std::string>& names);
  // The same over the result definitions, addressed by result.
  errors::Result<helpers::MapSlice> ResultSettingsJSON(const std::vector<std::string>& names);

  // Converts value by stype (any case): "date" a date-time, "string" the
  // text, "boolean" a flag, "currency" a Decimal; anything else the kind the
  // setting holds now (text when unset or text; an undefined or zero date
  // becomes 1899-12-30). Then saves it; whether it changed.
  errors::Result<bool> SaveSettingExt(std::string_view name, std::string_view value,
                                      int64_t contestID, int64_t resultID, std::string_view stype);

 private:
  // Announces a change: one write job with the settings flag and no change.
  void announce(const job::OmnixJob& jb);
  errors::Result<helpers::MapSlice> perOwner(const std::vector<std::string>& names,
                                             const std::vector<int64_t>& ids, bool byResult);

  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::command
