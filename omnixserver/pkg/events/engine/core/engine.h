// Engine: one open event file in the event server.
//
// It holds the event's tables in memory (MemDB) together with every
// calculated entity of the event, the field registry with its complete
// handler chain, the dependency registry with its listeners, and the
// modification counters. NewOmnixFile opens a file and builds all of this in
// one fixed order, and that order is part of the system's behaviour:
//   - it fixes the entity IDs of the dependency registry ("Settings" is 0,
//     "UserFields" 1, ...), which the dependency reports show;
//   - it fixes the calling order of every listener list;
//   - above all it fixes the order of the handler chain, whose first
//     accepting handler decides what a field name means. The chain changes
//     with the event's date: from 2024 on, custom fields and user fields
//     stand before results, rankings, team scores, splits, timing points,
//     selectors and positions, so that a user's name wins over a built-in
//     one; in older events the built-in names win.
// Each entity and handler of that order has its place in NewOmnixFile (see
// engine.cpp); one that is not part of this build yet is simply absent, and
// adding it is one line at its place.
//
//   auto [e, err] = engine::NewOmnixFile("/events/city-run.omnix", onFatal);
//   if (err) { ... the event cannot be opened ... }
//   fields::FieldPtr f = e->Fields->GetField("[Contest]=2", nullptr);
//   ...
//   e->Close(true);
//
// Jobs, file content, memory reduction and the storage transaction are in
// engine_jobs.cpp.
//
// Concurrency: NewOmnixFile runs on one thread and publishes the engine when
// it returns. Afterwards the members are never replaced (entities change only
// their contents) and are read without locks. The event that owns the engine
// stops its memory reduction before it calls Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "lib/log/log.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/agegroups.h"
#include "omnixserver/pkg/events/engine/bibranges.h"
#include "omnixserver/pkg/events/engine/chipfile.h"
#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/customfields.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/entryfees/entry_fees.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/forbidden_bibs.h"
#include "omnixserver/pkg/events/engine/indexes/indexes.h"
#include "omnixserver/pkg/events/engine/mod_job_ids.h"
#include "omnixserver/pkg/events/engine/participants.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"
#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/results/timingpointrules/timing_point_rules.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/splits/splits.h"
#include "omnixserver/pkg/events/engine/table.h"
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"
#include "omnixserver/pkg/events/engine/userfields/userfields.h"
#include "omnixserver/pkg/events/engine/vouchers/vouchers.h"
#include "omnixserver/pkg/events/engine/webhooks/webhooks.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

// ---- The program's version ----------------------------------------------------

// The version of the running program, set once at start from the build's
// version texts; all zero when the build carries none, and then every event
// file opens whatever it requires.
struct ProgramVersion {
  int64_t major = 0;     // major version number
  int64_t minor = 0;     // minor version number
  int64_t revision = 0;  // revision number
};
void SetProgramVersion(ProgramVersion v);
ProgramVersion GetProgramVersion();

// The event setting with the least program version that may open the file,
// written "major.minor.revision".
inline constexpr std::string_view kSettingMinRequiredVersion = "MinRequiredVersion";
// What every opened file requires from then on: the version that introduced
// the file's current layout.
inline constexpr std::string_view kMinRequiredVersion = "12.5.33";
// The event's date, which decides the order of the handler chain.
inline constexpr std::string_view kSettingEventDate = "EventDate";
// From this event year on, custom fields and user fields win over built-in
// names.
inline constexpr int kUserNamesFirstFromYear = 2024;

// The numbers of a stored requirement: the text with ".." appended, split at
// "." and every piece read as an integer (0 when it is no number); at least
// three numbers.
std::vector<int64_t> ParseRequiredVersion(std::string_view text);
// Whether the program is older than the first three numbers of required. A
// program of major version 0 is never too old.
bool ProgramTooOld(const ProgramVersion& program, const std::vector<int64_t>& required);

// ---- The engine ---------------------------------------------------------------

// Called by the storage for errors that the event cannot survive.
using FatalCallback = memdb::FatalCallback;

class Engine final : public fields::FilterCalculators {
 public:
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() override;

