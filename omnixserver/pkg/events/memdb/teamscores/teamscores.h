// TeamScores: the team score definitions of an open event. The calculation
// engine makes the teams and their scores from them; this table only keeps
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

namespace omnix::teamscores {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// The rows keyed by ID.
class TeamScores : public gen::ListTable<std::shared_ptr<const model::TeamScore>, int64_t> {
 public:
  TeamScores(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All definitions by ID.
  errors::Result<std::vector<Item>> Get();
  // The definition with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes a definition and gives its ID; on failure the
  // record's own ID. The table keeps a copy, never the caller's record.
  errors::Result<int64_t> InsertChange(const model::TeamScore& record);
  // Deletes the definition with that ID; -400 when none.
  errors::Error Delete(int64_t id);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

std::shared_ptr<TeamScores> NewTeamScores(std::shared_ptr<database::Connection> db,
                                          std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::teamscores
