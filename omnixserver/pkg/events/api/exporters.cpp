#include "omnixserver/pkg/events/memdb/exporters/exporters.h"

#include "lib/helpers/general/http_params.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/records/codec.h"
#include "model/records/definitions.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

namespace {

std::unique_ptr<job::JobResult> unknown(const job::OmnixJob& j) {
  return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
}

// The exporters as a JSON list; null for none.
errors::Result<std::string> exporterList(const std::vector<exporters::Exporters::Item>& items) {
  if (items.empty()) return {"null", nullptr};
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    auto [one, err] = items[i]->MarshalJSON();
    if (err) return {std::string(), err};
    out.append(one);
  }
  out.push_back(']');
  return {std::move(out), nullptr};
}

}  // namespace

std::unique_ptr<job::JobResult> ExportersGet(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j) {
  if (cmd.engine == nullptr) return unknown(j);
  const int64_t id = params == nullptr ? 0 : params->GetInt("id");
  std::vector<exporters::Exporters::Item> items;
  if (id != 0) {
    auto [e, err] = cmd.engine->Exporters()->GetByID(id);
    if (err) return j.RespondError(err);
    items.push_back(e);
  } else {
    auto [all, err] = cmd.engine->Exporters()->Get();
    if (err) return j.RespondError(err);
    items = std::move(all);
  }
  auto [out, err] = exporterList(items);
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::move(out));
}

std::unique_ptr<job::JobResult> ExportersDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j) {
  if (cmd.engine == nullptr || cmd.hub == nullptr) return unknown(j);
  const int64_t id = params == nullptr ? 0 : params->GetInt("id");
  if (id <= 0) return j.RespondError(errors::New("no id given", errors::ErrNo{400}));
  errors::Error err = cmd.hub->Sync().WriteJob(
      true, j, [&]() -> errors::Error { return cmd.engine->Exporters()->Delete(id); });
  if (err) return j.RespondError(err);
  return j.Respond(job::ResponseNone, "");
}

std::unique_ptr<job::JobResult> ExportersSave(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (cmd.engine == nullptr || cmd.hub == nullptr) return unknown(j);
  // Into an empty record: keys the body leaves out are stored empty.
  model::Exporter rec;
  if (errors::Error err = json::Unmarshal(j.DataBytes, rec)) {
    return j.RespondError(
        errors::New("could not unmarshall JSON: " + errors::Text(err), errors::ErrNo{400}));
  }
  int64_t id = 0;
  errors::Error err = cmd.hub->Sync().WriteJob(true, j, [&]() -> errors::Error {
    auto [saved, serr] = cmd.engine->Exporters()->InsertChange(rec);
    id = saved;
    return serr;
  });
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::to_string(id));
}

}  // namespace omnix::api
