// What the route handlers of the timing areas share: reading the query
// (absent values read as zero values), decoding bodies and the raw-data
// filter, resolving participants by bib or ID, and the common refusals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/general/general.h"
#include "lib/helpers/general/http_params.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/raw_data.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/httpapi.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::api::params {

inline std::string Str(const helpers::HTTPParams* p, std::string_view n) {
  return p ? p->GetString(n) : std::string();
}
inline int64_t Int(const helpers::HTTPParams* p, std::string_view n) {
  return p ? p->GetInt(n) : 0;
}
inline decimal::Decimal Dec(const helpers::HTTPParams* p, std::string_view n) {
  return p ? p->GetDecimal(n) : decimal::Decimal();
}
inline bool Bool(const helpers::HTTPParams* p, std::string_view n) {
  return p ? p->GetBool(n) : false;
}
inline std::vector<std::string> FieldList(const helpers::HTTPParams* p, std::string_view n) {
  return helpers::SplitFieldList(Str(p, n));
}

// -400 with the message.
inline errors::Error BadRequest(std::string msg) {
  return errors::New(std::move(msg), errors::ErrNo{-400});
}

// A body or parameter that is no JSON of the expected shape: -400 with
// msg wrapped around the decoder's message.
inline errors::Error Undecodable(const errors::Error& err,
                                 std::string_view msg = "could not unmarshall JSON") {
  return errors::WithErrNo(errors::Wrap(err, errors::Msg(std::string(msg))), -400);
}

// Decodes the JSON text into v; the refusal when it does not decode.
template <class T>
errors::Error Decode(std::string_view text, T& v,
                     std::string_view msg = "could not unmarshall JSON") {
  if (errors::Error err = json::Unmarshal(text, v)) return Undecodable(err, msg);
  return nullptr;
}

// The raw-data filter of "rdFilter"; an empty parameter restricts nothing.
inline errors::Error RawDataFilter(const helpers::HTTPParams* p, model::RawDataFilter& f,
                                   std::string_view msg = "could not unmarshall JSON") {
  std::string text = Str(p, "rdFilter");
  if (text.empty()) return nullptr;
  return Decode(text, f, msg);
}

// The handlers' answer while the event has no engine.
inline std::unique_ptr<job::JobResult> NoEngine(const job::OmnixJob& j) {
  return j.RespondError(errors::New("command unknown", errors::ErrNo{-404}));
}

// The JSON of v as the answer, or the error when there is one (also when
// v has no JSON form).
template <class T>
std::unique_ptr<job::JobResult> JSON(const job::OmnixJob& j, const T& v,
                                     const errors::Error& err = nullptr) {
  if (err) return j.RespondError(err);
  auto [text, merr] = json::Marshal(v);
  if (merr) return j.RespondError(merr);
  return j.RespondJSON(std::move(text));
}

// The answer of a change: done, or the error.
inline std::unique_ptr<job::JobResult> Done(const job::OmnixJob& j, const errors::Error& err) {
  if (err) return j.RespondError(err);
  return j.Respond(job::ResponseNone, "");
}

// The participant number that the pair bibName/pidName names (a value of 0
// counts as not given): -400 "both bib and pid given", "bib not found",
// "pid not found", and, when required, "neither bib nor pid given";
// 0 when neither is given and none is required.
errors::Result<gen::PartID> PIDFromBibOrID(Commands& cmd, const helpers::HTTPParams* p,
                                           std::string_view bibName, std::string_view pidName,
                                           bool required);

// The participant formula of "filter", "bib" and "pid": ((F) AND [Bib]=b) AND [ID]=p.
std::string ParticipantFormula(const helpers::HTTPParams* p);

// The participants for which the formula is true; none restricts nothing
// (an empty formula). selectsNone tells a formula true for nobody.
struct Selection {
  gen::PartIDList pids;      // the participants; empty with an empty formula
  bool selectsNone = false;  // a formula that no participant passes
};
Selection SelectParticipants(Commands& cmd, const std::string& formula);

}  // namespace omnix::api::params
