#include "omnixbase/omnixclient/rawdata.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/serialize.hpp>

#include "model/records/codec.h"
#include "omnixbase/omnixclient/answer_stream.h"

namespace omnix::omnixclient {

namespace {

// The filter's JSON object; its fields are plain values that always encode.
std::string FilterJSON(const model::RawDataFilter& f) { return json::Marshal(f).value; }

// A list of names, null when none is given.
std::string NamesJSON(const std::optional<std::vector<std::string>>& v) {
  return json::Marshal(v).value;
}

ExportCell ToCell(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return std::monostate{};
    case boost::json::kind::bool_:
      return v.get_bool();
    case boost::json::kind::int64:
      return static_cast<double>(v.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(v.get_uint64());
    case boost::json::kind::double_:
      return v.get_double();
    case boost::json::kind::string:
      return std::string(v.get_string());
    default:
      return boost::json::serialize(v);
  }
}

// The answer decoded into T; unlike DecodeAnswer, what was decoded before a
// decoding error is kept.
template <class T>
errors::Result<T> DecodeKeeping(omnixconn::ExecResult r) {
  errors::Result<T> out;
  auto [text, err] = ReadAnswerText(std::move(r));
  if (err) {
    out.err = std::move(err);
    return out;
  }
  out.err = json::Unmarshal(text, out.value);
  return out;
}

}  // namespace

errors::Result<std::vector<model::RawDataWithAdditionalFields>> RawData::Get(
    const Identifier& id, const std::string& filter, const model::RawDataFilter& rdFilter,
    const std::optional<std::vector<std::string>>& addFields, int64_t firstRow, int64_t maxRows,
    const std::string& sortBy) const {
  return DecodeAnswer<std::vector<model::RawDataWithAdditionalFields>>(
      conn_->Request("rawdata/get")
          .Int(id.Name, id.Value)
          .String("filter", filter)
          .String("rdFilter", FilterJSON(rdFilter))
          .String("addFields", NamesJSON(addFields))
          .Int("firstRow", firstRow)
          .Int("maxRows", maxRows)
          .String("sortBy", sortBy)
          .Exec(""));
}

errors::Result<std::vector<ExportRow>> RawData::Export(
    const Identifier& id, const std::string& filter, const model::RawDataFilter& rdFilter,
    const std::optional<std::vector<std::string>>& fields, const std::string& sortBy) const {
  omnixconn::ExecResult r = conn_->Request("rawdata/export")
                                .Int(id.Name, id.Value)
                                .String("filter", filter)
                                .String("rdFilter", FilterJSON(rdFilter))
                                .String("fields", NamesJSON(fields))
                                .String("sortBy", sortBy)
                                .Exec("");
  if (r.err) return {{}, std::move(r.err)};
  boost::json::monotonic_resource mr;
  auto [doc, err] = ParseAnswerStream(r.data.get(), &mr);
  if (err) return {{}, std::move(err)};
  if (doc.is_null()) return {{}, nullptr};
  const boost::json::array* rows = doc.if_array();
  if (!rows) return {{}, errors::New("json: cannot read rows from the answer")};
  std::vector<ExportRow> out;
  out.reserve(rows->size());
  for (const boost::json::value& row : *rows) {
    const boost::json::array* cells = row.if_array();
    if (!cells) return {{}, errors::New("json: cannot read a row from the answer")};
    ExportRow& o = out.emplace_back();
    o.reserve(cells->size());
    for (const boost::json::value& c : *cells) o.push_back(ToCell(c));
  }
  return {std::move(out), nullptr};
}

errors::Result<int64_t> RawData::Count(const Identifier& id, const std::string& filter,
                                       const model::RawDataFilter& rdFilter) const {
  return DecodeKeeping<int64_t>(conn_->Request("rawdata/count")
                                    .Int(id.Name, id.Value)
                                    .String("filter", filter)
                                    .String("rdFilter", FilterJSON(rdFilter))
                                    .Exec(""));
}

errors::Result<model::RawDataDistinctValues> RawData::DistinctValues() const {
  return DecodeKeeping<model::RawDataDistinctValues>(
      conn_->Request("rawdata/distinctvalues").Exec(""));
}

errors::Error RawData::SetInvalid(int64_t id, bool invalid) const {
  return CheckAnswer(
      conn_->Request("rawdata/setinvalid").Int("id", id).Bool("invalid", invalid).Exec(""));
}

errors::Error RawData::SetInvalidBatch(const std::string& filter,
                                       const model::RawDataFilter& rdFilter, bool invalid) const {
  return CheckAnswer(conn_->Request("rawdata/setinvalidbatch")
                         .String("filter", filter)
                         .String("rdFilter", FilterJSON(rdFilter))
                         .Bool("invalid", invalid)
                         .Exec(""));
}

errors::Error RawData::DeleteID(int64_t id) const {
  return CheckAnswer(conn_->Request("rawdata/deleteid").Int("id", id).Exec(""));
}

errors::Error RawData::Delete(const Identifier& id, const std::string& filter,
                              const model::RawDataFilter& rdFilter) const {
  return CheckAnswer(conn_->Request("rawdata/delete")
                         .Int(id.Name, id.Value)
                         .String("filter", filter)
                         .String("rdFilter", FilterJSON(rdFilter))
                         .Exec(""));
}

errors::Error RawData::AddManual(const std::string& timingPoint, int64_t bib,
                                 const decimal::Decimal& time, bool addT0) const {
  return CheckAnswer(conn_->Request("rawdata/addmanual")
                         .String("timingPoint", timingPoint)
                         .Int("bib", bib)
                         .Decimal("time", time)
                         .Bool("addT0", addT0)
                         .Exec(""));
}

errors::Error RawData::Copy(const Identifier& from, const Identifier& to) const {
  return CheckAnswer(conn_->Request("rawdata/copy")
                         .Int(from.Name + "From", from.Value)
                         .Int(to.Name + "To", to.Value)
                         .Exec(""));
}

errors::Error RawData::Swap(const Identifier& id1, const Identifier& id2) const {
  return CheckAnswer(conn_->Request("rawdata/swap")
                         .Int(id1.Name + "1", id1.Value)
                         .Int(id2.Name + "2", id2.Value)
                         .Exec(""));
}

errors::Result<std::vector<model::RawDataRule>> RawDataRules::GetAll() const {
  return DecodeAnswer<std::vector<model::RawDataRule>>(conn_->Request("rawdatarules/get").Exec(""));
}

errors::Result<std::vector<int64_t>> RawDataRules::Save(
    const std::vector<model::RawDataRule>& items) const {
  auto [body, err] = json::Marshal(items);
  if (err) return {{}, std::move(err)};
  return DecodeAnswer<std::vector<int64_t>>(
      conn_->Request("rawdatarules/save").Exec(std::move(body)));
}

errors::Error RawDataRules::Delete(int64_t id) const {
  return CheckAnswer(conn_->Request("rawdatarules/delete").Int("id", id).Exec(""));
}

}  // namespace omnix::omnixclient
