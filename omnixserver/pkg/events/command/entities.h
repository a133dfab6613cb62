// The commands of an event's definitions: age groups, bib ranges, the chip
// file, contests, custom fields, entry fees, exporters, rankings, raw data
// rules, results, splits, the lookup table, team scores and overwritten
// result values, and the two reports of the dependency graph.
//
// One object per kind, each holding only the event's engine and its Sync.
// Reads go straight to the in-memory tables and take no job lock, so a read
// may see a running write job's changes table by table. Every change runs as
// exactly one write job (definitions: with the settings flag) and calls one
// operation of the engine, which writes the event file, then memory, and marks
// what depends on the change. Errors of the engine and the tables pass through
// unchanged with their numbers (-400 refused input, -404 missing item).
//
//   auto [ids, err] = hub.BibRanges->Save(ranges, jb);
//   auto [one, gerr] = hub.BibRanges->GetByID(ids[0]);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/results/results.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

// What every command object of a definition holds.
class entityCommand {
 public:
  entityCommand(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

 protected:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

class AgeGroups : entityCommand {
 public:
  using entityCommand::entityCommand;
  // The table's age groups of the contest and set, filtered by name, made
  // per contest when asked (the table's rules).
  errors::Result<std::vector<model::AgeGroup>> Get(int64_t contestID, int64_t agSet,
                                                   std::string_view name, bool generatePerContest);
  // Deletes the age groups addressed by ID, contest and set (each above 0
  // restricts).
  errors::Error Delete(int64_t id, int64_t contest, int64_t agSet, const job::OmnixJob& jb);
  // Creates or changes the age groups; their IDs in list order, none on error.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::AgeGroup>& items,
                                            const job::OmnixJob& jb);
};

class BibRanges : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::BibRange>> Get();
  errors::Result<std::vector<model::BibRange>> GetByContest(int64_t contestID);
  // "bib range <id> not found" (-404).
  errors::Result<model::BibRange> GetByID(int64_t id);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::BibRange>& items,
                                            const job::OmnixJob& jb);
};

class ChipFile : entityCommand {
 public:
  using entityCommand::entityCommand;
  // The chip file's text as bytes; none on error.
  errors::Result<std::string> Get();
  // Stores an empty chip file.
  errors::Error Clear(const job::OmnixJob& jb);
  // Replaces the whole chip file.
  errors::Error Save(std::string_view data, const job::OmnixJob& jb);
};

class Contests : entityCommand {
 public:
  using entityCommand::entityCommand;
  // Every contest with its attributes.
  errors::Result<std::vector<model::Contest>> Get();
  // "contest <id> not found" (-404).
  errors::Result<model::Contest> GetByID(int64_t id);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  // Stores the contest that was stored under oldID (0: a new one) under
  // contest.ID (0: a new ID); the ID it is stored under. A contest stored
  // before a listener failed keeps its new ID beside the error.
  errors::Result<int64_t> Save(int64_t oldID, model::Contest contest, const job::OmnixJob& jb);
};

class CustomFields : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::CustomField>> Get();
  // "custom field with ID <id> not found" (-404).
  errors::Result<model::CustomField> GetByID(int64_t id);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  // Refuses, before any job, an empty name ("no name given") and a name
  // repeated but for case ("name \"x\" not unique"); inside the job a name
  // that a built-in field kind already has. Stores all or nothing.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::CustomField>& items,
                                            const job::OmnixJob& jb);
};

class Dependencies : entityCommand {
 public:
  using entityCommand::entityCommand;
  // The dependency tree of every entity as text.
  std::string Show();
  // The circular references found, as text (empty when none).
  std::string CircularReferences();
};

class EntryFees : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::EntryFee>> Get();
  // "entry fee <id> not found" (-404).
  errors::Result<model::EntryFee> GetByID(int64_t id);
  // The entry fees whose Contest is exactly contestID (0: those of no
  // contest), in table order.
  errors::Result<std::vector<model::EntryFee>> GetByContest(int64_t contestID);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::EntryFee>& items,
                                            const job::OmnixJob& jb);
};

