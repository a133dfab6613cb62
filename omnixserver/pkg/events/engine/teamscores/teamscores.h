// TeamScores: the registry of team score calculators of one open event.
//
// It embeds the event's team score definitions (their table operations pass
// straight through) and creates the calculator of a stored definition on
// first demand. Saving a definition updates its calculator; a new team score
// or a new name changes what formulas may name, so the field registry parses
// again and the dependencies are analysed again. Deleting a definition
// destroys its calculator.
//
//   engine::TeamScores ts(db.TeamScores(), services);
//   auto [calc, ok] = ts.GetCalculator(3);   // created on first use
//   auto [id, err] = ts.InsertChange(def);    // ID 0 stores a new one
//
// Concurrency: calculatorsMux_ guards the calculator list (shared for
// look-ups, exclusive for creating and removing). Calculators never take
// the registry's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"
#include "omnixserver/pkg/events/memdb/gen/list.h"
#include "omnixserver/pkg/events/memdb/teamscores/teamscores.h"

namespace omnix::engine {

using TeamScorePtr = std::shared_ptr<teamscores::calculator::TeamScore>;

// A calculator with whether one was found.
struct FoundTeamScore {
  TeamScorePtr calc;   // null when not found
  bool found = false;  // whether calc is set
};

class TeamScores : public TableOps<teamscores::TeamScores> {
 public:
  TeamScores(std::shared_ptr<teamscores::TeamScores> table,
             teamscores::calculator::Services services);
  TeamScores(const TeamScores&) = delete;
  TeamScores& operator=(const TeamScores&) = delete;

  // The calculator of a stored team score (created on first demand).
  FoundTeamScore GetCalculator(int64_t id);
  // Stores a definition (ID 0: a new one) and updates or creates its
  // calculator; the stored ID.
  errors::Result<int64_t> InsertChange(const model::TeamScore& def);
  // Deletes a stored definition and its calculator; -400 when none.
  errors::Error Delete(int64_t id);
  // Every calculator calculates afresh.
  void Rescore();
  // Members of the teams ranked from .. to of a team score; empty without one.
  gen::PartIDList GetPIDArray(int64_t id, int64_t rankFrom, int64_t rankTo, int64_t position,
                              gen::GetValueEnv* env);
  // Entity numbers of the existing calculators of these team scores, in
  // order (creates none).
  std::vector<int64_t> EntityIDs(const std::vector<int64_t>& ids);
  // Entity numbers of all existing calculators, ascending ID.
  std::vector<int64_t> EntityIDsAllTeamScores();

  // ---- The definition table, unchanged ----
  errors::Result<std::vector<teamscores::TeamScores::Item>> Get() { return table_->Get(); }
  errors::Result<teamscores::TeamScores::Item> GetByID(int64_t id) { return table_->GetByID(id); }

 private:
  // Field names changed: parse again and rebuild the dependency graph.
  void fieldMeaningsChanged();

  teamscores::calculator::Services services_;                 // handed to every calculator
  gen::List<teamscores::calculator::TeamScore> calculators_;  // by team score ID
  mutable helpers::RWLock calculatorsMux_;                    // guards calculators_
};

}  // namespace omnix::engine
