#include "omnixserver/pkg/events/command/entities.h"

#include <string>
#include <utility>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/agegroupfields/agegroup_fields.h"
#include "omnixserver/pkg/events/engine/fields/bibrangefields/bibrange_fields.h"
#include "omnixserver/pkg/events/engine/fields/contestfields/contest_fields.h"
#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/derivedfields/derived_fields.h"
#include "omnixserver/pkg/events/engine/fields/eventfields/event_fields.h"
#include "omnixserver/pkg/events/engine/fields/participantfields/participant_fields.h"
#include "omnixserver/pkg/events/engine/fields/rawdatafields/rawdata_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::command {

namespace {

errors::Error badRequest(std::string msg) {
  return errors::New(std::move(msg), errors::ErrNo(gen::kErrNoBadRequest));
}

// A copy of each record a table read holds.
template <class Item>
auto copies(const std::vector<Item>& items) {
  std::vector<std::decay_t<decltype(*items[0])>> out;
  out.reserve(items.size());
  for (const auto& it : items) out.push_back(*it);
  return out;
}

template <class Item>
auto copiesResult(errors::Result<std::vector<Item>> r)
    -> errors::Result<std::vector<std::decay_t<decltype(*r.value[0])>>> {
  if (r.err) return {{}, r.err};
  return {copies(r.value), nullptr};
}

template <class Item>
auto copyResult(errors::Result<Item> r) -> errors::Result<std::decay_t<decltype(*r.value)>> {
  if (r.err) return {{}, r.err};
  return {*r.value, nullptr};
}

// The built-in field kind a custom field's name may not take, or empty.
// Custom fields, user-defined names resolved to other kinds, results,
// rankings, splits, team scores, timing points and the like are accepted.
std::string_view builtInKind(const fields::Field* f) {
  if (f == nullptr) return {};
  if (dynamic_cast<const participantfields::Field*>(f)) return "participantfields.Field";
  if (dynamic_cast<const valuefields::Field*>(f)) return "valuefields.Field";
  if (dynamic_cast<const contestfields::Field*>(f)) return "contestfields.Field";
  if (dynamic_cast<const bibrangefields::Field*>(f)) return "bibrangefields.Field";
  if (dynamic_cast<const countryfields::Field*>(f)) return "countryfields.Field";
  if (dynamic_cast<const derivedfields::Field*>(f)) return "derivedfields.Field";
  if (dynamic_cast<const rawdatafields::Field*>(f)) return "rawdatafields.Field";
  if (dynamic_cast<const agegroupfields::Field*>(f)) return "agegroupfields.Field";
  if (dynamic_cast<const eventfields::Field*>(f)) return "eventfields.Field";
  if (dynamic_cast<const userfields::UserField*>(f)) return "userfields.UserField";
  return {};
}

}  // namespace

// ---- AgeGroups ----

errors::Result<std::vector<model::AgeGroup>> AgeGroups::Get(int64_t contestID, int64_t agSet,
                                                            std::string_view name,
                                                            bool generatePerContest) {
  return copiesResult(e_.AgeGroups->Get(contestID, agSet, name, generatePerContest));
}

errors::Error AgeGroups::Delete(int64_t id, int64_t contest, int64_t agSet,
                                const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.AgeGroups->Delete(id, contest, agSet); });
}

errors::Result<std::vector<int64_t>> AgeGroups::Save(const std::vector<model::AgeGroup>& items,
                                                     const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.AgeGroups->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- BibRanges ----

errors::Result<std::vector<model::BibRange>> BibRanges::Get() {
  return copiesResult(e_.BibRanges->Get());
}

errors::Result<std::vector<model::BibRange>> BibRanges::GetByContest(int64_t contestID) {
  return copiesResult(e_.BibRanges->GetByContest(contestID));
}

errors::Result<model::BibRange> BibRanges::GetByID(int64_t id) {
  return copyResult(e_.BibRanges->GetByID(id));
}

errors::Error BibRanges::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.BibRanges->Delete(id); });
}

