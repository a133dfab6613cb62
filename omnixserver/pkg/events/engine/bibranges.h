// BibRanges: the event's bib ranges as an entity of the engine ("BibRanges").
//
// Saving ranges through the wrapper first makes every reader of bib ranges
// read its inputs again (a range's filter may name other fields), then marks
// them pending for all participants; deleting a range only marks them.
//
// The wrapper also matches participants to ranges for the bib range field
// kinds: a participant belongs to the first range (in table order) of its
// contest that holds its bib and whose filter, if any, it passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/bibranges/bibranges.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb
namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::engine {

class BibRanges final : public TableEntity<bibranges::BibRanges>,
                        public dependencies::ListenerContestIDChanged,
                        public dependencies::ListenerContestDeleted,
                        public std::enable_shared_from_this<BibRanges> {
 public:
  // Use NewBibRanges.
  BibRanges(std::shared_ptr<bibranges::BibRanges> table, dependencies::Dependencies& deps,
            fields::FieldPtr fieldContest, fields::FieldPtr fieldBib, fields::Fields* fields);

  // ---- Writes that notify ----

  // Saves the ranges in order and gives their IDs. A refused one ends the
  // run; the ranges saved before it stay saved, and they are notified.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::BibRange>& ranges);
  errors::Error Delete(int64_t id);

  // ---- Matching, for the bib range field kinds ----

  // One entry per element of pids: the first range in table order whose
  // contest is the participant's, whose bibs hold the participant's bib and
  // whose filter (when not blank) the participant passes; null where none
  // does. A filter that leads back here while a match is being made yields
  // no range. Never fails: a table that cannot load gives no ranges (logged).
  std::vector<bibranges::BibRangePtr> FindFirstMatch(const gen::PartIDList& pids,
                                                     gen::GetValueEnv* env);
  // Adds what FindFirstMatch reads: this entity, the CONTEST and BIB fields
  // and the fields of every range's filter.
  void AddDependency(dependency::Dependency& d);

  // ---- Reads of the table, unchanged ----
  errors::Result<std::vector<bibranges::BibRangePtr>> Get() { return table_->Get(); }
  errors::Result<std::vector<bibranges::BibRangePtr>> GetByBibAndContest(
      const std::vector<int64_t>& bibs, const std::vector<int64_t>& contests) {
    return table_->GetByBibAndContest(bibs, contests);
  }
  errors::Result<std::vector<bibranges::BibRangePtr>> GetByContest(int64_t contestID) {
    return table_->GetByContest(contestID);
  }
  errors::Result<bibranges::BibRangePtr> GetByID(int64_t id) { return table_->GetByID(id); }
  bibranges::ContestByBib GetContestByBib(int64_t bib) { return table_->GetContestByBib(bib); }
  errors::Result<int64_t> GetRangesEnd() { return table_->GetRangesEnd(); }
  errors::Result<bool> ValidForContest(int64_t bib, int64_t contestID) {
    return table_->ValidForContest(bib, contestID);
  }

  // ---- The table's fix-ups, run as listeners (they notify nothing) ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override {
    return table_->OnContestIDChanged(oldID, newID);
  }
  errors::Error OnContestDeleted(int64_t contestID) override {
    return table_->OnContestDeleted(contestID);
  }

 private:
  friend std::shared_ptr<BibRanges> NewBibRanges(fields::Fields* fields, fields::FieldPtr fieldBib,
                                                 fields::FieldPtr fieldContest, memdb::MemDB& db,
                                                 dependencies::Dependencies& deps);
  // The key under which a match in progress stands in the context chain.
  // The chain also holds the IDs of calculate-once guards, which are
  // positive and counted process-wide; entity IDs count from 0 per event.
  // Minus (entity ID + 1) keeps the two apart.
  int64_t chainKey() const { return -(entityID_ + 1); }

  fields::FieldPtr fieldContest_;  // the participant's CONTEST field
  fields::FieldPtr fieldBib_;      // the participant's BIB field
  fields::Fields* fields_;         // resolves the range formulas; owned by the engine
};

// The wrapper of the event's bib range table: registers "BibRanges" and adds
// the contest fix-ups to the contest-ID-changed and contest-deleted lists.
// fields, fieldBib and fieldContest are the event's registry and the
// participant's BIB and CONTEST fields.
std::shared_ptr<BibRanges> NewBibRanges(fields::Fields* fields, fields::FieldPtr fieldBib,
                                        fields::FieldPtr fieldContest, memdb::MemDB& db,
                                        dependencies::Dependencies& deps);

}  // namespace omnix::engine
