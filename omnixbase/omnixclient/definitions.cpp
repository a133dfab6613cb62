#include "omnixbase/omnixclient/definitions.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "lib/helpers/query.h"
#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"

namespace omnix::omnixclient {

namespace {

// The JSON answer of a route without query or body.
template <class T>
errors::Result<T> getJSON(const ConnPtr& omnix, const std::string& route) {
  return DecodeAnswer<T>(omnix->Exec(route, ""));
}

// Sends the item as the JSON body of the route; an item that cannot be
// encoded fails before anything is sent.
template <class B>
omnixconn::ExecResult postJSON(const ConnPtr& omnix, const std::string& route, const B& item) {
  auto [body, err] = json::Marshal(item);
  if (err) return {0, nullptr, std::move(err)};
  return omnix->Exec(route, body);
}

// The answer of a read that the client's cache keeps under the settings
// counter: a hit is handed out as it is, a miss is loaded and stored under
// the counter read before the job.
template <class T, class Load>
errors::Result<std::shared_ptr<const T>> cachedRead(cache::Cache& c, std::string_view category,
                                                    std::string_view name, Load load) {
  const int64_t mid = c.ModJobIDSettings();
  if (auto hit = c.Get<T>(category, name, mid)) return {std::move(hit), nullptr};
  auto [value, err] = load();
  if (err) return {nullptr, std::move(err)};
  auto shared = std::make_shared<const T>(std::move(value));
  c.Add<T>(category, name, shared, mid);
  return {std::move(shared), nullptr};
}

}  // namespace

// ---- AgeGroups -----------------------------------------------------------------------

errors::Result<std::vector<model::AgeGroup>> AgeGroups::GetAll() {
  return getJSON<std::vector<model::AgeGroup>>(omnix_, "agegroups/get");
}

errors::Result<std::vector<int64_t>> AgeGroups::Save(const std::vector<model::AgeGroup>& items) {
  return DecodeAnswer<std::vector<int64_t>>(postJSON(omnix_, "agegroups/save", items));
}

errors::Error AgeGroups::Delete(int64_t id, int64_t contest, int64_t agSet) {
  return CheckAnswer(omnix_->Request("agegroups/delete")
                         .Int("id", id)
                         .Int("contest", contest)
                         .Int("agset", agSet)
                         .Exec(""));
}

errors::Error AgeGroups::Reassign(int64_t contest, const Identifier& identifier, int64_t set,
                                  bool addOnly) {
  return CheckAnswer(omnix_->Request("agegroups/reassign")
                         .Int("contest", contest)
                         .Int(identifier.Name, identifier.Value)
                         .Int("set", set)
                         .Bool("addOnly", addOnly)
                         .Exec(""));
}

// ---- BibRanges -----------------------------------------------------------------------

errors::Error BibRanges::refresh() {
  if (cache_->ModJobIDSettings() == rowsMID_.load()) return nullptr;
  std::unique_lock lock(rowsMux_);
  // The counter is read again: another task may have read the table while
  // this one waited, and a counter read before the wait must not replace
  // the newer one that task stored.
  const int64_t mid = cache_->ModJobIDSettings();
  if (mid == rowsMID_.load()) return nullptr;
  auto [rows, err] = getJSON<std::vector<model::BibRange>>(omnix_, "bibranges/get");
  if (err) return err;
  rows_ = std::move(rows);
  rowsMID_ = mid;
  return nullptr;
}

errors::Result<std::vector<model::BibRange>> BibRanges::Get(int64_t id, int64_t contest) {
  if (errors::Error err = refresh()) return {{}, std::move(err)};
  std::vector<model::BibRange> out;
  std::shared_lock lock(rowsMux_);
  for (const model::BibRange& r : rows_) {
    if ((id == 0 || id == r.ID) && (contest == 0 || contest == r.Contest)) out.push_back(r);
  }
  return {std::move(out), nullptr};
}

errors::Result<std::vector<int64_t>> BibRanges::Save(const std::vector<model::BibRange>& items) {
  return DecodeAnswer<std::vector<int64_t>>(postJSON(omnix_, "bibranges/save", items));
}

errors::Error BibRanges::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("bibranges/delete").Int("id", id).Exec(""));
}