errors::Result<std::vector<int64_t>> BibRanges::Save(const std::vector<model::BibRange>& items,
                                                     const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.BibRanges->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- ChipFile ----

errors::Result<std::string> ChipFile::Get() {
  auto [text, err] = e_.Chipfile->Get();
  if (err) return {std::string(), err};
  return {std::move(text), nullptr};
}

errors::Error ChipFile::Clear(const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Chipfile->Clear(); });
}

errors::Error ChipFile::Save(std::string_view data, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Chipfile->Set(data); });
}

// ---- Contests ----

errors::Result<std::vector<model::Contest>> Contests::Get() {
  auto [items, err] = e_.Contests->Get();
  if (err) return {{}, err};
  std::vector<model::Contest> out;
  out.reserve(items.size());
  for (const auto& c : items) out.push_back(c->Model());
  return {std::move(out), nullptr};
}

errors::Result<model::Contest> Contests::GetByID(int64_t id) {
  auto [c, err] = e_.Contests->GetByID(id);
  if (err) return {{}, err};
  return {c->Model(), nullptr};
}

errors::Error Contests::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Contests->Delete(id); });
}

errors::Result<int64_t> Contests::Save(int64_t oldID, model::Contest contest,
                                       const job::OmnixJob& jb) {
  int64_t id = 0;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.Contests->InsertChange(oldID, contest);
    id = r.value;
    return r.err;
  });
  return {id, err};
}

// ---- CustomFields ----

errors::Result<std::vector<model::CustomField>> CustomFields::Get() {
  return copiesResult(e_.CustomFields->Get());
}

errors::Result<model::CustomField> CustomFields::GetByID(int64_t id) {
  return copyResult(e_.CustomFields->GetByID(id));
}

errors::Error CustomFields::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.CustomFields->Delete(id); });
}

errors::Result<std::vector<int64_t>> CustomFields::Save(
    const std::vector<model::CustomField>& items, const job::OmnixJob& jb) {
  // Refused before the job: nothing is written and no counter rises.
  std::vector<std::string> seen;
  for (const model::CustomField& f : items) {
    if (f.Name.empty()) return {{}, badRequest("no name given")};
    std::string lower = helpers::ToLower(f.Name);
    for (const std::string& s : seen) {
      if (s == lower) return {{}, badRequest("name \"" + f.Name + "\" not unique")};
    }
    seen.push_back(std::move(lower));
  }
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&]() -> errors::Error {
    for (const model::CustomField& f : items) {
      fields::FieldPtr field = e_.Fields->GetField(f.Name, nullptr);
      if (!field) continue;
      fields::FieldPtr self = field->Self(nullptr);
      std::string_view kind = builtInKind(self ? self.get() : field.get());
      if (kind.empty()) kind = builtInKind(field.get());
      if (!kind.empty()) {
        return badRequest("Name \"" + f.Name +
                          "\" not accepted, cannot have duplicate names. This is a field of type "
                          "\"" +
                          std::string(kind) + "\"");
      }
    }
    auto r = e_.CustomFields->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- Dependencies ----

std::string Dependencies::Show() { return e_.Dependencies->Show(); }

std::string Dependencies::CircularReferences() { return e_.Dependencies->CircularReferences(); }

// ---- EntryFees ----

errors::Result<std::vector<model::EntryFee>> EntryFees::Get() {
  return copiesResult(e_.EntryFees->Get());
}

errors::Result<model::EntryFee> EntryFees::GetByID(int64_t id) {
  return copyResult(e_.EntryFees->GetByID(id));
}

errors::Result<std::vector<model::EntryFee>> EntryFees::GetByContest(int64_t contestID) {
  auto [items, err] = e_.EntryFees->Get();
  if (err) return {{}, err};
  std::vector<model::EntryFee> out;
  for (const auto& f : items) {
    if (f->Contest == contestID) out.push_back(*f);
  }
  return {std::move(out), nullptr};
}

errors::Error EntryFees::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.EntryFees->Delete(id); });
}

