// The routes of the event's definitions: "agegroups", "bibranges",
// "chipfile", "contests", "fields", "entryfees", "overwritevalues",
// "results", "splits", "table" and "teamscores". Each reads its query and
// body and calls one command object of the event's hub.
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "model/date/date.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/entities.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

errors::Error noID() { return BadRequest("no id given"); }

// Whether the event carries the definition commands.
bool carried(const Commands& cmd) {
  return cmd.engine != nullptr && cmd.hub != nullptr && cmd.hub->Contests != nullptr;
}

// The whole decimal number of text, or 0 when it is none.
int64_t wholeNumber(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

}  // namespace

std::vector<int64_t> IDList(std::string_view text) {
  std::vector<int64_t> ids;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    ids.push_back(wholeNumber(piece));
    if (comma == std::string_view::npos) return ids;
    start = comma + 1;
  }
}

model::Contest NewContestModel() {
  model::Contest c;
  c.Sex = "m/f";
  c.LengthUnit = "m";
  c.TimeFormat = "hh:mm:ss";
  c.TimeRounding = 4;
  c.Laps = 1;
  c.AgeStart = date::New(1900, 1, 1);
  c.AgeEnd = date::New(2100, 12, 31);
  return c;
}

// ---- agegroups ----

std::unique_ptr<job::JobResult> AgeGroupsGet(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [list, err] =
      cmd.hub->AgeGroups->Get(Int(p, "contest"), Int(p, "agegroupset") + Int(p, "set"),
                              Str(p, "name"), Bool(p, "generatepercontest"));
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> AgeGroupsDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return Done(j, cmd.hub->AgeGroups->Delete(Int(p, "id"), Int(p, "contest"),
                                            Int(p, "AGSet") + Int(p, "set"), j));
}

std::unique_ptr<job::JobResult> AgeGroupsSave(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::AgeGroup> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->AgeGroups->Save(list, j);
  return JSON(j, ids, err);
}

std::unique_ptr<job::JobResult> AgeGroupsReassign(Commands& cmd, const helpers::HTTPParams* p,
                                                  const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  participantscmd::Participants* parts = cmd.hub->Participants();
  if (parts == nullptr) return NoEngine(j);
  // Neither bib nor pid: every participant.
  auto [pid, err] = parts->GetPIDFromBibOrID(Int(p, "bib"), Int(p, "pid"), false);
  if (err) return j.RespondError(err);
  return Done(
      j, parts->ReassignAgeGroupsWriteJob(Int(p, "contest"), pid, Int(p, "AGSet") + Int(p, "set"),
                                          Bool(p, "addonly"), j));
}

// ---- bibranges ----

std::unique_ptr<job::JobResult> BibRangesGet(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [r, err] = cmd.hub->BibRanges->GetByID(id);
    return JSON(j, r, err);
  }
  if (int64_t contest = Int(p, "contest"); contest != 0) {
    auto [list, err] = cmd.hub->BibRanges->GetByContest(contest);
    return JSON(j, list, err);
  }
  auto [list, err] = cmd.hub->BibRanges->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> BibRangesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return Done(j, cmd.hub->BibRanges->Delete(Int(p, "id"), j));
}

std::unique_ptr<job::JobResult> BibRangesSave(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::BibRange> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->BibRanges->Save(list, j);
  return JSON(j, ids, err);
}

// ---- chipfile ----

std::unique_ptr<job::JobResult> ChipFileGet(Commands& cmd, const helpers::HTTPParams*,
                                            const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [text, err] = cmd.hub->Chipfile->Get();
  if (err) return j.RespondError(err);
  return j.Respond(job::ResponseJSON, std::move(text));
}

std::unique_ptr<job::JobResult> ChipFileClear(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return Done(j, cmd.hub->Chipfile->Clear(j));
}

std::unique_ptr<job::JobResult> ChipFileSave(Commands& cmd, const helpers::HTTPParams*,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return Done(j, cmd.hub->Chipfile->Save(j.DataBytes, j));
}

// ---- contests ----

