#include "omnixserver/pkg/events/api/route_params.h"

#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api::params {

errors::Result<gen::PartID> PIDFromBibOrID(Commands& cmd, const helpers::HTTPParams* p,
                                           std::string_view bibName, std::string_view pidName,
                                           bool required) {
  const int64_t bib = Int(p, bibName);
  const int64_t id = Int(p, pidName);
  if (bib != 0 && id != 0) return {0, BadRequest("both bib and pid given")};
  if (bib != 0) {
    auto [pid, ok] = cmd.engine->Participants->PIDByBib(bib);
    if (!ok) return {0, BadRequest("bib not found")};
    return {pid, nullptr};
  }
  if (id != 0) {
    auto [pid, ok] = cmd.engine->Participants->PIDByID(id);
    if (!ok) return {0, BadRequest("pid not found")};
    return {pid, nullptr};
  }
  if (required) return {0, BadRequest("neither bib nor pid given")};
  return {0, nullptr};
}

std::string ParticipantFormula(const helpers::HTTPParams* p) {
  std::string f = Str(p, "filter");
  if (int64_t bib = Int(p, "bib"); bib != 0) {
    if (!f.empty()) f = "(" + f + ") AND ";
    f += "[Bib]=" + std::to_string(bib);
  }
  if (int64_t id = Int(p, "pid"); id != 0) {
    if (!f.empty()) f = "(" + f + ") AND ";
    f += "[ID]=" + std::to_string(id);
  }
  return f;
}

Selection SelectParticipants(Commands& cmd, const std::string& formula) {
  Selection s;
  if (formula.empty()) return s;
  fields::FieldPtr f = cmd.engine->Fields->GetField(formula, nullptr);
  if (f) {
    std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
    s.pids = f->Filter(cmd.engine->PartIDs()->AllPIDs(), env.get());
  }
  s.selectsNone = s.pids.empty();
  return s;
}

}  // namespace omnix::api::params
