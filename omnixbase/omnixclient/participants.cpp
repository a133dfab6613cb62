#include "omnixbase/omnixclient/participants.h"

#include "model/records/codec.h"

namespace omnix::omnixclient {

namespace {

// The integers in decimal joined by ",".
std::string JoinInts(const std::vector<int64_t>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(v[i]);
  }
  return out;
}

// Bodies whose encoding the calls do not check: what cannot be encoded goes
// as an empty body, which the server refuses.
template <class T>
std::string Unchecked(const T& v) {
  return json::Marshal(v).value;
}
std::string Unchecked(const variant::VariantMap& m) { return m.MarshalJSON().value; }

}  // namespace

errors::Result<variant::VariantMap> Participants::GetFields(
    const Identifier& id, const std::vector<std::string>& fields) const {
  return DecodeAnswer<variant::VariantMap>(
      conn_->Request("part/getfields").Int(id.Name, id.Value).Exec(Unchecked(fields)));
}

errors::Result<variant::VariantMap> Participants::GetFieldsWithChanges(
    const Identifier& id, const std::vector<std::string>& fields,
    const variant::VariantMap& changes) const {
  return DecodeAnswer<variant::VariantMap>(conn_->Request("part/getfieldswithchanges")
                                               .Int(id.Name, id.Value)
                                               .JSON("fields", fields)
                                               .Exec(Unchecked(changes)));
}

errors::Result<variant::Variant> Participants::GetField(const Identifier& id,
                                                        const std::string& field) const {
  auto [m, err] = GetFields(id, {field});
  if (err) return {{}, std::move(err)};
  auto it = m.find(field);
  if (it == m.end()) return {{}, nullptr};
  return {it->second, nullptr};
}

errors::Result<model::ParticipantNewResponse> Participants::New(int64_t bib, int64_t contest,
                                                                bool firstFree) const {
  return DecodeAnswer<model::ParticipantNewResponse>(conn_->Request("part/new")
                                                         .Int("bib", bib)
                                                         .Int("contest", contest)
                                                         .Bool("firstFree", firstFree)
                                                         .String("v2", "1")
                                                         .Exec(""));
}

errors::Error Participants::SaveValue(const Identifier& id, const std::string& field,
                                      const variant::Variant& value, bool noHistory) const {
  return CheckAnswer(conn_->Request("part/savevalue")
                         .Int(id.Name, id.Value)
                         .String("fieldname", field)
                         .Variant("value", value)
                         .Bool("nohistory", noHistory)
                         .Exec(""));
}

errors::Error Participants::SaveFields(const Identifier& id, const variant::VariantMap& fields,
                                       bool noHistory) const {
  auto [body, err] = fields.MarshalJSON();
  if (err) return err;
  return CheckAnswer(conn_->Request("part/savefields")
                         .Int(id.Name, id.Value)
                         .Bool("nohistory", noHistory)
                         .Exec(std::move(body)));
}

errors::Error Participants::SaveFieldsWithUserName(const Identifier& id,
                                                   const variant::VariantMap& fields,
                                                   const std::string& userName) const {
  auto [body, err] = fields.MarshalJSON();
  if (err) return err;
  return CheckAnswer(conn_->Request("part/savefields")
                         .Int(id.Name, id.Value)
                         .String("username", userName)
                         .Exec(std::move(body)));
}

errors::Error Participants::SaveValueArray(const std::vector<model::SaveValueArrayItem>& values,
                                           bool noHistory) const {
  if (values.empty()) return nullptr;
  return CheckAnswer(
      conn_->Request("part/savevaluearray").Bool("nohistory", noHistory).Exec(Unchecked(values)));
}

errors::Error Participants::Delete(const Identifier& id, int64_t contestID,
                                   const std::string& filter) const {
  return CheckAnswer(conn_->Request("part/delete")
                         .Int(id.Name, id.Value)
                         .Int("contest", contestID)
                         .String("filter", filter)
                         .Exec(""));
}

errors::Error Participants::DataManipulation(const std::map<std::string, std::string>& fields,
                                             const std::string& filter, bool noHistory) const {
  auto [body, err] = json::Marshal(fields);
  if (err) return err;
  return CheckAnswer(conn_->Request("part/datamanipulation")
                         .String("filter", filter)
                         .Bool("nohistory", noHistory)
                         .Exec(std::move(body)));
}

errors::Result<model::ImportResult> Participants::Import(
    const std::vector<std::vector<std::string>>& data, bool addParticipants,
    bool updateParticipants, int64_t identityColumns) const {
  return DecodeAnswer<model::ImportResult>(conn_->Request("part/import")
                                               .Bool("addParticipants", addParticipants)
                                               .Bool("updateParticipants", updateParticipants)
                                               .Int("identityCols", identityColumns)
                                               .Exec(Unchecked(data)));
}

errors::Result<ParticipantEntryFees> Participants::EntryFeesByBibs(const std::vector<int64_t>& bibs) const {
  return DecodeAnswer<ParticipantEntryFees>(
      conn_->Request("part/entryfee").String("bibs", JoinInts(bibs)).Exec(""));
}

errors::Result<ParticipantEntryFees> Participants::EntryFeesByPIDs(const std::vector<int64_t>& pids) const {
  return DecodeAnswer<ParticipantEntryFees>(
      conn_->Request("part/entryfee").String("pids", JoinInts(pids)).Exec(""));
}

errors::Result<std::vector<int64_t>> Participants::ForbiddenBibs() const {
  return DecodeAnswer<std::vector<int64_t>>(conn_->Request("part/forbiddenbibs").Exec(""));
}

errors::Result<std::vector<model::BibRange>> Participants::BibRanges(
    int64_t pid, const variant::VariantMap& changes) const {
  auto [body, err] = changes.MarshalJSON();
  if (err) return {{}, std::move(err)};
  return DecodeAnswer<std::vector<model::BibRange>>(
      conn_->Exec("part/bibranges?pid=" + std::to_string(pid), body));
}

}  // namespace omnix::omnixclient