std::unique_ptr<job::JobResult> ContestsGet(Commands& cmd, const helpers::HTTPParams* p,
                                            const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [c, err] = cmd.hub->Contests->GetByID(id);
    return JSON(j, c, err);
  }
  auto [list, err] = cmd.hub->Contests->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> ContestsDelete(Commands& cmd, const helpers::HTTPParams* p,
                                               const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return Done(j, cmd.hub->Contests->Delete(id, j));
}

namespace {

// The ID of a contest body, read when no OldID is given.
struct contestID {
  int64_t ID = 0;
  static constexpr auto JsonFields() { return std::tuple{json::Field("ID", &contestID::ID)}; }
};

}  // namespace

std::unique_ptr<job::JobResult> ContestsSave(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  int64_t oldID = Int(p, "OldID");
  if (oldID <= 0) {
    contestID only;
    if (errors::Error err = Decode(j.DataBytes, only)) return j.RespondError(err);
    oldID = only.ID;
  }
  // The body changes the stored contest, or the defaults of a new one: keys
  // it leaves out keep their values.
  model::Contest c = NewContestModel();
  if (oldID > 0) {
    if (auto [stored, err] = cmd.hub->Contests->GetByID(oldID); !err) c = std::move(stored);
  }
  if (errors::Error err = Decode(j.DataBytes, c)) return j.RespondError(err);
  auto [id, err] = cmd.hub->Contests->Save(oldID, std::move(c), j);
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::to_string(id));
}

// ---- fields (custom fields) ----

std::unique_ptr<job::JobResult> CustomFieldsGet(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [f, err] = cmd.hub->CustomFields->GetByID(id);
    return JSON(j, f, err);
  }
  auto [list, err] = cmd.hub->CustomFields->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> CustomFieldsDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                   const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  return Done(j, cmd.hub->CustomFields->Delete(Int(p, "id"), j));
}

std::unique_ptr<job::JobResult> CustomFieldsSave(Commands& cmd, const helpers::HTTPParams*,
                                                 const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::CustomField> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->CustomFields->Save(list, j);
  return JSON(j, ids, err);
}

// ---- entryfees ----

std::unique_ptr<job::JobResult> EntryFeesGet(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [f, err] = cmd.hub->EntryFees->GetByID(id);
    return JSON(j, f, err);
  }
  if (!Str(p, "contest").empty()) {
    auto [list, err] = cmd.hub->EntryFees->GetByContest(Int(p, "contest"));
    return JSON(j, list, err);
  }
  auto [list, err] = cmd.hub->EntryFees->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> EntryFeesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return Done(j, cmd.hub->EntryFees->Delete(id, j));
}

std::unique_ptr<job::JobResult> EntryFeesSave(Commands& cmd, const helpers::HTTPParams*,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::EntryFee> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->EntryFees->Save(list, j);
  return JSON(j, ids, err);
}

// ---- overwritevalues ----

std::unique_ptr<job::JobResult> OverwriteValuesCount(Commands& cmd, const helpers::HTTPParams* p,
                                                     const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [pid, perr] = PIDFromBibOrID(cmd, p, "bib", "pid", false);
  if (perr) return j.RespondError(perr);
  auto [n, err] =
      cmd.hub->OverwriteValues->Count(pid, Int(p, "result"), Int(p, "contest"), Str(p, "filter"));
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::to_string(n));
}

std::unique_ptr<job::JobResult> OverwriteValuesDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                      const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [pid, perr] = PIDFromBibOrID(cmd, p, "bib", "pid", false);
  if (perr) return j.RespondError(perr);
  return Done(j, cmd.hub->OverwriteValues->Delete(pid, Int(p, "result"), Int(p, "contest"),
                                                  Str(p, "filter"), j));
}

std::unique_ptr<job::JobResult> OverwriteValuesSave(Commands& cmd, const helpers::HTTPParams* p,
                                                    const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [pid, perr] = PIDFromBibOrID(cmd, p, "bib", "pid", false);
  if (perr) return j.RespondError(perr);
  return Done(j, cmd.hub->OverwriteValues->Save(pid, Int(p, "result"), Dec(p, "value"), j));
}

// ---- results ----