// ---- Contests ------------------------------------------------------------------------

errors::Result<SharedList<model::Contest>> Contests::Get(int64_t id) {
  return cachedRead<std::vector<model::Contest>>(
      *cache_, "CONTEST", std::to_string(id), [&]() -> errors::Result<std::vector<model::Contest>> {
        if (id == 0) return getJSON<std::vector<model::Contest>>(omnix_, "contests/get");
        auto [one, err] = getJSON<model::Contest>(omnix_, "contests/get?id=" + std::to_string(id));
        if (err) return {{}, std::move(err)};
        return {{std::move(one)}, nullptr};
      });
}

errors::Error Contests::Save(const model::Contest& item, int64_t oldID) {
  auto [body, err] = json::Marshal(item);
  if (err) return err;
  return CheckAnswer(omnix_->Request("contests/save").Int("OldID", oldID).Exec(body));
}

errors::Error Contests::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("contests/delete").Int("id", id).Exec(""));
}

// ---- CustomFields --------------------------------------------------------------------

errors::Result<SharedList<model::CustomField>> CustomFields::GetAll() {
  return cachedRead<std::vector<model::CustomField>>(*cache_, "CUSTOMFIELDS", "", [&] {
    return getJSON<std::vector<model::CustomField>>(omnix_, "fields/get");
  });
}

errors::Result<std::shared_ptr<const model::CustomField>> CustomFields::GetByName(
    const std::string& name) {
  auto [all, err] = GetAll();
  if (err) return {nullptr, std::move(err)};
  for (const model::CustomField& f : *all) {
    // The field lives as long as the list it belongs to.
    if (helpers::EqualFold(f.Name, name)) return {{all, &f}, nullptr};
  }
  return {nullptr, nullptr};
}

errors::Error CustomFields::Save(const std::vector<model::CustomField>& fields) {
  return CheckAnswer(postJSON(omnix_, "fields/save", fields));
}

errors::Error CustomFields::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("fields/delete").Int("id", id).Exec(""));
}

// ---- EntryFees -----------------------------------------------------------------------

errors::Result<SharedList<model::EntryFee>> EntryFees::GetAll() {
  return cachedRead<std::vector<model::EntryFee>>(*cache_, "ENTRYFEES", "", [&] {
    return getJSON<std::vector<model::EntryFee>>(omnix_, "entryfees/get");
  });
}

errors::Result<std::vector<int64_t>> EntryFees::Save(const std::vector<model::EntryFee>& items) {
  return DecodeAnswer<std::vector<int64_t>>(postJSON(omnix_, "entryfees/save", items));
}

errors::Error EntryFees::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("entryfees/delete").Int("id", id).Exec(""));
}

// ---- Exporters -----------------------------------------------------------------------

errors::Result<model::Exporter> Exporters::Get(int64_t id) {
  if (id <= 0) return {{}, errors::New("invalid id", errors::ErrNo(400))};
  auto [list, err] = DecodeAnswer<std::vector<model::Exporter>>(
      omnix_->Request("exporters/get").Int("id", id).Exec(""));
  if (err) return {{}, std::move(err)};
  if (list.empty()) return {{}, errors::New("exporter not found", errors::ErrNo(404))};
  return {std::move(list.front()), nullptr};
}

errors::Result<std::vector<model::Exporter>> Exporters::GetAll() {
  return DecodeAnswer<std::vector<model::Exporter>>(
      omnix_->Request("exporters/get").Int("id", 0).Exec(""));
}

errors::Result<int64_t> Exporters::Save(const model::Exporter& item) {
  return DecodeAnswer<int64_t>(postJSON(omnix_, "exporters/save", item));
}

errors::Error Exporters::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("exporters/delete").Int("id", id).Exec(""));
}

// ---- Rankings ------------------------------------------------------------------------

errors::Result<std::vector<model::Ranking>> Rankings::GetAll() {
  return getJSON<std::vector<model::Ranking>>(omnix_, "ranks/get");
}

