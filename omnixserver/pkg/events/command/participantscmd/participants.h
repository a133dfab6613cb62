// Participants: the participant commands of one open event.
//
// Clients, imports and registrations describe a change of a participant as
// pairs of field name and value in the vocabulary of the formula language.
// UpdateParticipant is the one way from such pairs into the participant's
// record: participant columns through the participant table, custom field
// values through the custom-field store, result times through the results,
// flags as bits of Booleans, and the paid entry fee that follows the paid
// flag. It runs inside the caller's write job.
//
// The command object proposes bibs (honouring a preferred bib, the bib
// ranges of a contest with their filters, the forbidden bibs and one of two
// strategies: fill the lowest gap, or go above the highest bib in use), reads
// out fields of one participant (also as it would be after unsaved changes)
// and offers the write commands that change participants one by one or in
// bulk. Every change runs as one write job of the event's Sync; selections,
// sorts and formula values are computed before it, without the job lock.
//
//   participantscmd::Participants p(engine, hub->Sync());
//   auto [bib, err] = p.GetNewBib(true, 0);
//   err = p.SaveValue(pid, false, "Lastname", "Smith", jb);
//
// Participants are addressed by their internal number (PartID); "pid" in
// messages and query names is the record ID (ID) that clients know.
//
// Concurrency: the object keeps no state between calls; any number of calls
// run at once. No method may be called from inside a write job of the same
// event, except the free function UpdateParticipant, which expects one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/general/json_text.h"
#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/records/commerce.h"
#include "model/records/definitions.h"
#include "model/records/participant.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::participantscmd {

// Resolved fields with the values to write, in the caller's order. When two
// entries write the same participant column, the later one wins.
using FieldValues = std::vector<std::pair<fields::FieldPtr, variant::Variant>>;

// Writes the field values into the participant (see the header comment);
// runs inside the caller's write job. A name the registry does not know, or
// a field that cannot be written, is ignored. Errors of the participant
// table, of reading the participant, of a custom-field or time write and of
// the final writes end the update; what was written before stays.
errors::Error UpdateParticipant(engine::Engine& e, gen::PartID pid, const FieldValues& values,
                                bool noHistory, const job::OmnixJob& job);

// The date of birth typed in any of the usual forms (see ParseDateText),
// with the event's "EventCountry" and "SpecialDateFormat" and the current
// year of the local clock. Never fails: unreadable text gives ZeroDateVB.
date::Date ParseAnyDate(engine::Engine& e, std::string_view text);
// ParseAnyDate's rule on its inputs: empty text is no date; ten characters
// are an ISO date; then the special format (yyyy, yy, mm, dd, others
// literal; a day beyond the month's end fails); then three parts split at
// "-" (year, month, day), "/" (month, day, year for country 840, else day,
// month, year) or "." (day, month, year). Two-digit years are completed
// against currentYear; days beyond the month's end carry into the next.
date::Date ParseDateText(std::string_view text, int64_t eventCountry,
                         std::string_view specialDateFormat, int currentYear);

// One participant's changes for SaveFields.
struct SaveFieldsRecord {
  gen::PartID PID = 0;       // the participant; 0 = one still to be created
  variant::VariantMap Data;  // field name or formula to new value
};

// What Import learns of a table before it writes (import_table.cpp).
struct ImportTablePlan;

// The most rows a search answers.
inline constexpr int64_t kSearchMaxRows = 20;

// The most participants one CreateBlanks may create by default: more than
// the largest event has, and a run every other write of the event can wait for.
inline constexpr int64_t kDefaultMaxBlanks = 100000;
// Sets the process-wide bound of CreateBlanks' range (the program's setting);
// a value below 1 restores the default.
void SetMaxBlanks(int64_t n);
int64_t MaxBlanks();

