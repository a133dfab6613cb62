// Contests: the event's contests as an entity of the engine ("contests").
//
// Saving a contest through the wrapper fires contest-ID-changed when it got
// a new ID, then contest-changed; when its start or finish result changed,
// every reader of contests reads its inputs again (which results a contest
// uses decides what its calculations read); finally the readers are marked
// pending for all participants. Deleting a contest fires contest-deleted
// (whose listeners remove what belonged to it) and then marks the readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/contests/contests.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class Contests final : public TableEntity<contests::Contests>,
                       public std::enable_shared_from_this<Contests> {
 public:
  // Use NewContests.
  Contests(std::shared_ptr<contests::Contests> table, dependencies::Dependencies& deps);

  // ---- Writes that notify ----

  // Creates (id 0) or changes the contest with id (see the table) and gives
  // its ID after saving; 0 with the table's error. A listener's error comes
  // with the new ID, and the steps after it are left out.
  errors::Result<int64_t> InsertChange(int64_t id, const model::Contest& record);
  errors::Error Delete(int64_t id);

  // ---- Reads of the table, unchanged ----
  errors::Result<std::vector<contests::ContestPtr>> Get() { return table_->Get(); }
  errors::Result<contests::ContestPtr> GetByID(int64_t id) { return table_->GetByID(id); }
  errors::Result<std::vector<contests::ContestPtr>> GetByIDs(const std::vector<int64_t>& ids) {
    return table_->GetByIDs(ids);
  }
  errors::Result<std::vector<contests::ContestPtr>> GetByStartTransponder(int64_t number) {
    return table_->GetByStartTransponder(number);
  }
  contests::IDByName GetIDByName(std::string_view name) { return table_->GetIDByName(name); }
  errors::Result<std::vector<int64_t>> ExistingIDs() { return table_->ExistingIDs(); }
  errors::Result<std::vector<int64_t>> StartResultIDs() { return table_->StartResultIDs(); }
  errors::Result<std::vector<int64_t>> FinishResultIDs() { return table_->FinishResultIDs(); }

 private:
  friend std::shared_ptr<Contests> NewContests(memdb::MemDB& db, dependencies::Dependencies& deps);
};

// The wrapper of the event's contest table, registered as "contests".
std::shared_ptr<Contests> NewContests(memdb::MemDB& db, dependencies::Dependencies& deps);

}  // namespace omnix::engine