errors::Result<std::vector<int64_t>> EntryFees::Save(const std::vector<model::EntryFee>& items,
                                                     const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.EntryFees->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- Exporters ----

errors::Result<std::vector<model::Exporter>> Exporters::Get() {
  auto [items, err] = e_.Exporters()->Get();
  if (err) return {{}, err};
  std::vector<model::Exporter> out;
  out.reserve(items.size());
  for (const auto& x : items) out.push_back(x->Model());
  return {std::move(out), nullptr};
}

errors::Result<model::Exporter> Exporters::GetByID(int64_t id) {
  auto [x, err] = e_.Exporters()->GetByID(id);
  if (err) return {{}, err};
  return {x->Model(), nullptr};
}

errors::Error Exporters::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Exporters()->Delete(id); });
}

errors::Result<int64_t> Exporters::Save(model::Exporter e, const job::OmnixJob& jb) {
  int64_t id = e.ID;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.Exporters()->InsertChange(e);
    if (!r.err) id = r.value;
    return r.err;
  });
  return {id, err};
}

// ---- OverwriteValues ----

OverwriteValues::selection OverwriteValues::select(gen::PartID pid, int64_t contestID,
                                                   const std::string& filter) {
  selection s;
  if (pid == 0 && contestID == 0 && filter.empty()) return s;
  s.restricted = true;
  if (pid != 0) {
    s.pids.push_back(pid);
  } else {
    s.pids = e_.PartIDs()->AllPIDs();
  }
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  auto narrow = [&](const std::string& formula) {
    if (s.pids.empty()) return;
    fields::FieldPtr f = e_.Fields->GetField(formula, nullptr);
    s.pids = f ? f->Filter(s.pids, env.get()) : gen::PartIDList();
  };
  if (!filter.empty()) narrow(filter);
  if (contestID != 0) narrow("[Contest]=" + std::to_string(contestID));
  return s;
}

errors::Result<int64_t> OverwriteValues::Count(gen::PartID pid, int64_t resultID, int64_t contestID,
                                               const std::string& filter) {
  selection s = select(pid, contestID, filter);
  if (s.restricted && s.pids.empty()) return {0, nullptr};
  std::vector<int64_t> results;
  if (resultID != -1) results.push_back(resultID);
  return e_.OverwriteValues->Count(s.pids, results);
}

errors::Error OverwriteValues::Delete(gen::PartID pid, int64_t resultID, int64_t contestID,
                                      const std::string& filter, const job::OmnixJob& jb) {
  selection s = select(pid, contestID, filter);
  if (s.restricted && s.pids.empty()) return nullptr;
  std::vector<int64_t> results;
  if (resultID != -1) results.push_back(resultID);
  return sync_.WriteJob(false, jb, [&] { return e_.OverwriteValues->Delete(s.pids, results); });
}

errors::Error OverwriteValues::Save(gen::PartID pid, int64_t resultID, decimal::Decimal value,
                                    const job::OmnixJob& jb) {
  return sync_.WriteJob(false, jb,
                        [&] { return e_.OverwriteValues->InsertChange(pid, resultID, value); });
}

// ---- Rankings ----

errors::Result<std::vector<model::Ranking>> Rankings::Get() {
  return copiesResult(e_.Ranks->Get());
}

errors::Result<model::Ranking> Rankings::GetByID(int64_t id) {
  return copyResult(e_.Ranks->GetByID(id));
}

errors::Error Rankings::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Ranks->Delete(id); });
}

errors::Result<std::vector<int64_t>> Rankings::Save(const std::vector<model::Ranking>& items,
                                                    const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.Ranks->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- RawDataRules ----

errors::Result<std::vector<model::RawDataRule>> RawDataRules::Get() {
  return copiesResult(e_.RawDataRules->Get());
}

errors::Result<model::RawDataRule> RawDataRules::GetByID(int64_t id) {
  return copyResult(e_.RawDataRules->GetByID(id));
}

errors::Error RawDataRules::Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&]() -> errors::Error {
    for (int64_t id : ids) {
      if (errors::Error err = e_.RawDataRules->Delete(id)) return err;
    }
    return nullptr;
  });
}

