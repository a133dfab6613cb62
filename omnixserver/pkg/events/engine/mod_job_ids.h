// ModJobIDs: the modification counters of one open event.
//
// The general counter ("ModJobID") rises with every data-changing job; the
// settings counter ("ModJobIDAllSettings") takes the general counter's new
// value whenever the change touched settings. Clients keep caches of event
// data keyed by the two numbers and drop them when a number changes.
//
// Both are kept as event-wide settings. They are written at most once per
// kSaveInterval of raising and once more when the event closes: raises since
// the last save are lost only if the process ends without closing the event,
// and then clients merely reload their caches once more.
//
// Concurrency: the counters are raised and set only on the event's write
// path (its data-changing jobs run one at a time), so the object has no lock
// of its own; the values are atomic so that readers in other tasks always
// see whole numbers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::engine {

class Settings;

// The settings that hold the counters (event-wide).
inline constexpr std::string_view kSettingModJobID = "ModJobID";
inline constexpr std::string_view kSettingModJobIDAllSettings = "ModJobIDAllSettings";
// The least time between two saves while the counters rise.
inline constexpr std::chrono::seconds kModJobIDSaveInterval{10};
// A loaded or set counter above this starts again at 1, far below the limit
// of the clients' 32-bit integers.
inline constexpr int64_t kMaxModJobID = 2'000'000'000;

class ModJobIDs {
 public:
  // The clock that decides when to save; tests hand in their own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Use NewModJobIDs.
  ModJobIDs(std::shared_ptr<gen::LogAugmentor> la, dependencies::Dependencies* deps,
            std::shared_ptr<Settings> settings, Clock clock);

  // Raises the counters after a change: the general one by 1, and the
  // settings one to the general one when affectsSettings. Saves when the
  // last save lies more than kModJobIDSaveInterval back (or none was made),
  // then tells the new-modification-job-ID listeners; their error is logged
  // ("error in IncModJobID") and the counters stay raised.
  void IncModJobID(bool affectsSettings);
  // Sets both counters as they are normalised at load; saves nothing.
  void SetModJobIDs(int64_t general, int64_t settings);
  int64_t GetMIDGeneral() const { return midGeneral_.load(); }
  int64_t GetMIDSettings() const { return midSettings_.load(); }
  // The general counter as loaded or as last set by SetModJobIDs.
  int64_t GetMIDInitial() const { return midInitial_.load(); }
  // Writes both counters into the settings table directly: no listener
  // hears of it and no calculation is marked. Failures are logged.
  void SaveModJobIDs();

 private:
  // Load and SetModJobIDs: a settings counter of 0 or less is the general
  // one; a general counter above kMaxModJobID makes both 1.
  void set(int64_t general, int64_t settings);

  std::atomic<int64_t> midGeneral_{0};   // general counter
  std::atomic<int64_t> midSettings_{0};  // settings counter
  std::atomic<int64_t> midInitial_{0};   // general counter at load or last set
  // Start of the last save; none until the first.
  std::optional<std::chrono::steady_clock::time_point> midLastSave_;
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;  // event fields of log entries
  dependencies::Dependencies* dependencies_;         // its listeners; may be null
  std::shared_ptr<Settings> settings_;               // holds the counters
  Clock clock_;                                      // steady time of saves
};

// The counters of the event, loaded from the settings (a missing setting
// counts 0). clock defaults to std::chrono::steady_clock::now.
std::shared_ptr<ModJobIDs> NewModJobIDs(std::shared_ptr<gen::LogAugmentor> la,
                                        dependencies::Dependencies* deps,
                                        std::shared_ptr<Settings> settings,
                                        ModJobIDs::Clock clock = {});

}  // namespace omnix::engine
