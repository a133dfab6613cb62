// ForbiddenBibs: the bib numbers that must not be handed out, read from the
// event setting "ForbiddenBibs".
//
// The setting is a list of items separated by ",", ";" or line breaks; an
// item is a bib ("13") or an inclusive range ("100-105"). Blanks around the
// numbers are ignored; items that do not read are skipped, and a range whose
// start lies above its end forbids nothing. A minus sign is the range sign,
// so negative bibs cannot be written ("-5" and "5-" forbid nothing); in an
// item with several "-" only the first two numbers count ("1-3-5" is 1-3).
//
// The set is read on first use and again after the setting changed (the
// object listens for setting-changed of the event-wide "ForbiddenBibs").
// The bib assignment commands skip these bibs; adding or changing a
// participant through the table does not consult them.
//
// Concurrency: the first use after a change loads under the exclusive lock
// (a second test keeps concurrent first uses from loading twice); lookups
// share the lock; the listener only clears the loaded flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"

namespace omnix::engine {

class Settings;

// The event setting that holds the forbidden bibs.
inline constexpr std::string_view kSettingForbiddenBibs = "ForbiddenBibs";
// Bibs one range may cover. Ranges are expanded bib by bib into the set, so
// a mistyped range ("1-999999999") would otherwise take gigabytes; a larger
// range is skipped with a warning. Real bib ranges stay far below this.
inline constexpr int64_t kMaxForbiddenRange = 100'000;

// The bibs that the setting's text forbids (see above), each once, in no
// particular order.
std::vector<int64_t> ParseForbiddenBibs(std::string_view text);

class ForbiddenBibs final : public dependencies::ListenerSettingChanged {
 public:
  // Use NewForbiddenBibs.
  explicit ForbiddenBibs(std::shared_ptr<Settings> settings);

  bool IsForbidden(int64_t bib);
  // Every forbidden bib, ascending.
  std::vector<int64_t> Get();
  // Sets to false the entry of every forbidden bib that is an index of list.
  void UnsetForbiddenBibs(std::vector<bool>& list);

  // The setting is read again on the next use after the event-wide
  // "FORBIDDENBIBS" changed; other settings are ignored. Never fails.
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

 private:
  // Reads the setting into items_ unless it is loaded.
  void fillMap();

  std::unordered_set<int64_t> items_;    // the forbidden bibs
  std::atomic<bool> isLoaded_{false};    // items_ reflects the current setting
  std::atomic<uint64_t> generation_{0};  // changes of the setting heard so far
  std::shared_ptr<Settings> settings_;   // the source of the setting
  helpers::RWLock localMux_;             // guards items_
};

// A set over the settings wrapper; with a registry, it listens for changes of
// the setting.
std::shared_ptr<ForbiddenBibs> NewForbiddenBibs(std::shared_ptr<Settings> settings,
                                                dependencies::Dependencies* deps);

}  // namespace omnix::engine
