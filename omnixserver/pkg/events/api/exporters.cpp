#include "omnixserver/pkg/events/memdb/exporters/exporters.h"

#include "lib/helpers/general/http_params.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/records/codec.h"
#include "model/records/definitions.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/entities.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

namespace {

std::unique_ptr<job::JobResult> unknown(const job::OmnixJob& j) {
  return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
}

bool carried(const Commands& cmd) {
  return cmd.engine != nullptr && cmd.hub != nullptr && cmd.hub->Exporters != nullptr;
}

}  // namespace

std::unique_ptr<job::JobResult> ExportersGet(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return unknown(j);
  const int64_t id = params == nullptr ? 0 : params->GetInt("id");
  std::vector<model::Exporter> items;
  if (id != 0) {
    auto [e, err] = cmd.hub->Exporters->GetByID(id);
    if (err) return j.RespondError(err);
    items.push_back(std::move(e));
  } else {
    auto [all, err] = cmd.hub->Exporters->Get();
    if (err) return j.RespondError(err);
    items = std::move(all);
  }
  auto [out, err] = json::Marshal(items);
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::move(out));
}

std::unique_ptr<job::JobResult> ExportersDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j) {
  if (!carried(cmd)) return unknown(j);
  const int64_t id = params == nullptr ? 0 : params->GetInt("id");
  if (id <= 0) return j.RespondError(errors::New("no id given", errors::ErrNo{400}));
  if (errors::Error err = cmd.hub->Exporters->Delete(id, j)) return j.RespondError(err);
  return j.Respond(job::ResponseNone, "");
}

std::unique_ptr<job::JobResult> ExportersSave(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return unknown(j);
  // Into an empty record: keys the body leaves out are stored empty.
  model::Exporter rec;
  if (errors::Error err = json::Unmarshal(j.DataBytes, rec)) {
    return j.RespondError(
        errors::New("could not unmarshall JSON: " + errors::Text(err), errors::ErrNo{400}));
  }
  auto [id, err] = cmd.hub->Exporters->Save(std::move(rec), j);
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::to_string(id));
}

}  // namespace omnix::api