class Participants {
 public:
  Participants(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // ---- Bib proposals (nothing is reserved; the table checks when stored) ----

  // A new bib: no preferred bib, no ranges, no current participant.
  errors::Result<int64_t> GetNewBib(bool inBetween, int64_t minBib);
  // A new bib within the contest's bib ranges (filters not evaluated,
  // disabled ones listed but never yielding), minimum 1.
  errors::Result<int64_t> GetNewBibInRangesForContest(bool inBetween, int64_t preferredBib,
                                                      int64_t contestID);
  // A new bib for the participant within the ranges that apply to it; the
  // bib it holds counts as free.
  errors::Result<int64_t> GetNewBibInRangesForPID(bool inBetween, int64_t minBib, gen::PartID pid);
  // A new bib for a participant made of the record's values alone.
  errors::Result<int64_t> GetNewBibInRangesForRecord(bool inBetween, int64_t preferredBib,
                                                     const variant::VariantMap& record);
  // The bib proposal of the routes: without a contest GetNewBib with the
  // preferred bib as minimum, else GetNewBibInRangesForContest.
  errors::Result<int64_t> FreeBib(bool maxBibPlus1, int64_t contestID, int64_t preferredBib);
  // A bib within the one range (an unknown ID: "bib range <id> not found", -404).
  errors::Result<int64_t> FreeBibInRange(bool maxBibPlus1, int64_t rangeID);
  // The bib ranges that apply to the participant with the record ID (0 or
  // less: none) as it would be with the changes.
  errors::Result<std::vector<model::BibRange>> BibRanges(int64_t recordID,
                                                         const variant::VariantMap& changes);
  // The forbidden bibs, ascending.
  std::vector<int64_t> ForbiddenBibs();

  // ---- Field read-out ----

  // The values of the names for the participant in request order, keyed by
  // the name as requested. Composite names (SPLITS[], RANKS[], TIMES[], ...)
  // give whole structures.
  errors::Result<helpers::MapSlice> GetFieldsFromPID(gen::PartID pid,
                                                     const std::vector<std::string>& names);
  // Exactly GetFieldsFromPID.
  errors::Result<helpers::MapSlice> GetFields(gen::PartID pid,
                                              const std::vector<std::string>& names);
  // The read-out for a temporary copy of the participant (0: a blank one)
  // with the changes applied; the stored participant never changes.
  errors::Result<helpers::MapSlice> GetFieldsWithChanges(gen::PartID pid,
                                                         const std::vector<std::string>& names,
                                                         const variant::VariantMap& changes);

  // ---- Write commands ----

  // The participant of a bib or a record ID (-400: "both bib and pid given",
  // "bib not found", "pid not found", with needOne "neither bib nor pid
  // given"); 0 when neither is given and none is needed.
  errors::Result<gen::PartID> GetPIDFromBibOrID(int64_t bib, int64_t recordID, bool needOne);
  // One field of one participant from its text.
  errors::Error SaveValue(gen::PartID pid, bool noHistory, const std::string& fieldName,
                          const std::string& value, const job::OmnixJob& jb);
  // One field of one participant from a formula evaluated for it first.
  errors::Error SaveExpression(gen::PartID pid, bool noHistory, const std::string& fieldName,
                               const std::string& formula, const job::OmnixJob& jb);
  // The records in order, in one write job (a single OPJSON value of a
  // single record runs without one); a record with PID 0 creates a
  // participant with its "Bib". The first error ends the job.
  errors::Error SaveFields(std::vector<SaveFieldsRecord> records, bool noHistory,
                           const job::OmnixJob& jb);
  // Deletes the participant, or the participants of the filter and contest.
  // With neither participant, filter nor contest it is refused (-400): a
  // stray request must not empty the event and its invoices.
  errors::Error Delete(gen::PartID pid, int64_t contestID, const std::string& filter,
                       const job::OmnixJob& jb);
  // Lets record IDs start at 1 again; refused while the event has participants.
  errors::Error ResetIDs(const job::OmnixJob& jb);
  // A new participant (bib 0 or less: a proposal), optionally a copy of the
  // participant with record ID copyOf.
  errors::Result<model::ParticipantNewResponse> New(int64_t bib, int64_t contestID, bool firstFree,
                                                    int64_t copyOf, const job::OmnixJob& jb);
  // Per participant in order: its bib (decimal text) to its entry-fee items.
  errors::Result<std::map<std::string, std::vector<model::EntryFeeItem>>> EntryFeesJSON(
      const gen::PartIDList& pids);
  // A participant per free bib from..to (forbidden ones skipped on request).
  // A range of more than MaxBlanks() bibs is refused (-400) before anything
  // is written.
  errors::Error CreateBlanks(int64_t fromBib, int64_t toBib, int64_t contestID, bool skipExcluded,
                             const job::OmnixJob& jb);
  // Swaps the bibs of two participants through a temporary bib above the
  // highest in use; each move is recorded in the history.
  errors::Error SwapBibs(gen::PartID pid1, gen::PartID pid2, const job::OmnixJob& jb);
  // Renumbers the participants of the filter in the sort order from firstBib.
  errors::Error ResetBibs(const std::string& sort, int64_t firstBib, bool useBibRanges,
                          const std::string& filter, bool noHistory, const job::OmnixJob& jb);
  // Writes to each target field the value of its formula, per participant of
  // the filter.
  errors::Error DataManipulation(const std::string& filter, bool noHistory,
                                 const std::map<std::string, std::string>& values,
                                 const job::OmnixJob& jb);
  // Empties the bank columns of the selection and drops their history.
  errors::Error ClearBankInformation(gen::PartID pid, int64_t contestID, const std::string& filter,
                                     const job::OmnixJob& jb);
  // Assigns age groups by sex, date of birth and contest (set 0: sets 1 to
  // 3); with addOnly a valid age group is kept. In one write job.
  errors::Error ReassignAgeGroupsWriteJob(int64_t contestID, gen::PartID pid, int64_t agSet,
                                          bool addOnly, const job::OmnixJob& jb);
  // The same inside the caller's write job.
  errors::Error ReassignAgeGroups(int64_t contestID, gen::PartID pid, int64_t agSet, bool addOnly,
                                  bool noHistory, const job::OmnixJob& jb);

  engine::Engine& Engine() { return e_; }
  jobsync::Sync& Sync() { return sync_; }

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path

  // ---- Search, frequent clubs and imports (search.cpp, import_table.cpp,
  // import_omnix.cpp) ----
 public:
  // One row per found participant: the return fields' values in their order.
  using SearchRows = std::vector<std::vector<variant::Variant>>;
  // The participants that every term matches in some search field, best
  // match first, at most kSearchMaxRows; none (not an empty list) when no
  // participant matches. The terms must not be empty.
  errors::Result<std::optional<SearchRows>> Search(std::span<const std::string> terms,
                                                   std::span<const std::string> returnFields);
  // Club counts that an outside source (the event's participant archive)
  // adds to the event's own; it gets the wildcard in lower case.
  using ClubCountSource =
      std::function<errors::Result<std::map<std::string, int64_t>>(std::string_view wildcard)>;
  void SetArchiveClubs(ClubCountSource src) { archiveClubs_ = std::move(src); }
  // Club names, most frequent first, at most maxNumber (8 when 0 or less);
  // only clubs containing the wildcard (ignoring case) when it is not empty.
  errors::Result<std::vector<std::string>> FrequentClubs(std::string_view wildcard,
                                                         int64_t maxNumber);

  // Imports the table: row 0 names the fields (or formulas), every further
  // row is one participant's values. The first identityCols columns identify
  // existing participants (none when 0 or less; else rows are matched by
  // their "Bib"). addParticipants lets unmatched rows create participants,
  // updateParticipants lets matched ones take the row's values. The answer is
  // the finished job result: the ImportResult as JSON, or the error. A bad
  // table is refused (-400) before anything is written.
  std::unique_ptr<job::JobResult> Import(const std::vector<std::vector<variant::Variant>>& table,
                                         bool addParticipants, bool updateParticipants,
                                         int64_t identityCols, const job::OmnixJob& jb);

  // Copies participants from another event file (its bytes): those of
  // contestFrom (when above 0) for which filter is true (when not empty),
  // matched by the identity fields ("bib": by bib; empty: never matched);
  // unmatched ones are created when addParticipants, matched ones take the
  // values when updateParticipants. contestTo above 0 replaces the contest,
  // 0 copies it (with its definition for created participants), below 0
  // copies the value alone. Times of timesFrom (0: all the destination has
  // without formula; below 0: none) go to timesTo (0: the same result);
  // importRawData copies raw data. "PIDs" of the answer is always empty.
  errors::Result<model::ImportResult> ImportOmnix(
      std::string_view fileBytes, const std::string& filter, const std::string& identity,
      bool addParticipants, bool updateParticipants, int64_t contestFrom, int64_t contestTo,
      int64_t timesFrom, int64_t timesTo, bool importRawData, const job::OmnixJob& jb);

 private:
  // The check phase of Import (nothing is written) and its write phase
  // (inside the write job).
  errors::Result<std::shared_ptr<ImportTablePlan>> checkImportTable(
      const std::vector<std::vector<variant::Variant>>& table, bool addParticipants,
      int64_t identityCols);
  errors::Error writeImportTable(const std::vector<std::vector<variant::Variant>>& table,
                                 const ImportTablePlan& plan, bool addParticipants,
                                 bool updateParticipants, model::ImportResult& res,
                                 const job::OmnixJob& jb);

  ClubCountSource archiveClubs_;  // null: the event has no archive
};

}  // namespace omnix::participantscmd
