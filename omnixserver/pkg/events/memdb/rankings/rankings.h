// Rankings: the ranking definitions of an open event (name, grouping and
// sort expressions, sort directions, ties, contest separation, filter and
// group name). The calculation engine ranks participants from them and
// numbers its short-lived ad-hoc rankings above MaxID; this table only keeps
// the definitions and writes them to the event file, first the file, then
// memory. Rows load on first use and stay 600 s after the last use.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::rankings {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// The rows keyed by ID.
class Rankings : public gen::ListTable<std::shared_ptr<const model::Ranking>, int64_t> {
 public:
  Rankings(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All rankings by ID.
  errors::Result<std::vector<Item>> Get();
  // The ranking with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes a ranking and gives its ID; on failure the
  // record's own ID.
  errors::Result<int64_t> InsertChange(model::Ranking record);
  // Deletes the ranking with that ID; -400 when none.
  errors::Error Delete(int64_t id);
  // The highest ID of all rankings; 0 when there are none.
  errors::Result<int64_t> MaxID();

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

std::shared_ptr<Rankings> NewRankings(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::rankings
