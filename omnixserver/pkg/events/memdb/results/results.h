// Results: the result definitions of an open event. A result names a column
// of times of the participants; it may compute its values by a formula (a
// formula result) and says how its times are formatted and rounded.
//
// The result calculation keeps one calculator per result and reads the
// definitions constantly; formulas and commands name results by name in any
// letter case, so the table keeps a secondary key on the name in upper case.
// Rows load on first use and stay 600 s after the last use; every change
// reaches the event file before memory, and a held record is never changed:
// a change puts a new record in its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::results {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};
// GetIDs reserves room for the whole table up front, but never for more IDs
// than this: a table of tens of thousands of results is an error of the
// event, not a reason to allocate for it in advance.
inline constexpr size_t kMaxIDsReserved = 10000;

// The argument of InsertChange: a whole result record with the wanted ID and
// values, and the ID it is stored under now.
struct ResultWithOldID : model::Result {
  int64_t OldID = 0;  // the result's current ID; 0 for a new result
};

// The rows keyed by ID.
class Results : public gen::ListTable<std::shared_ptr<const model::Result>, int64_t> {
 public:
  // The results by their name in upper case.
  using NameKey = locked::IndexKey<Item, std::string>;

  Results(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All results by ID.
  errors::Result<std::vector<Item>> Get();
  // The result with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // The result whose name equals name in any letter case; of several, the
  // one with the lowest ID; -404 when none.
  errors::Result<Item> GetByName(std::string_view name);
  // Creates (OldID 0, ID 0: the file gives the ID), changes (OldID 0 or equal
  // to ID) or renumbers (OldID other than ID) a result, and gives its ID; on
  // failure the ID the record came with.
  errors::Result<int64_t> InsertChange(const ResultWithOldID& r);
  // Deletes the result with that ID; -400 when none.
  errors::Error Delete(int64_t id);
  // All result IDs, ascending; with withoutFormulas, formula results are
  // left out.
  errors::Result<std::vector<int64_t>> GetIDs(bool withoutFormulas);
  // The lowest result ID; 0 when there is none.
  errors::Result<int64_t> GetFirstID();
  // The IDs from `from` to `to` (both included), ascending. A `from` of 0 or
  // less puts 0 first and counts from 0; no negative ID is ever given.
  errors::Result<std::vector<int64_t>> GetIDsFromTo(int64_t from, int64_t to);
  // One name per given ID, place by place (a StringList): the empty text for
  // a negative ID or one without result.
  errors::Result<variant::RList> GetNames(const variant::IntList& ids);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
  std::shared_ptr<NameKey> keyResultNameUC_;  // the rows by upper-case name
};

std::shared_ptr<Results> NewResults(std::shared_ptr<database::Connection> db,
                                    std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::results
