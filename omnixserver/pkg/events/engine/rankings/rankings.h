// Rankings: the registry of ranking calculators of one open event.
//
// It embeds the event's ranking definitions (their table operations pass
// straight through), creates the calculator of a stored ranking on first
// demand, keeps calculators current when definitions are saved or deleted,
// and manages auto ranks: ad-hoc rankings requested by their definition
// (groups, sort, directions, filter, ties) rather than by number. Equal
// requests share one auto rank; auto ranks get numbers above the stored
// rankings', and one left idle beyond a limit that shrinks with the number
// of auto ranks alive is destroyed the next time an auto rank is created;
// its number is issued again first. Ranking number -1 in a formula means the
// auto rank of the calculation context.
//
// Concurrency: calculatorsMux_ guards the calculator list and the last
// issued number; freeAutoRankIDsMux_ the free numbers and is always taken
// before calculatorsMux_. Calculators never take the registry's locks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/deadlock_map.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/rankings/calculator/ranking.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/gen/list.h"
#include "omnixserver/pkg/events/memdb/rankings/rankings.h"

namespace omnix::engine {

class Contests;

// Idle time after which the only auto rank is destroyed; each auto rank
// alive shortens it by kAutoRankIdleStep, down to kAutoRankIdleMin.
inline constexpr std::chrono::seconds kAutoRankIdleMax{300};
inline constexpr std::chrono::seconds kAutoRankIdleStep{15};
inline constexpr std::chrono::seconds kAutoRankIdleMin{20};

using RankingPtr = std::shared_ptr<rankings::calculator::Ranking>;

// A calculator with whether one was found.
struct FoundRanking {
  RankingPtr ranking;  // null when not found
  bool found = false;  // whether ranking is set
};

class Rankings : public TableOps<rankings::Rankings> {
 public:
  Rankings(std::shared_ptr<rankings::Rankings> table, fields::Fields* fields,
           std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<gen::LogAugmentor> logAugmentor,
           dependencies::Dependencies* deps, std::shared_ptr<Contests> contests,
           std::shared_ptr<fields::DeadlockMap> dlm);
  Rankings(const Rankings&) = delete;
  Rankings& operator=(const Rankings&) = delete;

  // The calculator of a stored ranking or live auto rank (created for a
  // stored definition on first demand).
  FoundRanking GetCalculator(int64_t rankID);
  // As GetCalculator; -1 is the context's auto rank (nothing without a context).
  FoundRanking GetCalculatorWithEnv(int64_t rankID, const gen::GetValueEnv* env);
  // The first calculator, stored or auto, with exactly this definition.
  FoundRanking GetExistingAutoRank(const std::vector<std::string>& groups,
                                   const std::vector<std::string>& sort,
                                   const std::vector<bool>& sortDesc, const std::string& filter,
                                   bool useTies);
  // GetExistingAutoRank, else a new auto rank; never fails.
  RankingPtr GetAutoRank(const std::vector<std::string>& groups,
                         const std::vector<std::string>& sort, const std::vector<bool>& sortDesc,
                         const std::string& filter, bool useTies);
  // Destroys auto ranks idle beyond the limit (not while dependencies are analysed).
  void DestroyExpiredAutoRanks();

  // Saves the definitions in order and gives their numbers; stops at the
  // first the table refuses.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::Ranking>& list);
  // Deletes a stored ranking and its calculator; -400 for none or an auto rank.
  errors::Error Delete(int64_t rankID);
  // Every calculator calculates afresh.
  void Rescore();

  // One rank (or group size) per participant, from the ranking at the same
  // index of rankIDs; empty where the ranking does not exist.
  variant::VariantList GetRanks(const gen::PartIDList& pids, const std::vector<int64_t>& rankIDs,
                                gen::GetValueEnv* env);
  variant::VariantList GetMaxRanks(const gen::PartIDList& pids, const std::vector<int64_t>& rankIDs,
                                   gen::GetValueEnv* env);

  // Entity numbers of the existing calculators of these rankings.
  std::vector<int64_t> EntityIDs(const std::vector<int64_t>& rankIDs);
  // Entity numbers of every calculator that is not an auto rank.
  std::vector<int64_t> EntityIDsAllRankings();

  // ---- The definition table, unchanged ----
  errors::Result<std::vector<rankings::Rankings::Item>> Get() { return table_->Get(); }
  errors::Result<rankings::Rankings::Item> GetByID(int64_t id) { return table_->GetByID(id); }
  errors::Result<int64_t> MaxID() { return table_->MaxID(); }

 private:
  // The number of auto ranks; calculatorsMux_ held.
  int64_t autoRankCount() const;
  RankingPtr newCalculator(rankings::calculator::DefinitionPtr def, bool isAutoRank);
  // Field names changed: the dependency graph is built again.
  void fieldMeaningsChanged();
  variant::VariantList ranksOf(const gen::PartIDList& pids, const std::vector<int64_t>& rankIDs,
                               gen::GetValueEnv* env, bool maxRank);

  fields::Fields* fields_;                                // handed to every calculator
  std::shared_ptr<gen::PartIDs> partIDs_;                 // handed to every calculator
  std::shared_ptr<Contests> contests_;                    // handed to every calculator
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;       // adds the event to log records
  dependencies::Dependencies* deps_;                      // the dependency registry
  std::shared_ptr<fields::DeadlockMap> dlm_;              // handed to every guard
  gen::List<rankings::calculator::Ranking> calculators_;  // by ranking number
  mutable helpers::RWLock calculatorsMux_;                // guards calculators_, lastAutoRankID_
  int64_t lastAutoRankID_ = 0;                            // last auto-rank number issued
  std::deque<int64_t> freeAutoRankIDs_;                   // numbers to issue again, oldest first
  std::mutex freeAutoRankIDsMux_;                         // guards freeAutoRankIDs_
};

}  // namespace omnix::engine
