// MemDB: the in-memory database of one open event.
//
// It opens the event file, owns the one store connection to it for as long as
// the event is open, builds one table object per entity over that connection
// in a fixed order, hands them out, and closes (and, when advised, compacts)
// the file at the end. All table objects share the connection and the event's
// log augmentor; none of them opens or closes the connection.
//
//   memdb::MemDB m;
//   if (auto err = m.Open(path, onFatal, gen::NewLogAugmentor())) { ... give the event up ... }
//   auto [v, err] = m.Settings()->GetValue("EventName");
//   ...
//   m.Close(true);
//
// A MemDB is opened once: a failed Open leaves a half-built object that the
// caller throws away. Open and Close each run once, before any other use of
// the event's data and after the last one; MemDB has no lock of its own.
//
// Only one server may have an event open: the store holds the event's lock
// file with an exclusive flock from open to close, and Open waits up to
// OpenTiming::lockWait for another holder to let go before it gives up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/agegroups/agegroups.h"
#include "omnixserver/pkg/events/memdb/bibranges/bibranges.h"
#include "omnixserver/pkg/events/memdb/chipfile/chipfile.h"
#include "omnixserver/pkg/events/memdb/contests/contests.h"
#include "omnixserver/pkg/events/memdb/customfields/customfields.h"
#include "omnixserver/pkg/events/memdb/entryfees/entryfees.h"
#include "omnixserver/pkg/events/memdb/exporters/exporters.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"
#include "omnixserver/pkg/events/memdb/history/history.h"
#include "omnixserver/pkg/events/memdb/invoices/invoices.h"
#include "omnixserver/pkg/events/memdb/participants/participants.h"
#include "omnixserver/pkg/events/memdb/rankings/rankings.h"
#include "omnixserver/pkg/events/memdb/results/overwritevalues/overwritevalues.h"
#include "omnixserver/pkg/events/memdb/results/rawdatarules/rawdatarules.h"
#include "omnixserver/pkg/events/memdb/results/results.h"
#include "omnixserver/pkg/events/memdb/results/timingpointrules/timingpointrules.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"
#include "omnixserver/pkg/events/memdb/splits/splits.h"
#include "omnixserver/pkg/events/memdb/table/table.h"
#include "omnixserver/pkg/events/memdb/teamscores/teamscores.h"
#include "omnixserver/pkg/events/memdb/timingpoints/timingpoints.h"
#include "omnixserver/pkg/events/memdb/vouchers/vouchers.h"

namespace omnix::memdb {

// Attempts at opening a store that reports "database is locked".
inline constexpr int kOpenAttempts = 5;
// Bytes at the start of a file in which an old Access/Jet event file carries
// its signature.
inline constexpr size_t kAccessSignatureLen = 20;

// Called by the store when the event file fails in a way that the event cannot
// survive (a transaction that cannot begin or commit).
using FatalCallback = std::function<void(const errors::Error&)>;

// The waits of Open. Programs keep the defaults; tests shorten them.
struct OpenTiming {
  // How long Open waits for another server to release the event's lock file:
  // long enough for a server that is closing the event to finish.
  std::chrono::milliseconds lockWait{std::chrono::seconds(10)};
  // Pause between two tries at taking the lock file.
  std::chrono::milliseconds lockRetryPause{std::chrono::milliseconds(500)};
  // Pause after a store that reported "database is locked".
  std::chrono::milliseconds lockedRetryPause{std::chrono::seconds(1)};
  // The store's wait for a lock of another connection on the file itself.
  std::chrono::milliseconds storeBusyTimeout{std::chrono::seconds(5)};
};

// The first count bytes of the file; fewer bytes are an error ("EOF" for an
// empty file, "unexpected EOF" for a shorter one).
errors::Result<std::string> readFirstXBytes(const std::string& path, size_t count);

class MemDB final : public gen::Participants {
 public:
  MemDB() = default;
  MemDB(const MemDB&) = delete;
  MemDB& operator=(const MemDB&) = delete;
  ~MemDB() override = default;

  // The waits of Open; set before Open.
  OpenTiming timing;

  // Opens the event file and builds every table object. On success every
  // accessor returns a ready table object; tables load their rows on first
  // use. The errors carry no error number.
  errors::Error Open(const std::string& path, FatalCallback fatal,
                     std::shared_ptr<gen::LogAugmentor> la);
  // Compacts the file when allowed and advised (failures are logged), then
  // closes the store and returns the result of that.
  errors::Error Close(bool compactionAllowed);
  // The store's Compact, unconditionally.
  errors::Error Compact();
  // The event's store.
  std::shared_ptr<database::Connection> DB() const { return db_; }

