// The routes of the areas "ranks", "rawdata" and "rawdatarules".
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lib/helpers/general/general.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/entities.h"
#include "omnixserver/pkg/events/command/raw_data.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

errors::Error noID() { return BadRequest("no id given"); }

// Runs a raw-data change as one write job (settings flag off).
template <class Fn>
std::unique_ptr<job::JobResult> rawDataChange(Commands& cmd, const job::OmnixJob& j, Fn&& fn) {
  return Done(j, cmd.hub->Sync().WriteJob(false, j, std::forward<Fn>(fn)));
}

}  // namespace

// ---- ranks ----

namespace {

bool definitionsCarried(const Commands& cmd) {
  return cmd.engine != nullptr && cmd.hub != nullptr && cmd.hub->Rankings != nullptr;
}

}  // namespace

std::unique_ptr<job::JobResult> RanksGet(Commands& cmd, const helpers::HTTPParams* p,
                                         const job::OmnixJob& j) {
  if (!definitionsCarried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [r, err] = cmd.hub->Rankings->GetByID(id);
    return JSON(j, r, err);
  }
  auto [list, err] = cmd.hub->Rankings->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> RanksDelete(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!definitionsCarried(cmd)) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return Done(j, cmd.hub->Rankings->Delete(id, j));
}

std::unique_ptr<job::JobResult> RanksSave(Commands& cmd, const helpers::HTTPParams*,
                                          const job::OmnixJob& j) {
  if (!definitionsCarried(cmd)) return NoEngine(j);
  std::vector<model::Ranking> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->Rankings->Save(list, j);
  return JSON(j, ids, err);
}

// ---- rawdatarules ----

std::unique_ptr<job::JobResult> RawDataRulesGet(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!definitionsCarried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [r, err] = cmd.hub->RawDataRules->GetByID(id);
    return JSON(j, r, err);
  }
  auto [list, err] = cmd.hub->RawDataRules->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> RawDataRulesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  if (!definitionsCarried(cmd)) return NoEngine(j);
  std::string text = Str(p, "id");
  if (text.empty()) return j.RespondError(noID());
  return Done(j, cmd.hub->RawDataRules->Delete(IDList(text), j));
}

std::unique_ptr<job::JobResult> RawDataRulesSave(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  if (!definitionsCarried(cmd)) return NoEngine(j);
  std::vector<model::RawDataRule> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->RawDataRules->Save(list, j);
  return JSON(j, ids, err);
}

// ---- rawdata ----

std::unique_ptr<job::JobResult> RawDataGet(Commands& cmd, const helpers::HTTPParams* p,
                                           const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  const std::string formula = ParticipantFormula(p);
  std::vector<std::string> addFields = FieldList(p, "addfields");
  model::RawDataFilter filter;
  if (errors::Error err = RawDataFilter(p, filter)) return j.RespondError(err);
  Selection sel = SelectParticipants(cmd, formula);
  if (sel.selectsNone) return j.RespondJSON("null");
  auto [rows, err] = cmd.engine->RawData->GetEntries(sel.pids, filter, Int(p, "firstRow"),
                                                     Int(p, "maxRows"), Str(p, "sortby"));
  if (err) return j.RespondError(err);
  std::vector<fields::FieldPtr> extra;
  for (const std::string& name : addFields)
    extra.push_back(cmd.engine->Fields->GetField(name, nullptr));
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  std::vector<model::RawDataWithAdditionalFields> out;
  out.reserve(rows.size());
  for (const auto& rd : rows) {
    model::RawDataWithAdditionalFields w;
    static_cast<model::RawData&>(w) = *rd;
    gen::PartID pid = 0;
    if (rd->PID > 0) {
      auto [found, ok] = cmd.engine->Participants->PIDByID(rd->PID);
      if (ok) pid = found;
    }
    if (pid > 0) {
      if (auto [bib, berr] = cmd.engine->Participants->BibByPID(pid); !berr) w.Bib = bib;
      for (size_t i = 0; i < extra.size(); ++i) {
        if (extra[i]) w.Fields[addFields[i]] = extra[i]->GetValue(pid, env.get());
      }
    }
    out.push_back(std::move(w));
  }
  return JSON(j, out);
}

std::unique_ptr<job::JobResult> RawDataCount(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  const std::string formula = ParticipantFormula(p);
  model::RawDataFilter filter;
  if (errors::Error err = RawDataFilter(p, filter)) return j.RespondError(err);
  Selection sel = SelectParticipants(cmd, formula);
  if (sel.selectsNone) return j.RespondJSON("0");
  auto [n, err] = cmd.engine->RawData->Count(sel.pids, filter);
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::to_string(n));
}

std::unique_ptr<job::JobResult> RawDataDistinctValues(Commands& cmd, const helpers::HTTPParams*,
                                                      const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  auto [v, err] = cmd.engine->RawData->DistinctValues();
  return JSON(j, v, err);
}

std::unique_ptr<job::JobResult> RawDataSetInvalid(Commands& cmd, const helpers::HTTPParams* p,
                                                  const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  model::RawDataFilter f;
  f.ID = {id};
  const bool invalid = Bool(p, "invalid");
  return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->SetInvalid({}, invalid, f); });
}