std::unique_ptr<job::JobResult> ResultsGet(Commands& cmd, const helpers::HTTPParams* p,
                                           const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [r, err] = cmd.hub->Results->GetByID(id);
    return JSON(j, r, err);
  }
  auto [list, err] =
      cmd.hub->Results->Get(Str(p, "name"), Bool(p, "onlyFormulas"), Bool(p, "NoFormulas"));
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> ResultsDelete(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::string text = Str(p, "id");
  if (text.empty()) return j.RespondError(noID());
  return Done(j, cmd.hub->Results->Delete(IDList(text), j));
}

namespace {

// The OldID beside each result of a "results/save" body.
struct oldIDOnly {
  int64_t OldID = 0;
  static constexpr auto JsonFields() { return std::tuple{json::Field("OldID", &oldIDOnly::OldID)}; }
};

}  // namespace

std::unique_ptr<job::JobResult> ResultsSave(Commands& cmd, const helpers::HTTPParams*,
                                            const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::Result> defs;
  if (errors::Error err = Decode(j.DataBytes, defs)) return j.RespondError(err);
  std::vector<oldIDOnly> oldIDs;
  if (errors::Error err = Decode(j.DataBytes, oldIDs)) return j.RespondError(err);
  std::vector<results::ResultWithOldID> items(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    static_cast<model::Result&>(items[i]) = std::move(defs[i]);
    items[i].OldID = i < oldIDs.size() ? oldIDs[i].OldID : 0;
  }
  return Done(j, cmd.hub->Results->Save(std::move(items), j));
}

// ---- splits ----

std::unique_ptr<job::JobResult> SplitsGet(Commands& cmd, const helpers::HTTPParams* p,
                                          const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [s, err] = cmd.hub->Splits->GetByID(id);
    return JSON(j, s, err);
  }
  if (int64_t contest = Int(p, "contest"); contest != 0) {
    auto [list, err] = cmd.hub->Splits->GetByContest(contest);
    return JSON(j, list, err);
  }
  auto [list, err] = cmd.hub->Splits->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> SplitsDelete(Commands& cmd, const helpers::HTTPParams* p,
                                             const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::string text = Str(p, "id");
  if (text.empty()) return j.RespondError(noID());
  return Done(j, cmd.hub->Splits->Delete(IDList(text), j));
}

std::unique_ptr<job::JobResult> SplitsSave(Commands& cmd, const helpers::HTTPParams*,
                                           const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::Split> list;
  if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  auto [ids, err] = cmd.hub->Splits->Save(list, j);
  return JSON(j, ids, err);
}

// ---- table ----

std::unique_ptr<job::JobResult> TableGet(Commands& cmd, const helpers::HTTPParams*,
                                         const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  auto [list, err] = cmd.hub->Table->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> TableSave(Commands& cmd, const helpers::HTTPParams*,
                                          const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  std::vector<model::TableValue> list;
  if (!j.DataBytes.empty()) {
    if (errors::Error err = Decode(j.DataBytes, list)) return j.RespondError(err);
  }
  return Done(j, cmd.hub->Table->Save(list, j));
}

// ---- teamscores ----

std::unique_ptr<job::JobResult> TeamScoresGet(Commands& cmd, const helpers::HTTPParams* p,
                                              const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  if (int64_t id = Int(p, "id"); id != 0) {
    auto [t, err] = cmd.hub->TeamScores->GetByID(id);
    if (err) return j.RespondError(err);
    return JSON(j, std::vector<model::TeamScore>{std::move(t)});
  }
  auto [list, err] = cmd.hub->TeamScores->Get();
  return JSON(j, list, err);
}

std::unique_ptr<job::JobResult> TeamScoresDelete(Commands& cmd, const helpers::HTTPParams* p,
                                                 const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  const int64_t id = Int(p, "id");
  if (id <= 0) return j.RespondError(noID());
  return Done(j, cmd.hub->TeamScores->Delete(id, j));
}

std::unique_ptr<job::JobResult> TeamScoresSave(Commands& cmd, const helpers::HTTPParams*,
                                               const job::OmnixJob& j) {
  if (!carried(cmd)) return NoEngine(j);
  model::TeamScore t;
  if (errors::Error err = Decode(j.DataBytes, t)) return j.RespondError(err);
  auto [id, err] = cmd.hub->TeamScores->Save(std::move(t), j);
  if (err) return j.RespondError(err);
  return j.RespondJSON(std::to_string(id));
}

}  // namespace omnix::api
