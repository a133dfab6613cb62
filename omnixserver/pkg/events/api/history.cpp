// The routes of the area "history": read, count, delete and revert entries
// of the event's change history.
//
// The filter is the JSON body when there is one (then the query's filter
// values are not read), else it is built from the query: pid, contest,
// filter, field, datefrom and dateto.
#include "omnixserver/pkg/events/command/history.h"

#include <optional>
#include <string>
#include <vector>

#include "lib/helpers/general/json_text.h"
#include "lib/helpers/unicode.h"
#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)

// Room per entry of the compact form, so that most answers need one
// allocation.
constexpr size_t kCompactBytesPerEntry = 100;

command::History* historyCmd(Commands& cmd) { return cmd.hub ? cmd.hub->History() : nullptr; }

errors::Error invalidBody() { return BadRequest("invalid request body"); }

// The filter of the request; none when the query has no filter values.
errors::Error requestFilter(const helpers::HTTPParams* p, const job::OmnixJob& j,
                            model::HistoryFilter& f) {
  if (!j.DataBytes.empty()) {
    if (json::Unmarshal(j.DataBytes, f)) return invalidBody();
    return nullptr;
  }
  if (int64_t pid = Int(p, "pid"); pid != 0) f.Participant.ID = {pid};
  if (int64_t c = Int(p, "contest"); c != 0) f.Participant.Contest = {c};
  f.Participant.Expression = Str(p, "filter");
  if (std::string field = Str(p, "field"); !field.empty()) f.Field = {field};
  for (auto [key, dst] : {std::pair{"datefrom", &f.From}, std::pair{"dateto", &f.To}}) {
    std::string text = Str(p, key);
    if (text.empty()) continue;
    datetime::ParseResult r = datetime::Parse(text);
    if (!r.ok) return BadRequest("parse " + std::string(key) + ": invalid date format");
    *dst = r.value;
  }
  return nullptr;
}

// The entries the request selects, in answer order.
errors::Result<std::vector<model::HistoryEntry>> selected(command::History& h,
                                                          const helpers::HTTPParams* p,
                                                          const job::OmnixJob& j) {
  model::HistoryFilter f;
  if (errors::Error err = requestFilter(p, j, f)) return {{}, err};
  int64_t limit = Int(p, "limit");
  int64_t offset = Int(p, "offset");
  return h.Get(&f, limit > 0 ? limit : 0, offset > 0 ? offset : 0, Str(p, "orderby"));
}

}  // namespace

std::string HistoryCompactJSON(const std::vector<model::HistoryEntry>& entries) {
  std::string out;
  out.reserve(entries.size() * kCompactBytesPerEntry + 2);
  out.push_back('[');
  for (size_t i = 0; i < entries.size(); ++i) {
    const model::HistoryEntry& h = entries[i];
    if (i > 0) out.push_back(',');
    out.push_back('[');
    out.append(std::to_string(h.Bib));
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, h.DateTime.Format(date::RFC3339));
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, h.FieldName);
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, variant::ToString(h.OldValue));
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, variant::ToString(h.NewValue));
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, h.User);
    out.push_back(',');
    helpers::AddJSONStringToBuilder(out, h.Application);
    out.push_back(',');
    out.append(std::to_string(h.ID));
    out.push_back(',');
    out.append(std::to_string(h.PartID));
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

std::unique_ptr<job::JobResult> HistoryGet(Commands& cmd, const helpers::HTTPParams* p,
                                           const job::OmnixJob& j) {
  command::History* h = historyCmd(cmd);
  if (!h) return NoEngine(j);
  auto [entries, err] = selected(*h, p, j);
  if (err) return j.RespondError(err);
  if (helpers::EqualFold(Str(p, "format"), "array")) {
    return j.RespondJSON(HistoryCompactJSON(entries));
  }
  // An empty selection is an empty array, not null: clients iterate it.
  if (entries.empty()) return j.RespondJSON("[]");
  return JSON(j, entries);
}

std::unique_ptr<job::JobResult> HistoryGetIDs(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  command::History* h = historyCmd(cmd);
  if (!h) return NoEngine(j);
  auto [entries, err] = selected(*h, p, j);
  if (err) return j.RespondError(err);
  std::vector<int64_t> ids;
  ids.reserve(entries.size());
  for (const model::HistoryEntry& e : entries) ids.push_back(e.ID);
  if (ids.empty()) return j.RespondJSON("[]");
  return JSON(j, ids);
}

std::unique_ptr<job::JobResult> HistoryDelete(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  command::History* h = historyCmd(cmd);
  if (!h) return NoEngine(j);
  model::HistoryFilter f;
  if (errors::Error err = requestFilter(p, j, f)) return j.RespondError(err);
  return Done(j, h->Delete(&f, j));
}

std::unique_ptr<job::JobResult> HistoryCount(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  command::History* h = historyCmd(cmd);
  if (!h) return NoEngine(j);
  model::HistoryFilter f;
  if (errors::Error err = requestFilter(p, j, f)) return j.RespondError(err);
  auto [n, err] = h->Count(&f);
  return JSON(j, n, err);
}

std::unique_ptr<job::JobResult> HistoryRevert(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  command::History* h = historyCmd(cmd);
  if (!h) return NoEngine(j);
  std::vector<int64_t> ids;
  if (json::Unmarshal(j.DataBytes, ids)) return j.RespondError(invalidBody());
  return Done(j, h->Revert(ids, j));
}

}  // namespace omnix::api
