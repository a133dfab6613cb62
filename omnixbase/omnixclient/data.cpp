#include "omnixbase/omnixclient/data.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <charconv>

#include "lib/helpers/query.h"
#include "model/variant/variant_json.h"
#include "omnixbase/omnixclient/answer_stream.h"

namespace omnix::omnixclient {

namespace {

// A JSON list of texts, null when absent; the empty text when it cannot be
// encoded (the server then refuses the query).
std::string JSONList(const std::optional<std::vector<std::string>>& v) {
  return json::Marshal(v).value;
}

// A cell as a value. Numbers of JSON text are floats, whatever their form.
variant::Variant Cell(const boost::json::value& v, bool datesHashed) {
  switch (v.kind()) {
    case boost::json::kind::int64:
      return variant::RFloat(static_cast<double>(v.get_int64()));
    case boost::json::kind::uint64:
      return variant::RFloat(static_cast<double>(v.get_uint64()));
    case boost::json::kind::double_:
      return variant::RFloat(v.get_double());
    default:
      return variant::ToVariant2(v, datesHashed);
  }
}

errors::Result<std::vector<variant::Variant>> Cells(const boost::json::value& v, bool datesHashed) {
  const boost::json::array* a = v.if_array();
  if (!a) return {{}, errors::New("json: cannot read a list of values from the answer")};
  std::vector<variant::Variant> out;
  out.reserve(a->size());
  for (const boost::json::value& c : *a) out.push_back(Cell(c, datesHashed));
  return {std::move(out), nullptr};
}

}  // namespace

errors::Result<Rows> ReadTable(job::Reader* body, bool datesHashed) {
  boost::json::monotonic_resource mr;
  auto [doc, err] = ParseAnswerStream(body, &mr);
  if (err) return {{}, std::move(err)};
  if (doc.is_null()) return {{}, nullptr};
  const boost::json::array* rows = doc.if_array();
  if (!rows) return {{}, errors::New("json: cannot read a table from the answer")};
  Rows out;
  out.reserve(rows->size());
  for (const boost::json::value& row : *rows) {
    auto [cells, cerr] = Cells(row, datesHashed);
    if (cerr) return {{}, std::move(cerr)};
    out.push_back(std::move(cells));
  }
  return {std::move(out), nullptr};
}

std::string ListRoute(const std::string& format, const ListQuery& q,
                      const std::string& dateFormat) {
  std::string r = "data/list?fields=";
  helpers::AppendQueryEscaped(r, JSONList(q.Fields));
  r += "&filter=";
  helpers::AppendQueryEscaped(r, q.Filter);
  r += "&sort=";
  helpers::AppendQueryEscaped(r, JSONList(q.Sort));
  r += "&listformat=";
  helpers::AppendQueryEscaped(r, format);
  if (!q.FilterContests.empty()) {
    std::string ids;
    for (size_t i = 0; i < q.FilterContests.size(); ++i) {
      if (i > 0) ids.push_back(',');
      ids += std::to_string(q.FilterContests[i]);
    }
    r += "&filterContest=";
    helpers::AppendQueryEscaped(r, ids);
  }
  if (q.LimitFrom != 0) r += "&limitFrom=" + std::to_string(q.LimitFrom);
  if (q.LimitTo != 0) r += "&limitto=" + std::to_string(q.LimitTo);
  if (!q.GroupFields.empty()) {
    r += "&groups=";
    helpers::AppendQueryEscaped(r, json::Marshal(q.GroupFields).value);
  }
  if (!q.MultiplierField.empty()) {
    r += "&multiplierField=";
    helpers::AppendQueryEscaped(r, q.MultiplierField);
  }
  if (!q.SelectorResult.empty()) {
    r += "&selectorResult=";
    helpers::AppendQueryEscaped(r, q.SelectorResult);
  }
  if (!dateFormat.empty()) {
    r += "&dateformat=";
    helpers::AppendQueryEscaped(r, dateFormat);
  }
  return r;
}

errors::Result<int64_t> Data::Counter(const std::string& filter,
                                      const variant::Variant& contest) const {
  std::string route =
      "data/count?filterContest=" + helpers::QueryEscape(variant::ToString(contest));
  if (!filter.empty()) route += "&filter=" + helpers::QueryEscape(filter);
  auto [text, err] = ReadAnswerText(conn_->Exec(route, ""));
  if (err) return {0, std::move(err)};
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) n = 0;
  return {n, nullptr};
}

errors::Result<std::unique_ptr<job::Reader>> Data::GetRaw(const std::string& format,
                                                          const ListQuery& q,
                                                          const std::string& dateFormat) const {
  omnixconn::ExecResult r = conn_->Exec(ListRoute(format, q, dateFormat), "");
  if (r.err) return {nullptr, std::move(r.err)};
  return {std::move(r.data), nullptr};
}

errors::Result<Rows> Data::Get(const ListQuery& q) const {
  auto [body, err] = GetRaw("json#", q, "");
  if (err) return {{}, std::move(err)};
  return ReadTable(body.get(), true);
}

errors::Result<std::vector<variant::VariantMap>> Data::GetMaps(const ListQuery& q) const {
  auto [rows, err] = Get(q);
  if (err) return {{}, std::move(err)};
  const std::vector<std::string> none;
  const std::vector<std::string>& fields = q.Fields ? *q.Fields : none;
  std::vector<variant::VariantMap> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    if (row.size() < fields.size()) return {{}, errors::New("omnix response invalid")};
    variant::VariantMap m;
    for (size_t i = 0; i < fields.size(); ++i) m[fields[i]] = std::move(row[i]);
    out.push_back(std::move(m));
  }
  return {std::move(out), nullptr};
}

errors::Result<Rows> Data::Transformation(const std::string& colField,
                                           const std::vector<std::string>& rowFields,
                                           const std::string& filter, const std::string& field,
                                           int64_t mode, bool sortByValue,
                                           const std::string& selector) const {
  omnixconn::ExecResult r = conn_->Request("data/transformation")
                                .String("colfield", colField)
                                .JSON("rowfield", rowFields)
                                .String("filter", filter)
                                .String("field", field)
                                .Int("mode", mode)
                                .Bool("sortByValue", sortByValue)
                                .String("selector", selector)
                                .Exec("");
  if (r.err) return {{}, std::move(r.err)};
  return ReadTable(r.data.get(), false);
}

errors::Result<std::vector<variant::Variant>> Data::Eval(
    const std::vector<std::string>& expressions) const {
  auto [body, err] = json::Marshal(expressions);
  if (err) return {{}, std::move(err)};
  omnixconn::ExecResult r = conn_->Exec("data/eval", body);
  if (r.err) return {{}, std::move(r.err)};
  boost::json::monotonic_resource mr;
  auto [doc, perr] = ParseAnswerStream(r.data.get(), &mr);
  if (perr) return {{}, std::move(perr)};
  if (doc.is_null()) return {{}, nullptr};
  return Cells(doc, false);
}

}  // namespace omnix::omnixclient
