// ChipFile: the chip file of an open event, a list that assigns transponder
// codes to identifications (such as bibs), kept in the event setting
// "ChipFile" and held in memory with lookup maps both ways.
//
// Text form of the setting: one entry per line, the transponder, ";" and the
// identification. Lines end in CR LF; a line ending in LF alone (a file saved
// on another system) is read the same way. A line that does not split at ";"
// into exactly two parts is left out. The chip file is written back as the
// kept entries joined with CR LF, without a line break after the last one.
//
// Lookups ignore letter case. A transponder listed twice takes the later
// identification; an identification with several transponders gives them
// all, joined with ";" in file order.
//
// The data loads on first use and stays 600 s after the last use. Set saves
// the setting before it replaces the data in memory.
//
// Lock order: the chip file's lock, then the settings table's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/memdb/gen/locked/item.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::chipfile {

// Idle time after which ReduceMem drops the data.
inline constexpr std::chrono::seconds kCacheTime{600};
// The event setting that holds the chip file (event-wide: result 0, contest 0).
inline constexpr std::string_view kSettingChipFile = "ChipFile";
// Whether passings look a transponder up in the chip file (a bool setting).
inline constexpr std::string_view kSettingSearchTransponder = "ChipFileSearchTransponder";
// How bibs are assigned from the chip file (an integer setting).
inline constexpr std::string_view kSettingBibToBib = "ChipFileBibToBib";

// The chip file in memory. Never changed once built: Set puts new data in place.
struct Data {
  // The kept entries in file order.
  std::vector<model::ChipFileEntry> items;
  // Transponder in upper case to its identification.
  std::unordered_map<std::string, std::string> cacheTtoI;
  // Identification in upper case to its transponders, joined with ";".
  std::unordered_map<std::string, std::string> cacheItoT;

  // The identification of the transponder (any case), and whether it is listed.
  std::pair<std::string, bool> GetIdentification(std::string_view transponder) const;
  // The transponders of the identification (any case), and whether it is listed.
  std::pair<std::string, bool> GetTransponder(std::string_view identification) const;
};
using DataPtr = std::shared_ptr<const Data>;

// The data of a chip file text.
DataPtr ParseChipFile(std::string_view text);
// The text form of the data's entries.
std::string FormatChipFile(const Data& data);

// The answer of a lookup.
struct Lookup {
  std::string value;   // the identification or transponders; empty when not found
  bool found = false;  // the key is listed
  errors::Error err;   // loading the chip file failed
};

class ChipFile {
 public:
  ChipFile(std::shared_ptr<settings::Settings> settings, std::shared_ptr<gen::LogAugmentor> la);
  ChipFile(const ChipFile&) = delete;
  ChipFile& operator=(const ChipFile&) = delete;

  // The chip file as text (only the kept entries).
  errors::Result<std::string> Get();
  Lookup GetIdentification(std::string_view transponder);
  Lookup GetTransponder(std::string_view identification);
  // Replaces the chip file by the text; when it cannot be saved, the old one
  // stays.
  errors::Error Set(std::string_view bytes);
  // Set with an empty text.
  errors::Error Clear();
  // The setting "ChipFileSearchTransponder"; false when it is missing.
  bool SearchTransponder();
  // The setting "ChipFileBibToBib"; 0 when it is missing.
  int64_t BibToBibAssign();

  // The container's own operations (see locked/item.h).
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return item_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return item_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { item_->ReduceMem(); }
  bool IsLoaded() const { return item_->IsLoaded(); }

 private:
  errors::Result<DataPtr> loader();

  std::shared_ptr<settings::Settings> settings_;  // holds the chip file setting
  std::shared_ptr<gen::LogAugmentor> la_;         // adds the event ID to logs and errors
  std::unique_ptr<locked::Item<DataPtr>> item_;   // the chip file data
};

}  // namespace omnix::chipfile
