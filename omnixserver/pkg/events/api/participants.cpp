// The routes of the area "part": participant read-outs, bib proposals and
// the participant write commands. Each handler turns the query and the body
// into the arguments of one command of the event's participant commands;
// every check of a route is made before its command runs.
#include "omnixserver/pkg/events/command/participantscmd/participants.h"

#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/records/codec.h"
#include "model/variant/variant_codec.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

namespace {

using namespace params;  // NOLINT(google-build-using-namespace)
using participantscmd::Participants;
using participantscmd::SaveFieldsRecord;

// The number of field and value pairs that part/datamanipulation reads
// from the query.
constexpr int kManipulationPairs = 12;

Participants* participantsOf(Commands& cmd) {
  if (!cmd.engine || !cmd.hub) return nullptr;
  return cmd.hub->Participants();
}

std::unique_ptr<job::JobResult> mapSlice(const job::OmnixJob& j,
                                         errors::Result<helpers::MapSlice> r) {
  if (r.err) return j.RespondError(r.err);
  auto [text, err] = r.value.MarshalJSON();
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::move(text));
}

// A body of unsaved changes: none for an empty body.
errors::Error changesOf(const job::OmnixJob& j, variant::VariantMap& changes) {
  if (j.DataBytes.empty()) return nullptr;
  if (errors::Error err = changes.UnmarshalJSON(j.DataBytes)) return Undecodable(err);
  return nullptr;
}

// Whole numbers of a comma-separated list; a piece that is none counts 0.
std::vector<int64_t> intList(std::string_view s) {
  std::vector<int64_t> out;
  if (s.empty()) return out;
  for (;;) {
    size_t at = s.find(',');
    std::string_view piece = s.substr(0, at);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    out.push_back(ec == std::errc() && end == piece.data() + piece.size() ? v : 0);
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::unique_ptr<job::JobResult> PartGetFields(Commands& cmd, const helpers::HTTPParams* prm,
                                              const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), true);
  if (err) return j.RespondError(err);
  // Clients send the list in the query or in the body; both are read as one.
  std::vector<std::string> names = helpers::SplitFieldList(Str(prm, "fields") + j.DataBytes);
  return mapSlice(j, p->GetFieldsFromPID(pid, names));
}

std::unique_ptr<job::JobResult> PartGetFieldsWithChanges(Commands& cmd,
                                                         const helpers::HTTPParams* prm,
                                                         const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), true);
  if (err) return j.RespondError(err);
  std::vector<std::string> names = FieldList(prm, "fields");
  if (j.DataBytes.empty()) return mapSlice(j, p->GetFieldsFromPID(pid, names));
  variant::VariantMap changes;
  if (errors::Error cerr = changesOf(j, changes)) return j.RespondError(cerr);
  return mapSlice(j, p->GetFieldsWithChanges(pid, names, changes));
}

std::unique_ptr<job::JobResult> PartSaveValue(Commands& cmd, const helpers::HTTPParams* prm,
                                              const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), true);
  if (err) return j.RespondError(err);
  return Done(
      j, p->SaveValue(pid, Bool(prm, "nohistory"), Str(prm, "fieldname"), Str(prm, "value"), j));
}

std::unique_ptr<job::JobResult> PartSaveExpression(Commands& cmd, const helpers::HTTPParams* prm,
                                                   const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), true);
  if (err) return j.RespondError(err);
  return Done(j, p->SaveExpression(pid, Bool(prm, "nohistory"), Str(prm, "fieldname"),
                                   Str(prm, "value"), j));
}

std::unique_ptr<job::JobResult> PartSaveValueArray(Commands& cmd, const helpers::HTTPParams* prm,
                                                   const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  std::vector<model::SaveValueArrayItem> items;
  if (errors::Error err = Decode(j.DataBytes, items)) return j.RespondError(err);
  std::vector<SaveFieldsRecord> records;
  for (const model::SaveValueArrayItem& it : items) {
    auto [pid, err] = p->GetPIDFromBibOrID(it.Bib, it.PID, true);
    if (err) return j.RespondError(err);
    // Runs of one participant form one record; a later value of a field
    // replaces an earlier one.
    if (records.empty() || records.back().PID != pid) records.push_back({pid, {}});
    records.back().Data[it.FieldName] = it.Value;
  }
  return Done(j, p->SaveFields(std::move(records), Bool(prm, "nohistory"), j));
}

std::unique_ptr<job::JobResult> PartSaveFields(Commands& cmd, const helpers::HTTPParams* prm,
                                               const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), false);
  if (err) return j.RespondError(err);
  job::OmnixJob jb = j;
  if (std::string user = Str(prm, "userName"); !user.empty()) jb.UserNameForHistory = user;
  // One object and an array of objects are both accepted.
  std::string body = j.DataBytes;
  if (body.empty() || body[0] != '[') body = "[" + body + "]";
  std::vector<variant::VariantMap> objects;
  if (errors::Error derr = Decode(body, objects)) return j.RespondError(derr);
  std::vector<SaveFieldsRecord> records;
  for (variant::VariantMap& data : objects) {
    SaveFieldsRecord r;
    if (pid != 0) {
      r.PID = pid;
    } else if (int64_t id = data.GetItem("ID").value.toInt(); id > 0) {
      auto [byID, ierr] = p->GetPIDFromBibOrID(0, id, true);
      if (ierr) return j.RespondError(ierr);
      r.PID = byID;
    } else {
      const int64_t bib = data.GetItem("Bib").value.toInt();
      if (bib <= 0) return j.RespondError(BadRequest("no bib or ID given"));
      r.PID = cmd.engine->Participants->PIDByBib(bib).first;  // 0: a new participant
    }
    r.Data = std::move(data);
    records.push_back(std::move(r));
  }
  return Done(j, p->SaveFields(std::move(records), Bool(prm, "nohistory"), jb));
}

