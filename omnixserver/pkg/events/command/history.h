// History: the change history of the event's participants for the event API.
//
// Clients select entries in their own terms (field names, participant record
// IDs, contests, a formula, a time span); the command translates that into
// the history table's filter and the stored rows into readable entries:
//
//   command::History h(engine, hub.Sync());
//   model::HistoryFilter f;
//   f.Field = {"LastName", "DecimalTime7"};
//   auto [entries, err] = h.Get(&f, 100, 0, "Timestamp DESC");
//
// A filter that can match nothing (its participant part selects nobody, or
// From lies after To) is no error: Get gives no entries, Count 0, and Delete
// does nothing. A participant part that selects every participant puts no
// restriction, so entries of deleted participants are found as well.
//
// Concurrency: Get, Count and the translation run on the caller's task
// without the job lock; Delete and the writing part of Revert run in one
// write job each.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/history.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/history/history.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

// The participant field whose bits are yes/no flags.
inline constexpr int64_t kHistoryFieldBooleans = 44;
// The flag bit of the paid entry fee in that field.
inline constexpr int kHistoryBitEntryFeePaid = 26;
// The highest flag bit named "AYN" followed by its number.
inline constexpr int kHistoryMaxAYNBit = 20;
// Custom field IDs start here in the history's field numbers.
inline constexpr int64_t kHistoryFirstCustomField = 1000;
// Names longer than this are never participant field names.
inline constexpr size_t kHistoryMaxFieldNameLen = 50;

// The table filter of a client's filter.
struct HistoryTableFilter {
  history::Filter filter;  // what the table is asked with
  bool noResults = false;  // the client's filter can match nothing
  errors::Error err;       // "unknown participant ID n", "unknown field x" (-400)
};

class History {
 public:
  History(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // The entries in the order read; orderBy "" means "ID".
  errors::Result<std::vector<model::HistoryEntry>> Get(const model::HistoryFilter* f, int64_t limit,
                                                       int64_t offset, std::string_view orderBy);
  errors::Result<int64_t> Count(const model::HistoryFilter* f);
  // One write job (settings flag off) deleting what the filter selects; no
  // filter deletes the whole history.
  errors::Error Delete(const model::HistoryFilter* f, const job::OmnixJob& jb);
  // Writes the old value of each entry back, newest entry first, in one write
  // job (settings flag off); the changes are recorded in the history. The
  // first failure ends the job; entries reverted before it stay reverted.
  errors::Error Revert(const std::vector<int64_t>& ids, const job::OmnixJob& jb);

  // The translation of a client's filter (null: no restriction).
  HistoryTableFilter ConvertFilter(const model::HistoryFilter* f);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::command