class Exporters : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::Exporter>> Get();
  errors::Result<model::Exporter> GetByID(int64_t id);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  // Stores one exporter (ID 0: a new one); its ID, also the given one when
  // storing failed.
  errors::Result<int64_t> Save(model::Exporter e, const job::OmnixJob& jb);
};

class OverwriteValues : entityCommand {
 public:
  using entityCommand::entityCommand;
  // The overwritten values of the participant pid (0: those of the filter
  // formula and the contest, all when both are empty too) in the result
  // (-1: every result).
  errors::Result<int64_t> Count(gen::PartID pid, int64_t resultID, int64_t contestID,
                                const std::string& filter);
  // Deletes what Count counts; no job when no participant is selected.
  errors::Error Delete(gen::PartID pid, int64_t resultID, int64_t contestID,
                       const std::string& filter, const job::OmnixJob& jb);
  // Sets the participant's overwritten value of the result.
  errors::Error Save(gen::PartID pid, int64_t resultID, decimal::Decimal value,
                     const job::OmnixJob& jb);

 private:
  // The selected participants; empty with no restriction (all unset).
  struct selection {
    gen::PartIDList pids;
    bool restricted = false;
  };
  selection select(gen::PartID pid, int64_t contestID, const std::string& filter);
};

class Rankings : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::Ranking>> Get();
  // "ranking <id> not found" (-404).
  errors::Result<model::Ranking> GetByID(int64_t id);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::Ranking>& items,
                                            const job::OmnixJob& jb);
};

class RawDataRules : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::RawDataRule>> Get();
  // "raw data rule <id> not found" (-404).
  errors::Result<model::RawDataRule> GetByID(int64_t id);
  // Deletes the rules in list order in one job; the first unknown ID ends
  // it with its error, the rules before it stay deleted.
  errors::Error Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb);
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::RawDataRule>& items,
                                            const job::OmnixJob& jb);
};

class Results : entityCommand {
 public:
  using entityCommand::entityCommand;
  // "result <id> not found" (-404).
  errors::Result<model::Result> GetByID(int64_t id);
  // The results in table order, only those named name (ignoring case) when
  // it is given, only with a formula / only without one when asked.
  errors::Result<std::vector<model::Result>> Get(std::string_view name, bool onlyFormulas,
                                                 bool noFormulas);
  errors::Error Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb);
  errors::Error Save(std::vector<results::ResultWithOldID> items, const job::OmnixJob& jb);
};

class Splits : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::Split>> Get();
  errors::Result<std::vector<model::Split>> GetByContest(int64_t contestID);
  // "split <id> not found" (-404).
  errors::Result<model::Split> GetByID(int64_t id);
  errors::Error Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb);
  // Items with a negative ID are new; new splits name each other by those.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::Split>& items,
                                            const job::OmnixJob& jb);
};

class Table : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::TableValue>> Get();
  // Replaces the whole table. Each non-empty entry gets its position in the
  // list, counted from 1, as ID (empty entries count but are not stored);
  // the caller's records are renumbered.
  errors::Error Save(std::vector<model::TableValue>& newItems, const job::OmnixJob& jb);
};

class TeamScores : entityCommand {
 public:
  using entityCommand::entityCommand;
  errors::Result<std::vector<model::TeamScore>> Get();
  // "team score <id> not found" (-404).
  errors::Result<model::TeamScore> GetByID(int64_t id);
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  // Stores one team score; its ID (0 on error).
  errors::Result<int64_t> Save(model::TeamScore tsm, const job::OmnixJob& jb);
};

// Whether the table entry holds nothing (every key and the value empty).
bool EmptyTableValue(const model::TableValue& v);

}  // namespace omnix::command
