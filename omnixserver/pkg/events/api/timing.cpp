// The routes of the areas "timingpointrules", "timingpoints",
// "userdefinedfields" and "trigger".
#include <string>
#include <vector>

#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/timing_points.h"
#include "omnixserver/pkg/events/command/triggers.h"
#include "omnixserver/pkg/events/command/user_fields.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

errors::Error noID() { return BadRequest("no id given"); }

}  // namespace

// ---- timingpointrules ----

std::unique_ptr<job::JobResult> TimingPointRulesGet(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  command::TimingPointRules rules(*cmd.engine, cmd.hub->Sync());
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [r, err] = rules.GetByID(id);
    return JSON(j, r, err);
  }
  auto [list, err] = rules.Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> TimingPointRulesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                       const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return Done(j, command::TimingPointRules(*cmd.engine, cmd.hub->Sync()).Delete(id, j));
}

std::unique_ptr<job::JobResult> TimingPointRulesSave(Commands& cmd, const helpers::HTTPParams*,
                                                     const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<model::TimingPointRule> rules;
  if (errors::Error err = Decode(j.DataBytes, rules)) return j.RespondError(err);
  auto [ids, err] = command::TimingPointRules(*cmd.engine, cmd.hub->Sync()).Save(rules, j);
  return JSON(j, ids, err);
}

// ---- timingpoints ----

std::unique_ptr<job::JobResult> TimingPointsGet(Commands& cmd, const helpers::HTTPParams*,
                                                const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [list, err] = command::TimingPoints(*cmd.engine, cmd.hub->Sync()).Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> TimingPointsDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::string name = Str(p, "name");
  if (name.empty()) return j.RespondError(BadRequest("no name given"));
  return Done(j, command::TimingPoints(*cmd.engine, cmd.hub->Sync()).Delete(name, j));
}

std::unique_ptr<job::JobResult> TimingPointsSave(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::string oldName = Str(p, "OldName");
  model::TimingPoint tp;
  if (errors::Error err = Decode(j.DataBytes, tp)) return j.RespondError(err);
  return Done(j, command::TimingPoints(*cmd.engine, cmd.hub->Sync()).Save(oldName, j, tp));
}

// ---- userdefinedfields ----

std::unique_ptr<job::JobResult> UserFieldsGet(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  return JSON(j, command::UserFields(*cmd.engine, cmd.hub->Sync()).Get());
}

std::unique_ptr<job::JobResult> UserFieldsSet(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  std::vector<model::UserDefinedField> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  return Done(j, command::UserFields(*cmd.engine, cmd.hub->Sync()).Set(list, j));
}

// ---- trigger ----

std::unique_ptr<job::JobResult> TriggerCreate(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  model::RawDataFilter rdFilter;
  if (errors::Error err = RawDataFilter(p, rdFilter)) return j.RespondError(err);
  int64_t id =
      command::Triggers(*cmd.engine)
          .Create(Int(p, "type"), Int(p, "replayFrom"), Int(p, "result"), Int(p, "contest"),
                  Str(p, "splitname"), Int(p, "exporterID"), FieldList(p, "fields"),
                  FieldList(p, "names"), Str(p, "filter"), std::move(rdFilter), j);
  return j.RespondJSON(std::to_string(id));
}

std::unique_ptr<job::JobResult> TriggerDelete(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  command::Triggers(*cmd.engine).Delete(id, j);
  return Done(j, nullptr);
}

std::unique_ptr<job::JobResult> TriggerReplay(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return Done(j, command::Triggers(*cmd.engine).Replay(id, Int(p, "from"), j));
}

}  // namespace omnix::api
