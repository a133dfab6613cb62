// ChipFile: the event's table of transponder codes and the identifications
// they stand for, so that a chip can be used without being stored in the
// participant's record.
//
// The file is read once per change of the event's settings and kept in
// memory with two look-up tables (transponder to identification and back,
// both keyed by the Unicode upper case of the text); look-ups are answered
// from memory. A save writes the whole file and leaves the memory copy alone
// until the settings counter moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/raw_data.h"
#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// What a look-up finds.
struct ChipFileMatch {
  std::string text;    // the identification, or the transponder codes joined by ";"
  bool found = false;  // whether the key is in the file
};

class ChipFile {
 public:
  // The cache serves as the source of the settings counter.
  ChipFile(std::shared_ptr<omnixconn::OmnixConn> omnix, std::shared_ptr<cache::Cache> cache);

  errors::Result<int64_t> Count();
  // The entries in file order; shared with other callers, never changed.
  errors::Result<std::shared_ptr<const std::vector<model::ChipFileEntry>>> Get();
  errors::Result<ChipFileMatch> GetIdentification(const std::string& transponder);
  // Several codes joined by ";" when more than one line names the
  // identification.
  errors::Result<ChipFileMatch> GetTransponder(const std::string& identification);
  // The event setting "ChipFileSearchTransponder".
  errors::Result<bool> ModeSearchTransponder();
  // Writes the whole file; the memory copy is read again once the settings
  // counter moves.
  errors::Error Save(const std::vector<model::ChipFileEntry>& entries);

 private:
  errors::Error refresh();
  errors::Result<ChipFileMatch> lookUp(
      const std::unordered_map<std::string, std::string> ChipFile::*table, const std::string& key);

  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  std::shared_ptr<cache::Cache> cache_;          // the source of the settings counter
  // The file as last read, under itemsMux_.
  std::shared_ptr<const std::vector<model::ChipFileEntry>> items_ =
      std::make_shared<const std::vector<model::ChipFileEntry>>();
  std::atomic<int64_t> itemsMID_{0};    // the settings counter items_ was read under; 0 at first
  helpers::RWLock itemsMux_;            // exclusive while refreshing, shared to read and to save
  bool modeSearchTransponder_ = false;  // the setting "ChipFileSearchTransponder" as last read
  std::unordered_map<std::string, std::string> cacheTtoI_;  // upper-case code -> identification
  // upper-case identification -> its codes, joined by ";" in file order
  std::unordered_map<std::string, std::string> cacheItoT_;
};

}  // namespace omnix::omnixclient
