#include "omnixserver/pkg/events/engine/results/timingpointrules/timing_point_rules.h"

#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

std::shared_ptr<TimingPointRules> NewTimingPointsRules(memdb::MemDB& tables,
                                                       dependencies::Dependencies* deps) {
  auto rules = std::make_shared<TimingPointRules>(tables.TimingPointRules());
  if (deps != nullptr) {
    deps->Listeners().AddTimingPointDeletedListener(rules);
    deps->Listeners().AddTimingPointRenamedListener(rules);
  }
  return rules;
}

}  // namespace omnix::engine