errors::Result<std::vector<int64_t>> Rankings::Save(const std::vector<model::Ranking>& items) {
  return DecodeAnswer<std::vector<int64_t>>(postJSON(omnix_, "ranks/save", items));
}

errors::Error Rankings::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("ranks/delete").Int("id", id).Exec(""));
}

// ---- Results -------------------------------------------------------------------------

errors::Result<std::vector<model::Result>> Results::Get() {
  return getJSON<std::vector<model::Result>>(omnix_, "results/get");
}

errors::Error Results::Save(const std::vector<model::Result>& items) {
  return CheckAnswer(postJSON(omnix_, "results/save", items));
}

errors::Error Results::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("results/delete").Int("id", id).Exec(""));
}

// ---- Splits --------------------------------------------------------------------------

errors::Result<SharedList<model::Split>> Splits::GetAll() {
  return cachedRead<std::vector<model::Split>>(*cache_, "SPLITS", "ALL", [&] {
    return getJSON<std::vector<model::Split>>(omnix_, "splits/get");
  });
}

errors::Result<std::vector<int64_t>> Splits::Save(const std::vector<model::Split>& items) {
  return DecodeAnswer<std::vector<int64_t>>(postJSON(omnix_, "splits/save", items));
}

errors::Error Splits::Delete(const std::vector<int64_t>& ids) {
  std::string joined;
  for (int64_t id : ids) {
    if (!joined.empty()) joined += ',';
    joined += std::to_string(id);
  }
  return CheckAnswer(omnix_->Request("splits/delete").String("id", std::move(joined)).Exec(""));
}

// ---- TeamScores ----------------------------------------------------------------------

errors::Result<std::vector<model::TeamScore>> TeamScores::GetAll() {
  return getJSON<std::vector<model::TeamScore>>(omnix_, "teamscores/get");
}

errors::Error TeamScores::Save(const model::TeamScore& item) {
  return CheckAnswer(postJSON(omnix_, "teamscores/save", item));
}

errors::Error TeamScores::Delete(int64_t id) {
  return CheckAnswer(omnix_->Request("teamscores/delete").Int("id", id).Exec(""));
}

// ---- TimingPointRules ----------------------------------------------------------------

errors::Result<std::vector<model::TimingPointRule>> TimingPointRules::GetAll() {
  return getJSON<std::vector<model::TimingPointRule>>(omnix_, "timingpointrules/get");
}

// ---- TimingPoints --------------------------------------------------------------------

errors::Result<std::vector<model::TimingPoint>> TimingPoints::GetAll() {
  return getJSON<std::vector<model::TimingPoint>>(omnix_, "timingpoints/get");
}

errors::Error TimingPoints::Save(const model::TimingPoint& item, const std::string& oldName) {
  auto [body, err] = json::Marshal(item);
  if (err) return err;
  return CheckAnswer(omnix_->Request("timingpoints/save").String("OldName", oldName).Exec(body));
}

errors::Error TimingPoints::Delete(const std::string& name) {
  return CheckAnswer(omnix_->Request("timingpoints/delete").String("name", name).Exec(""));
}

// ---- UserDefinedFields ---------------------------------------------------------------

errors::Result<std::vector<model::UserDefinedField>> UserDefinedFields::Get() {
  return getJSON<std::vector<model::UserDefinedField>>(omnix_, "userdefinedfields/get");
}

errors::Error UserDefinedFields::Set(const std::vector<model::UserDefinedField>& items) {
  auto [body, err] = json::Marshal(items);
  if (err) return err;
  return CheckAnswer(omnix_->Request("userdefinedfields/set").Exec(body));
}

// ---- Vouchers ------------------------------------------------------------------------

errors::Result<std::vector<model::Voucher>> Vouchers::Get(const std::string& code) {
  std::string route = "vouchers/get";
  if (!code.empty()) route += "?code=" + helpers::QueryEscape(code);
  return getJSON<std::vector<model::Voucher>>(omnix_, route);
}

}  // namespace omnix::omnixclient