std::unique_ptr<job::JobResult> PartDelete(Commands& cmd, const helpers::HTTPParams* prm,
                                           const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), false);
  if (err) return j.RespondError(err);
  return Done(j, p->Delete(pid, Int(prm, "contest"), Str(prm, "filter"), j));
}

std::unique_ptr<job::JobResult> PartResetIDs(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  return Done(j, p->ResetIDs(j));
}

std::unique_ptr<job::JobResult> PartNew(Commands& cmd, const helpers::HTTPParams* prm,
                                        const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [r, err] =
      p->New(Int(prm, "bib"), Int(prm, "contest"), Bool(prm, "firstfree"), Int(prm, "copyOf"), j);
  if (err) return j.RespondError(err);
  if (Bool(prm, "v2")) return JSON(j, r);
  return JSON(j, r.Bib);
}

std::unique_ptr<job::JobResult> PartEntryFee(Commands& cmd, const helpers::HTTPParams* prm,
                                             const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  std::string bibs = Str(prm, "bibs");
  std::string pids = Str(prm, "pids");
  if (bibs.empty() && pids.empty()) return j.RespondError(BadRequest("no bibs or pids given"));
  gen::PartIDList list;
  for (int64_t v : intList(bibs.empty() ? pids : bibs)) {
    auto [pid, err] =
        bibs.empty() ? p->GetPIDFromBibOrID(0, v, true) : p->GetPIDFromBibOrID(v, 0, true);
    if (err) return j.RespondError(err);
    list.push_back(pid);
  }
  auto [fees, err] = p->EntryFeesJSON(list);
  return JSON(j, fees, err);
}

std::unique_ptr<job::JobResult> PartCreateBlanks(Commands& cmd, const helpers::HTTPParams* prm,
                                                 const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  return Done(j, p->CreateBlanks(Int(prm, "from"), Int(prm, "to"), Int(prm, "contest"),
                                 Bool(prm, "SkipExcluded"), j));
}

std::unique_ptr<job::JobResult> PartSwapBibs(Commands& cmd, const helpers::HTTPParams* prm,
                                             const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [a, aerr] = p->GetPIDFromBibOrID(Int(prm, "bib1"), Int(prm, "pid1"), true);
  if (aerr) return j.RespondError(aerr);
  auto [b, berr] = p->GetPIDFromBibOrID(Int(prm, "bib2"), Int(prm, "pid2"), true);
  if (berr) return j.RespondError(berr);
  return Done(j, p->SwapBibs(a, b, j));
}

std::unique_ptr<job::JobResult> PartResetBibs(Commands& cmd, const helpers::HTTPParams* prm,
                                              const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  int64_t first = Int(prm, "firstBib");
  if (first <= 0) first = 1;
  return Done(j, p->ResetBibs(Str(prm, "sort"), first, Bool(prm, "ranges"), Str(prm, "filter"),
                              Bool(prm, "nohistory"), j));
}

std::unique_ptr<job::JobResult> PartDataManipulation(Commands& cmd, const helpers::HTTPParams* prm,
                                                     const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  std::map<std::string, std::string> values;
  if (!j.DataBytes.empty()) {
    if (errors::Error err = Decode(j.DataBytes, values)) return j.RespondError(err);
  }
  for (int n = 1; n <= kManipulationPairs; ++n) {
    std::string field = Str(prm, "field" + std::to_string(n));
    if (!field.empty()) values[field] = Str(prm, "value" + std::to_string(n));
  }
  return Done(j, p->DataManipulation(Str(prm, "filter"), Bool(prm, "nohistory"), values, j));
}

std::unique_ptr<job::JobResult> PartClearBankInformation(Commands& cmd,
                                                         const helpers::HTTPParams* prm,
                                                         const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [pid, err] = p->GetPIDFromBibOrID(Int(prm, "bib"), Int(prm, "pid"), false);
  if (err) return j.RespondError(err);
  return Done(j, p->ClearBankInformation(pid, Int(prm, "contest"), Str(prm, "filter"), j));
}

std::unique_ptr<job::JobResult> PartFreeBib(Commands& cmd, const helpers::HTTPParams* prm,
                                            const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  auto [bib, err] =
      p->FreeBib(Bool(prm, "maxbibplus1"), Int(prm, "contest"), Int(prm, "preferred"));
  return JSON(j, bib, err);
}

std::unique_ptr<job::JobResult> PartFreeBibInRange(Commands& cmd, const helpers::HTTPParams* prm,
                                                   const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  const int64_t id = Int(prm, "rangeid");
  if (id <= 0) return j.RespondError(BadRequest("no valid rangeid given"));
  auto [bib, err] = p->FreeBibInRange(Bool(prm, "maxbibplus1"), id);
  return JSON(j, bib, err);
}

std::unique_ptr<job::JobResult> PartBibRanges(Commands& cmd, const helpers::HTTPParams* prm,
                                              const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  variant::VariantMap changes;
  if (errors::Error err = changesOf(j, changes)) return j.RespondError(err);
  auto [ranges, err] = p->BibRanges(Int(prm, "pid"), changes);
  if (err) return j.RespondError(err);
  if (ranges.empty()) return j.RespondJSON("null");
  return JSON(j, ranges);
}

std::unique_ptr<job::JobResult> PartForbiddenBibs(Commands& cmd, const helpers::HTTPParams*,
                                                  const job::OmnixJob& j) {
  Participants* p = participantsOf(cmd);
  if (!p) return NoEngine(j);
  std::vector<int64_t> bibs = p->ForbiddenBibs();
  if (bibs.empty()) return j.RespondJSON("null");
  return JSON(j, bibs);
}

}  // namespace omnix::api
