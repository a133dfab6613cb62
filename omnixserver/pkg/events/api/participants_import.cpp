#include "omnixserver/pkg/events/api/participants_import.h"

#include <string>
#include <vector>

#include "lib/helpers/general/http_params.h"
#include "model/variant/variant_codec.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

namespace {

participantscmd::Participants& participantsOf(Commands& cmd) { return *cmd.hub->Participants(); }

// The typed text cut into terms: trimmed, split at every single blank,
// empty pieces dropped.
std::vector<std::string> searchTerms(std::string_view text) {
  std::vector<std::string> terms;
  const char* ws = " \t\r\n\v\f";
  size_t b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return terms;
  text = text.substr(b, text.find_last_not_of(ws) - b + 1);
  size_t start = 0;
  while (start <= text.size()) {
    size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) blank = text.size();
    if (blank > start) terms.emplace_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return terms;
}

}  // namespace

std::unique_ptr<job::JobResult> PartSearch(Commands& cmd, const helpers::HTTPParams* p,
                                           const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Participants()) return NoEngine(j);
  std::vector<std::string> terms = searchTerms(Str(p, "term"));
  if (terms.empty()) return j.RespondError(BadRequest("no term given"));
  std::vector<std::string> ret = FieldList(p, "returnfields");
  auto [rows, err] = participantsOf(cmd).Search(terms, ret);
  return JSON(j, rows, err);
}

std::unique_ptr<job::JobResult> PartFrequentClubs(Commands& cmd, const helpers::HTTPParams* p,
                                                  const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Participants()) return NoEngine(j);
  auto [clubs, err] = participantsOf(cmd).FrequentClubs(Str(p, "wildcard"), Int(p, "maxNumber"));
  return JSON(j, clubs, err);
}

std::unique_ptr<job::JobResult> PartImport(Commands& cmd, const helpers::HTTPParams* p,
                                           const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Participants()) return NoEngine(j);
  std::vector<std::vector<variant::Variant>> table;
  if (errors::Error err = Decode(j.DataBytes, table)) return j.RespondError(err);
  return participantsOf(cmd).Import(table, Bool(p, "addParticipants"),
                                    Bool(p, "updateParticipants"), Int(p, "identityCols"), j);
}

std::unique_ptr<job::JobResult> PartImportOmnix(Commands& cmd, const helpers::HTTPParams* p,
                                                const job::OmnixJob& j) {
  if (!cmd.hub || !cmd.hub->Participants()) return NoEngine(j);
  auto [res, err] = participantsOf(cmd).ImportOmnix(
      j.DataBytes, Str(p, "filter"), Str(p, "identity"), Bool(p, "addParticipants"),
      Bool(p, "updateParticipants"), Int(p, "contestFrom"), Int(p, "contestTo"),
      Int(p, "timesFrom"), Int(p, "timesTo"), Bool(p, "importRawData"), j);
  return JSON(j, res, err);
}

}  // namespace omnix::api