std::unique_ptr<job::JobResult> RawDataDeleteID(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->DeleteByID(id); });
}

std::unique_ptr<job::JobResult> RawDataDelete(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  const std::string formula = ParticipantFormula(p);
  model::RawDataFilter filter;
  if (errors::Error err = RawDataFilter(p, filter)) return j.RespondError(err);
  Selection sel = SelectParticipants(cmd, formula);
  if (sel.selectsNone) return Done(j, nullptr);
  return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->Delete(sel.pids, filter); });
}

std::unique_ptr<job::JobResult> RawDataSetInvalidBatch(Commands& cmd, const helpers::HTTPParams* p,
                                                       const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  model::RawDataFilter filter;
  if (errors::Error err = RawDataFilter(p, filter)) return j.RespondError(err);
  const bool invalid = Bool(p, "invalid");
  Selection sel = SelectParticipants(cmd, Str(p, "filter"));
  if (sel.selectsNone) return Done(j, nullptr);
  return rawDataChange(cmd, j,
                       [&] { return cmd.engine->RawData->SetInvalid(sel.pids, invalid, filter); });
}

std::unique_ptr<job::JobResult> RawDataSetTimingPointBatch(Commands& cmd,
                                                           const helpers::HTTPParams* p,
                                                           const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  model::RawDataFilter filter;
  if (errors::Error err = RawDataFilter(p, filter, "could not unmarshal JSON"))
    return j.RespondError(err);
  const std::string name = Str(p, "timingPoint");
  if (name.empty()) return j.RespondError(BadRequest("no timingPoint given"));
  auto [tp, terr] = cmd.engine->TimingPoints->GetByName(name);
  if (terr) return j.RespondError(terr);
  Selection sel = SelectParticipants(cmd, Str(p, "filter"));
  if (sel.selectsNone) return Done(j, nullptr);
  return rawDataChange(
      cmd, j, [&] { return cmd.engine->RawData->SetTimingPointBatch(sel.pids, tp->Name, filter); });
}

std::unique_ptr<job::JobResult> RawDataAddManual(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  const std::string tp = Str(p, "timingPoint");
  decimal::Decimal time = Dec(p, "time");
  if (Int(p, "bib") == -1) {
    return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->AddMarkerManual(tp, time); });
  }
  const bool addT0 = Bool(p, "addT0");
  auto [pid, err] = PIDFromBibOrID(cmd, p, "bib", "pid", true);
  if (err) return j.RespondError(err);
  if (addT0) {
    if (fields::FieldPtr t0 = cmd.engine->Fields->GetField("T0", nullptr)) {
      time = time + variant::ToDecimal(t0->GetValue(pid, gen::NewGetValueEnv().get()));
    }
  }
  return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->AddManual(tp, pid, time); });
}

std::unique_ptr<job::JobResult> RawDataCopy(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [from, ferr] = PIDFromBibOrID(cmd, p, "bibFrom", "pidFrom", true);
  if (ferr) return j.RespondError(ferr);
  auto [to, terr] = PIDFromBibOrID(cmd, p, "bibTo", "pidTo", true);
  if (terr) return j.RespondError(terr);
  return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->Copy(from, to); });
}

std::unique_ptr<job::JobResult> RawDataSwap(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!cmd.engine || !cmd.hub) return NoEngine(j);
  auto [a, aerr] = PIDFromBibOrID(cmd, p, "bib1", "pid1", true);
  if (aerr) return j.RespondError(aerr);
  auto [b, berr] = PIDFromBibOrID(cmd, p, "bib2", "pid2", true);
  if (berr) return j.RespondError(berr);
  return rawDataChange(cmd, j, [&] { return cmd.engine->RawData->Swap(a, b); });
}

std::unique_ptr<job::JobResult> RawDataGetIntervals(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  model::RawDataFilter filter;
  if (std::string tp = Str(p, "timingpoint"); !tp.empty()) filter.TimingPoint = {tp};
  auto [windows, err] = command::RawData(*cmd.engine)
                            .GetIntervals(filter, Int(p, "QuantileStart"), Int(p, "QuantileEnd"));
  if (err) return j.RespondError(err);
  std::vector<std::vector<json::RawJSON>> out;
  for (const command::Interval& w : windows) {
    out.push_back({json::RawJSON::From(w.Contest).value, json::RawJSON::From(w.Start).value,
                   json::RawJSON::From(w.End).value});
  }
  return JSON(j, out);
}

std::unique_ptr<job::JobResult> RawDataExport(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  const std::string formula = ParticipantFormula(p);
  model::RawDataFilter filter;
  if (errors::Error err = RawDataFilter(p, filter)) return j.RespondError(err);
  std::vector<std::string> names = FieldList(p, "fields");
  if (names.empty()) names = command::DefaultExportFields();
  Selection sel = SelectParticipants(cmd, formula);
  if (sel.selectsNone) return j.RespondJSON("[]");
  auto [rows, err] =
      command::RawData(*cmd.engine).Export(sel.pids, filter, names, Str(p, "sortby"));
  if (err) return j.RespondError(err);
  // An export is always a list, also an empty one.
  if (rows.empty()) return j.RespondJSON("[]");
  return JSON(j, rows);
}

}  // namespace omnix::api