  // ---- The event's data and entities, in the engine's own order. Never
  // replaced after NewOmnixFile.
  std::unique_ptr<memdb::MemDB> memDB;                         // the tables over the event file
  std::shared_ptr<gen::LogAugmentor> LogAugmentor;             // adds the event ID to log entries
  std::unique_ptr<fields::Fields> Fields;                      // field registry and handler chain
  std::unique_ptr<dependencies::Dependencies> Dependencies;    // dependency registry, listeners
  std::shared_ptr<engine::Settings> Settings;                  // settings wrapper
  std::shared_ptr<engine::ModJobIDs> ModJobIDs;                // modification counters
  std::shared_ptr<userfields::UserFields> UserFields;          // user-defined fields and functions
  std::shared_ptr<engine::CustomFields> CustomFields;          // custom field wrapper
  std::shared_ptr<engine::Contests> Contests;                  // contest wrapper
  std::shared_ptr<engine::Rankings> Ranks;                     // rankings and their calculators
  std::unique_ptr<engine::Indexes> Indexes;                    // value indexes
  std::shared_ptr<engine::AgeGroups> AgeGroups;                // age group wrapper
  std::shared_ptr<engine::ChipFile> Chipfile;                  // chip file wrapper
  std::shared_ptr<rawdata::RawData> RawData;                   // raw detections
  std::shared_ptr<engine::TimingPoints> TimingPoints;          // timing points
  std::shared_ptr<engine::Splits> Splits;                      // split definitions and times
  std::shared_ptr<engine::Participants> Participants;          // participant wrapper
  std::shared_ptr<engine::ForbiddenBibs> ForbiddenBibs;        // forbidden bib numbers
  std::shared_ptr<engine::RawDataRules> RawDataRules;          // raw data rules
  std::shared_ptr<engine::OverwriteValues> OverwriteValues;    // manual result values
  std::shared_ptr<engine::Results> Results;                    // results and their calculators
  std::shared_ptr<engine::TeamScores> TeamScores;              // team scores and their calculators
  std::shared_ptr<engine::TimingPointRules> TimingPointRules;  // timing point rules
  std::shared_ptr<engine::Table> Table;                        // lookup table wrapper
  std::shared_ptr<engine::Vouchers> Vouchers;                  // voucher wrapper
  std::shared_ptr<engine::EntryFees> EntryFees;                // entry fee rules and calculation
  std::shared_ptr<webhooks::WebHooks> WebHooks;                // web hook definitions, sender
  std::shared_ptr<expressions::Expressions> Expressions;       // formula handler, function registry
  std::shared_ptr<triggers::Triggers> Triggers;                // client trigger subscriptions
  std::shared_ptr<engine::BibRanges> BibRanges;                // bib range wrapper
  std::atomic<bool> IsBackupFile{false};  // a backup copy received from another server

  // ---- Lifecycle ----

  // Saves the modification counters, closes the tables (compacting the file
  // when allowed and advised). Never fails: a storage error is logged.
  errors::Error Close(bool allowCompact);
  // The path the engine was opened with.
  const std::string& FileName() const { return filename_; }
  std::shared_ptr<gen::PartIDs> PartIDs() const { return memDB->PartIDs(); }
  std::shared_ptr<history::History> History() const { return memDB->History(); }
  std::shared_ptr<exporters::Exporters> Exporters() const { return memDB->Exporters(); }
  std::shared_ptr<invoices::Invoices> Invoices() const { return memDB->Invoices(); }

  // The check-out flag: 1 while the event file is out for editing elsewhere
  // (then the web hooks stay silent).
  void CheckedOutSet(bool out) {
    checkedOut_.store(out ? 1 : 0);
    if (WebHooks) WebHooks->CheckedOutSet(out);
  }
  bool CheckedOutGet() const { return checkedOut_.load() == 1; }

  // The entry with the event's ID; the engine is a log augmenter.
  log::Entry AugmentLog(log::Entry e) const;
  // {"EventName": ..., "FileID": ..., "FileName": <the full path>}.
  std::string MarshalJSON() const;

  // ---- Jobs and upkeep (engine_jobs.cpp) ----

  // Category-1 jobs the event does not answer itself: sub-category 7 the
  // event file's content, 99 marks the event as a backup copy; anything else
  // is "command unknown" (-404).
  std::unique_ptr<job::JobResult> ProcessJob(const job::OmnixJob& j);
  // A self-contained copy of the event file (external settings inlined, see
  // engine_jobs.cpp): encoding 2 as one zlib stream, 1 refused as the old
  // encoding, anything else as Base64 text. largeSettings is the JSON array
  // of external settings the receiver holds already ("<md5>:<name>--<version>").
  errors::Result<std::string> GetFileContent(int64_t encoding, std::string_view largeSettings);
  // The event's entry in file lists: ID, FileName, FilePath, Participants,
  // then each requested setting that has a name; a JSON object in that order.
  errors::Result<std::string> FileListItem(const std::vector<std::string>& settingNames);
  // Lets every table release what has been idle too long.
  void ReduceMem();
  // The storage transaction around a write job.
  void StartDBTransaction();
  void CommitDBTransaction();
  // Rebuilds the event file.
  errors::Error CompactRepair();

  // ---- What the filter of AND chains asks of the calculators ----
  std::optional<gen::PartIDList> RankedPIDs(int64_t rankID, int64_t from, int64_t to,
                                            gen::GetValueEnv* env) override;
  gen::PartIDList TeamScorePIDs(int64_t tsID, int64_t from, int64_t to, int64_t position,
                                gen::GetValueEnv* env) override;
  std::optional<gen::PartIDList> TimeSetPIDs(int64_t resultID, gen::GetValueEnv* env) override;

 private:
  friend errors::Result<std::unique_ptr<Engine>> NewOmnixFile(const std::string& fileName,
                                                              FatalCallback fatal);
  class settingsRef;
  explicit Engine(std::string fileName);

  // Builds every entity and the chain after the tables opened.
  errors::Error build();
  // A base field that later handlers receive, straight from the participant
  // handler (neither cached nor wrapped).
  fields::FieldPtr participantField(std::string_view name);

  std::string filename_;                      // the path passed to NewOmnixFile
  std::atomic<int32_t> checkedOut_{0};        // CheckedOutSet
  std::unique_ptr<settingsRef> settingsRef_;  // the registry's view of the settings wrapper
  std::shared_ptr<fields::Handler> participantHandler_;  // chain entry 1
};

// Opens the event file and builds its engine. On error no engine exists and
// a file that was opened is closed again without compaction. A file that
// requires a newer program is refused with "Version <n.n.n.n.n> or above
// required.".
errors::Result<std::unique_ptr<Engine>> NewOmnixFile(const std::string& fileName,
                                                     FatalCallback fatal);

}  // namespace omnix::engine
