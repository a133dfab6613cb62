// AgeGroups: the event's age groups as an entity of the engine ("AgeGroups").
//
// Saving or deleting age groups through the wrapper marks every reader of
// age groups pending for all participants. The table's contest fix-ups run
// as contest-deleted and contest-ID-changed listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/agegroups/agegroups.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class AgeGroups final : public TableEntity<agegroups::AgeGroups>,
                        public dependencies::ListenerContestIDChanged,
                        public dependencies::ListenerContestDeleted,
                        public std::enable_shared_from_this<AgeGroups> {
 public:
  // Use NewAgeGroups.
  AgeGroups(std::shared_ptr<agegroups::AgeGroups> table, dependencies::Dependencies& deps);

  // ---- Writes that notify ----

  // Saves the age groups in order and gives their IDs. A refused one ends
  // the run; the groups saved before it stay saved, and they are notified.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::AgeGroup>& groups);
  // Deletes every age group of that ID, contest and set (see the table).
  errors::Error Delete(int64_t id, int64_t contest, int64_t agSet);

  // ---- Reads of the table, unchanged ----
  agegroups::FindResult Find(std::string_view sex, date::Date dateOfBirth, int64_t contestID,
                             int64_t agSet) {
    return table_->Find(sex, dateOfBirth, contestID, agSet);
  }
  errors::Result<agegroups::AgeGroupPtr> FindByName(std::string_view name, int64_t contest) {
    return table_->FindByName(name, contest);
  }
  errors::Result<std::vector<agegroups::AgeGroupPtr>> Get(int64_t contestID, int64_t agSet,
                                                          std::string_view name,
                                                          bool generatePerContest) {
    return table_->Get(contestID, agSet, name, generatePerContest);
  }
  errors::Result<agegroups::AgeGroupPtr> GetByID(int64_t id) { return table_->GetByID(id); }
  errors::Result<std::vector<agegroups::AgeGroupPtr>> GetByIDs(const std::vector<int64_t>& ids) {
    return table_->GetByIDs(ids);
  }

  // ---- The table's fix-ups, run as listeners (they notify nothing) ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnContestIDChanged(oldID, newID);
  }
  errors::Error OnContestDeleted(int64_t contestID) override {
    return table_->OnContestDeleted(contestID);
  }

 private:
  friend std::shared_ptr<AgeGroups> NewAgeGroups(memdb::MemDB& db,
                                                 dependencies::Dependencies& deps);
};

// The wrapper of the event's age group table: registers "AgeGroups" and adds
// the contest fix-ups to the contest-ID-changed and contest-deleted lists.
std::shared_ptr<AgeGroups> NewAgeGroups(memdb::MemDB& db, dependencies::Dependencies& deps);

}  // namespace omnix::engine