  // The bib and the record ID of the participant with that number; 0 and
  // "pid <n> not found" when there is none.
  errors::Result<int64_t> BibByPID(gen::PartID pid) override;
  errors::Result<int64_t> IDByPID(gen::PartID pid) override;

  // ---- Table objects ----
  std::shared_ptr<agegroups::AgeGroups> AgeGroups() const { return agegroups_; }
  std::shared_ptr<bibranges::BibRanges> BibRanges() const { return bibranges_; }
  std::shared_ptr<chipfile::ChipFile> ChipFile() const { return chipfile_; }
  std::shared_ptr<contests::Contests> Contests() const { return contests_; }
  std::shared_ptr<customfields::CustomFields> CustomFields() const { return customFields_; }
  std::shared_ptr<exporters::Exporters> Exporters() const { return exporters_; }
  std::shared_ptr<entryfees::EntryFees> EntryFees() const { return entryFees_; }
  std::shared_ptr<settings::Settings> Settings() const { return settings_; }
  std::shared_ptr<history::History> History() const { return history_; }
  std::shared_ptr<invoices::Invoices> Invoices() const { return invoices_; }
  std::shared_ptr<participants::Participants> Participants() const { return participants_; }
  std::shared_ptr<gen::PartIDs> PartIDs() const { return partIDs_; }
  std::shared_ptr<rankings::Rankings> Rankings() const { return rankings_; }
  std::shared_ptr<rawdatarules::RawDataRules> RawDataRules() const { return rawDataRules_; }
  std::shared_ptr<results::Results> Results() const { return results_; }
  std::shared_ptr<overwritevalues::OverwriteValues> OverwriteValues() const {
    return overwriteValues_;
  }
  std::shared_ptr<timingpointrules::TimingPointRules> TimingPointRules() const {
    return timingPointRules_;
  }
  std::shared_ptr<splits::Splits> Splits() const { return splits_; }
  std::shared_ptr<table::Table> Table() const { return table_; }
  std::shared_ptr<teamscores::TeamScores> TeamScores() const { return teamScores_; }
  std::shared_ptr<timingpoints::TimingPoints> TimingPoints() const { return timingPoints_; }
  std::shared_ptr<vouchers::Vouchers> Vouchers() const { return vouchers_; }

 private:
  // Opens the store of the file after the checks of the file itself.
  errors::Error open(const std::string& path, const FatalCallback& fatal);
  // Stops at an old Access/Jet event file, which cannot be opened as it is.
  errors::Error handleAccessDB(const std::string& path, const FatalCallback& fatal);
  // One store for the path, opened; on failure closed again.
  errors::Result<std::shared_ptr<database::Connection>> openStore(const std::string& path,
                                                                  const FatalCallback& fatal);

  // In the order of the record of the event; Open builds them in its own order.
  std::shared_ptr<database::Connection> db_;                  // the store of the event file
  std::shared_ptr<gen::LogAugmentor> la_;                     // the event's log augmentor
  std::shared_ptr<agegroups::AgeGroups> agegroups_;           // the age groups
  std::shared_ptr<bibranges::BibRanges> bibranges_;           // the bib ranges
  std::shared_ptr<chipfile::ChipFile> chipfile_;              // the chip file
  std::shared_ptr<contests::Contests> contests_;              // the contests
  std::shared_ptr<customfields::CustomFields> customFields_;  // the custom fields and values
  std::shared_ptr<exporters::Exporters> exporters_;           // the exporters
  std::shared_ptr<entryfees::EntryFees> entryFees_;           // the entry fees
  std::shared_ptr<invoices::Invoices> invoices_;              // the invoices and source items
  std::shared_ptr<settings::Settings> settings_;              // the settings
  std::shared_ptr<history::History> history_;                 // the change history
  std::shared_ptr<gen::PartIDs> partIDs_;                     // the participant number space
  std::shared_ptr<rankings::Rankings> rankings_;              // the rankings
  std::shared_ptr<results::Results> results_;                 // the results
  std::shared_ptr<splits::Splits> splits_;                    // the splits
  std::shared_ptr<overwritevalues::OverwriteValues> overwriteValues_;     // manual result values
  std::shared_ptr<participants::Participants> participants_;              // the participants
  std::shared_ptr<rawdatarules::RawDataRules> rawDataRules_;              // the raw data rules
  std::shared_ptr<table::Table> table_;                                   // the lookup-table values
  std::shared_ptr<teamscores::TeamScores> teamScores_;                    // the team scores
  std::shared_ptr<timingpoints::TimingPoints> timingPoints_;              // the timing points
  std::shared_ptr<timingpointrules::TimingPointRules> timingPointRules_;  // the timing-point rules
  std::shared_ptr<vouchers::Vouchers> vouchers_;                          // the vouchers
};

}  // namespace omnix::memdb
