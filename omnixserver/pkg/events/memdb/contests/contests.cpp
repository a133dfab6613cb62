#include "omnixserver/pkg/events/memdb/contests/contests.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/json/codec.h"
#include "model/variant/variant_map.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::contests {

namespace {

std::string notFoundText(int64_t id) { return helpers::Sprintf("contest %d not found", id); }

}  // namespace

// ---- Contest -------------------------------------------------------------------------

Contest::Contest(model::Contest data) : data_(std::move(data)) {
  // Read as a map of generic values, so that numbers are floats as every
  // number in JSON text is.
  variant::VariantMap parsed;
  if (parsed.UnmarshalJSON(data_.Attributes) != nullptr) return;
  for (auto& [key, value] : parsed) attributes_[helpers::ToUpper(key)] = std::move(value);
}

ContestPtr NewContestFromModel(model::Contest data) {
  return std::make_shared<const Contest>(std::move(data));
}

errors::Result<std::string> Contest::MarshalJSON() const { return json::Marshal(data_); }

std::string Contest::DayTimeFormat() const {
  const std::string& tf = data_.TimeFormat;
  std::string out = tf.starts_with("%") ? "%hh:mm:ss" : "D:hh:mm:ss";
  const size_t lastS = tf.rfind('s');
  if (lastS != std::string::npos) out += tf.substr(lastS + 1);
  return out;
}

std::vector<std::string> Contest::SortFields() const {
  std::vector<std::string> out;
  for (const std::string* f : {&data_.Sort1, &data_.Sort2, &data_.Sort3, &data_.Sort4}) {
    if (!f->empty()) out.push_back(*f);
  }
  return out;
}

std::vector<bool> Contest::SortDesc() const {
  const std::pair<const std::string*, bool> fields[] = {{&data_.Sort1, data_.SortDesc1},
                                                        {&data_.Sort2, data_.SortDesc2},
                                                        {&data_.Sort3, data_.SortDesc3},
                                                        {&data_.Sort4, data_.SortDesc4}};
  std::vector<bool> out;
  for (const auto& [field, desc] : fields) {
    if (!field->empty()) out.push_back(desc);
  }
  return out;
}

variant::Variant Contest::GetAttribute(std::string_view name) const {
  auto it = attributes_.find(helpers::ToUpper(name));
  if (it == attributes_.end()) return {};
  return it->second;
}

int64_t Contest::Eligible(date::Date dob, std::string_view sex) const {
  int64_t bits = 0;
  if (dob.DaysSinceEpoch() < data_.AgeStart.DaysSinceEpoch()) bits |= kTooOld;
  if (dob.DaysSinceEpoch() > data_.AgeEnd.DaysSinceEpoch()) bits |= kTooYoung;
  if (helpers::ToUpper(data_.Sex).find(helpers::ToUpper(sex)) == std::string::npos) {
    bits |= kWrongSex;
  }
  return bits;
}

// ---- Contests ------------------------------------------------------------------------

Contests::Contests(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const ContestPtr& c) { return c->ID(); }, kCacheTTL,
                [](const ContestPtr& a, const ContestPtr& b) {
                  if (a->OrderPos() != b->OrderPos()) return a->OrderPos() < b->OrderPos();
                  return a->ID() < b->ID();
                }),
      db_(std::move(db)),
      la_(std::move(la)) {}

std::shared_ptr<Contests> NewContests(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Contests>(std::move(db), std::move(la));
}

errors::Result<std::vector<ContestPtr>> Contests::loader() {
  return gen::LoadTable(
      *la_, gen::LoadLines{.things = "contests"}, [this] { return db_->ContestsLoad(); },
      [](std::shared_ptr<model::Contest>&& c) { return NewContestFromModel(std::move(*c)); });
}

errors::Result<std::vector<ContestPtr>> Contests::Get() { return getAll(); }

errors::Result<std::vector<int64_t>> Contests::ExistingIDs() {
  std::vector<int64_t> out;
  errors::Error err = list_->Read([&](const auto& r) -> errors::Error {
    out.reserve(static_cast<size_t>(r.Length()));
    r.Iterate([&](const ContestPtr& c) { out.push_back(c->ID()); });
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Result<ContestPtr> Contests::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<std::vector<ContestPtr>> Contests::GetByIDs(const std::vector<int64_t>& ids) {
  std::vector<ContestPtr> out;
  errors::Error err = list_->Read([&](const auto& r) -> errors::Error {
    out.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      // Lists of participants' contests repeat the same ID in runs.
      if (i > 0 && ids[i] == ids[i - 1]) {
        out.push_back(out.back());
        continue;
      }
      out.push_back(r.GetByPK(ids[i]).first);
    }
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

IDByName Contests::GetIDByName(std::string_view name) {
  const std::string_view wanted = helpers::TrimSpace(name);
  IDByName out;
  out.err = list_->Read([&](const auto& r) -> errors::Error {
    auto [c, ok] = r.Find([&](const ContestPtr& c) {
      return helpers::EqualFold(helpers::TrimSpace(c->Name()), wanted);
    });
    if (ok) out.ID = c->ID();
    return nullptr;
  });
  if (out.err) return {0, false, out.err};
  out.found = out.ID > 0;
  return out;
}

errors::Result<std::vector<ContestPtr>> Contests::GetByStartTransponder(int64_t number) {
  std::vector<ContestPtr> out;
  errors::Error err = list_->Read([&](const auto& r) -> errors::Error {
    out = r.Filter([number](const ContestPtr& c) { return c->StartTransponder() == number; });
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Result<int64_t> Contests::InsertChange(int64_t oldID, const model::Contest& record) {
  model::Contest copy = record;
  int64_t newID = 0;
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    if (copy.OrderPos == 0) {
      double maxPos = 0;
      w.Iterate([&](const ContestPtr& c) { maxPos = std::max(maxPos, c->OrderPos()); });
      copy.OrderPos = maxPos + 1;
    }
    auto [id, serr] = db_->ContestCreateOrUpdate(oldID, copy);
    if (serr) return serr;
    newID = id;
    copy.ID = id;
    if (oldID != 0 && oldID != id) w.RemovePK(oldID);
    w.AddOrUpdate(NewContestFromModel(copy));
    return nullptr;
  });
  if (err) return {record.ID, err};
  return {newID, nullptr};
}

errors::Error Contests::Delete(int64_t id) {
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->ContestDelete(key); });
}

errors::Result<std::vector<int64_t>> Contests::distinctResults(int64_t (Contest::*field)() const) {
  std::set<int64_t> ids;
  errors::Error err = list_->Read([&](const auto& r) -> errors::Error {
    r.Iterate([&](const ContestPtr& c) { ids.insert(((*c).*field)()); });
    return nullptr;
  });
  if (err) return {{}, err};
  return {std::vector<int64_t>(ids.begin(), ids.end()), nullptr};
}

errors::Result<std::vector<int64_t>> Contests::StartResultIDs() {
  return distinctResults(&Contest::StartResult);
}

errors::Result<std::vector<int64_t>> Contests::FinishResultIDs() {
  return distinctResults(&Contest::FinishResult);
}

}  // namespace omnix::contests
