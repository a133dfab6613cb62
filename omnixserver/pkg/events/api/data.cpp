#include "omnixserver/pkg/events/command/data/data.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "lib/helpers/general/general.h"
#include "lib/helpers/general/http_params.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::api {

namespace {

std::string param(const helpers::HTTPParams* p, std::string_view name) {
  return p == nullptr ? std::string() : p->GetString(name);
}
int64_t paramInt(const helpers::HTTPParams* p, std::string_view name) {
  return p == nullptr ? 0 : p->GetInt(name);
}
bool paramBool(const helpers::HTTPParams* p, std::string_view name) {
  return p != nullptr && p->GetBool(name);
}
std::vector<std::string> paramList(const helpers::HTTPParams* p, std::string_view name) {
  return helpers::SplitFieldList(param(p, name));
}

// White space cut at both ends.
std::string trimmed(std::string s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The routes of this file need the event's engine; a file opened without one
// does not carry them.
std::unique_ptr<job::JobResult> unknown(const job::OmnixJob& j) {
  return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
}

data::Data dataOf(Commands& cmd) { return data::Data(cmd.engine, &cmd.hub->Sync()); }

// A whole decimal number with an optional sign, nothing else.
std::optional<int64_t> wholeNumber(std::string_view s) {
  const bool plus = !s.empty() && s[0] == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || (plus && s[0] == '-')) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string QuoteFormulaText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string CompileFilter(std::string_view filter, std::string_view contest, std::string_view sex,
                          int64_t timeSet, int64_t bib) {
  std::vector<std::string> terms;
  if (std::optional<int64_t> n = wholeNumber(contest)) {
    if (*n > 0) terms.push_back("[Contest]=" + std::to_string(*n));
  } else if (!contest.empty()) {
    terms.push_back("[Contest] IN " + QuoteFormulaText(contest));
  }
  if (!sex.empty()) terms.push_back("[Sex]=" + QuoteFormulaText(sex));
  if (timeSet > 0) terms.push_back("[TimeSet" + std::to_string(timeSet) + "]");
  if (bib > 0) terms.push_back("[Bib]=" + std::to_string(bib));
  if (!filter.empty()) {
    terms.push_back(terms.empty() ? std::string(filter) : "(" + std::string(filter) + ")");
  }
  std::string out;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) out.append(" AND ");
    out.append(terms[i]);
  }
  return out;
}

std::unique_ptr<job::JobResult> DataCount(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j) {
  const std::string filter =
      CompileFilter(param(params, "filter"), param(params, "filtercontest"),
                    param(params, "filtersex"), paramInt(params, "filtertimeset"), 0);
  if (cmd.engine == nullptr || cmd.hub == nullptr) {
    // Without the engine no formula can be evaluated: only the plain count
    // is answered, never a count that ignores the filter.
    if (!filter.empty()) return unknown(j);
    return j.RespondJSON(std::to_string(cmd.file->Tables().Participants()->Count()));
  }
  return j.RespondJSON(std::to_string(dataOf(cmd).Count(filter)));
}

std::unique_ptr<job::JobResult> DataList(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j) {
  if (cmd.engine == nullptr || cmd.hub == nullptr) return unknown(j);
  data::ListRequest r;
  r.fields = paramList(params, "fields");
  r.filter = CompileFilter(param(params, "filter"), param(params, "filtercontest"),
                           param(params, "filtersex"), paramInt(params, "filtertimeset"),
                           paramInt(params, "filterbib"));
  r.sort = paramList(params, "sort");
  r.groups = paramList(params, "groups");
  r.limitFrom = paramInt(params, "limitfrom");
  r.limitTo = paramInt(params, "limitto");
  r.listFormat = param(params, "listformat");
  r.multiplierField = param(params, "multiplierfield");
  r.selectorResult = param(params, "selectorresult");
  r.dateFormat = helpers::GetDateLayout(param(params, "dateformat"));
  auto [out, err] = dataOf(cmd).List(r);
  if (err) return j.RespondError(err);
  return j.Respond(out.code, std::move(out.bytes));
}

std::unique_ptr<job::JobResult> DataTransformation(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j) {
  if (cmd.engine == nullptr || cmd.hub == nullptr) return unknown(j);
  std::vector<std::string> rows = paramList(params, "rowfield");
  return j.RespondJSON(dataOf(cmd).Transformation(
      param(params, "colfield"), rows, param(params, "filter"), paramInt(params, "mode"),
      param(params, "field"), paramBool(params, "sortbyvalue"), paramBool(params, "sortdesc"),
      param(params, "selector")));
}

std::unique_ptr<job::JobResult> DataEval(Commands& cmd, const helpers::HTTPParams*,
                                         const job::OmnixJob& j) {
  if (cmd.engine == nullptr || cmd.hub == nullptr) return unknown(j);
  // The codec reads null as "absent": kept visible here so that a null
  // instead of a list, or in place of a formula, is refused rather than
  // evaluated as an empty formula.
  std::optional<std::vector<std::optional<std::string>>> body;
  errors::Error err = json::Unmarshal(j.DataBytes, body);
  if (!err && !body) err = errors::New("the body is not a list of formula texts");
  if (!err && std::ranges::any_of(*body, [](const auto& e) { return !e.has_value(); })) {
    err = errors::New("a formula of the list is null");
  }
  if (err) {
    return j.RespondError(
        errors::New("could not unmarshall JSON: " + errors::Text(err), errors::ErrNo{400}));
  }
  std::vector<std::string> expressions;
  expressions.reserve(body->size());
  for (std::optional<std::string>& e : *body) expressions.push_back(std::move(*e));
  // An answer of the API: every value in the codec's form (empty as null,
  // floats in their shortest form that reads back); a value without a JSON
  // form (an infinite float) fails the answer with the codec's error.
  std::string out = "[";
  const std::vector<variant::Variant> values = dataOf(cmd).Eval(expressions);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(',');
    if (errors::Error merr = values[i].AppendMarshalJSON(out)) return j.RespondError(merr);
  }
  out.push_back(']');
  return j.RespondJSON(std::move(out));
}

std::unique_ptr<job::JobResult> DataMapData(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j) {
  if (cmd.engine == nullptr || cmd.hub == nullptr) return unknown(j);
  auto [m, err] = dataOf(cmd).GetMapData(trimmed(param(params, "labelexpr")),
                                         trimmed(param(params, "tooltipexpr")),
                                         trimmed(param(params, "filterexpr")));
  if (err) return j.RespondError(err);
  if (!m) return j.RespondJSON("null");
  auto [out, merr] = json::Marshal(*m);
  if (merr) return j.RespondError(merr);
  return j.RespondJSON(std::move(out));
}

}  // namespace omnix::api