errors::Result<std::vector<int64_t>> RawDataRules::Save(
    const std::vector<model::RawDataRule>& items, const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.RawDataRules->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- Results ----

errors::Result<model::Result> Results::GetByID(int64_t id) {
  return copyResult(e_.Results->GetByID(id));
}

errors::Result<std::vector<model::Result>> Results::Get(std::string_view name, bool onlyFormulas,
                                                        bool noFormulas) {
  auto [items, err] = e_.Results->Get();
  if (err) return {{}, err};
  const std::string upper = helpers::ToUpper(name);
  std::vector<model::Result> out;
  for (const auto& r : items) {
    if (!name.empty() && helpers::ToUpper(r->Name) != upper) continue;
    if (onlyFormulas && r->Formula.empty()) continue;
    if (noFormulas && !r->Formula.empty()) continue;
    out.push_back(*r);
  }
  return {std::move(out), nullptr};
}

errors::Error Results::Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Results->Delete(ids); });
}

errors::Error Results::Save(std::vector<results::ResultWithOldID> items, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Results->InsertChange(items); });
}

// ---- Splits ----

errors::Result<std::vector<model::Split>> Splits::Get() { return copiesResult(e_.Splits->Get()); }

errors::Result<std::vector<model::Split>> Splits::GetByContest(int64_t contestID) {
  return copiesResult(e_.Splits->GetByContest(contestID));
}

errors::Result<model::Split> Splits::GetByID(int64_t id) {
  return copyResult(e_.Splits->GetByID(id));
}

errors::Error Splits::Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.Splits->Delete(ids); });
}

errors::Result<std::vector<int64_t>> Splits::Save(const std::vector<model::Split>& items,
                                                  const job::OmnixJob& jb) {
  std::vector<int64_t> ids;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.Splits->InsertChange(items);
    if (!r.err) ids = std::move(r.value);
    return r.err;
  });
  if (err) ids.clear();
  return {std::move(ids), err};
}

// ---- Table ----

bool EmptyTableValue(const model::TableValue& v) {
  return v.Index1.empty() && v.Index2.empty() && v.Index3.empty() && v.Index4.empty() &&
         v.Value.empty();
}

errors::Result<std::vector<model::TableValue>> Table::Get() {
  return copiesResult(e_.Table->Get());
}

errors::Error Table::Save(std::vector<model::TableValue>& newItems, const job::OmnixJob& jb) {
  std::vector<model::TableValue> rows;
  for (size_t i = 0; i < newItems.size(); ++i) {
    if (EmptyTableValue(newItems[i])) continue;
    newItems[i].ID = static_cast<int64_t>(i) + 1;
    rows.push_back(newItems[i]);
  }
  return sync_.WriteJob(true, jb, [&] { return e_.Table->SaveTable(rows); });
}

// ---- TeamScores ----

errors::Result<std::vector<model::TeamScore>> TeamScores::Get() {
  return copiesResult(e_.TeamScores->Get());
}

errors::Result<model::TeamScore> TeamScores::GetByID(int64_t id) {
  return copyResult(e_.TeamScores->GetByID(id));
}

errors::Error TeamScores::Delete(int64_t id, const job::OmnixJob& jb) {
  return sync_.WriteJob(true, jb, [&] { return e_.TeamScores->Delete(id); });
}

errors::Result<int64_t> TeamScores::Save(model::TeamScore tsm, const job::OmnixJob& jb) {
  int64_t id = 0;
  errors::Error err = sync_.WriteJob(true, jb, [&] {
    auto r = e_.TeamScores->InsertChange(tsm);
    if (!r.err) id = r.value;
    return r.err;
  });
  return {id, err};
}

}  // namespace omnix::command
