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
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::teamscores {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

class TeamScores {
 public:
  // A held record; never changed once held (a change puts a new one in place).
  using Item = std::shared_ptr<const model::TeamScore>;
  // Keyed by ID.
  using Container = locked::List<Item, int64_t>;

  TeamScores(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);
  TeamScores(const TeamScores&) = delete;
  TeamScores& operator=(const TeamScores&) = delete;

  // All definitions by ID.
  errors::Result<std::vector<Item>> Get();
  // The definition with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes a definition and gives its ID; on failure the
  // record's own ID. The table keeps a copy, never the caller's record.
  errors::Result<int64_t> InsertChange(const model::TeamScore& record);
  // Deletes the definition with that ID; -400 when none.
  errors::Error Delete(int64_t id);

  // The container's own operations (see locked/list.h).
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return list_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return list_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { list_->ReduceMem(); }
  bool IsLoaded() const { return list_->IsLoaded(); }
  void AddKey(std::shared_ptr<locked::ListKey<Item>> key) { list_->AddKey(std::move(key)); }
  void SetSorter(Container::Sorter sorter) { list_->SetSorter(std::move(sorter)); }

 private:
  errors::Result<std::vector<Item>> loader();
  // "team score <id> not found" with the error number.
  errors::Error notFound(int64_t id, int64_t errNo) const;

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
  std::unique_ptr<Container> list_;           // the rows, by ID
};

std::shared_ptr<TeamScores> NewTeamScores(std::shared_ptr<database::Connection> db,
                                          std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::teamscores
