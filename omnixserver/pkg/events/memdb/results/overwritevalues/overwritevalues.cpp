#include "omnixserver/pkg/events/memdb/results/overwritevalues/overwritevalues.h"

#include <unordered_set>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "model/variant/variant.h"

namespace omnix::overwritevalues {

namespace {

Key keyOf(const OverwriteValues::Item& v) { return Key{v->PID, v->Overwrite.ResultID}; }

// Which values Delete and Count work on: those of the listed participants
// and results, an empty list standing for all.
class Matcher {
 public:
  Matcher(const gen::PartIDList& pids, const std::vector<int64_t>& resultIDs)
      : pids_(pids.begin(), pids.end()), resultIDs_(resultIDs.begin(), resultIDs.end()) {}

  bool operator()(const OverwriteValues::Item& v) const {
    return (pids_.empty() || pids_.contains(v->PID)) &&
           (resultIDs_.empty() || resultIDs_.contains(v->Overwrite.ResultID));
  }

 private:
  std::unordered_set<gen::PartID> pids_;   // empty: every participant
  std::unordered_set<int64_t> resultIDs_;  // empty: every result
};

}  // namespace

OverwriteValues::OverwriteValues(std::shared_ptr<database::Connection> db,
                                 std::shared_ptr<gen::PartIDs> partIDs,
                                 std::shared_ptr<gen::LogAugmentor> la)
    // No sorter: the file's order, new values at the end.
    : ListTable([this] { return loader(); }, keyOf, kCacheTime),
      db_(std::move(db)),
      partIDs_(std::move(partIDs)),
      la_(std::move(la)) {}

errors::Result<std::vector<OverwriteValues::Item>> OverwriteValues::loader() {
  log::Msg("Start loading overwrite values", *la_);
  auto [rows, err] = db_->OverwritesLoad();
  if (err) return {{}, errors::Wrap(err, errors::Msg("could not load overwrite values"))};
  std::vector<Item> items;
  items.reserve(rows.size());
  partIDs_->IDIndex->Read([&](const gen::IndexReader& ids) {
    for (const auto& row : rows) {
      // A row whose participant has no number stays in the file only.
      auto [pid, ok] = ids.Get(row->PID);
      if (!ok) continue;
      items.push_back(std::make_shared<const OverwriteValue>(OverwriteValue{*row, pid}));
    }
  });
  log::Msg(helpers::Sprintf("OverwriteValues loaded [%d]", items.size()), *la_);
  return {std::move(items), nullptr};
}

errors::Result<variant::VariantList> OverwriteValues::Get(const gen::PartIDList& pids,
                                                          int64_t resultID) {
  variant::VariantList values(pids.size());
  errors::Error err = list_->Read([&](auto& r) {
    for (size_t i = 0; i < pids.size(); ++i) {
      auto [v, ok] = r.GetByPK(Key{pids[i], resultID});
      if (ok) values[i] = variant::RDecimal(v->Overwrite.Value);
    }
    return errors::Error();
  });
  if (err) return {variant::VariantList(), err};
  return {std::move(values), nullptr};
}

errors::Error OverwriteValues::InsertChange(gen::PartID pid, int64_t resultID,
                                            decimal::Decimal value) {
  return list_->Write([&](auto& w) -> errors::Error {
    model::Overwrite record;
    if (auto [held, ok] = w.GetByPK(Key{pid, resultID}); ok) {
      record = held->Overwrite;
    } else {
      auto [recordID, err] = partIDs_->IDByPID(pid);
      if (err) return err;
      record.PID = recordID;
      record.ResultID = resultID;
    }
    record.Value = value;
    auto [rowID, err] = db_->OverwriteCreateOrUpdate(record);
    if (err) return err;
    record.ID = rowID;
    w.AddOrUpdate(std::make_shared<const OverwriteValue>(OverwriteValue{record, pid}));
    return nullptr;
  });
}

errors::Result<gen::PartIDList> OverwriteValues::Delete(const gen::PartIDList& pids,
                                                        const std::vector<int64_t>& resultIDs) {
  gen::PartIDList deleted;
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    const Matcher matches(pids, resultIDs);
    for (const Item& v : w.Filter(matches)) {
      if (errors::Error storeErr = db_->OverwriteDeleteByID(v->Overwrite.ID)) return storeErr;
      w.RemovePK(keyOf(v));
      deleted.push_back(v->PID);
    }
    return nullptr;
  });
  return {std::move(deleted), err};
}

errors::Result<int64_t> OverwriteValues::Count(const gen::PartIDList& pids,
                                               const std::vector<int64_t>& resultIDs) {
  int64_t n = 0;
  errors::Error err = list_->Read([&](auto& r) {
    const Matcher matches(pids, resultIDs);
    r.Iterate([&](const Item& v) {
      if (matches(v)) ++n;
    });
    return errors::Error();
  });
  return {err ? 0 : n, err};
}

errors::Error OverwriteValues::OnParticipantDeleted(const gen::PartIDList& pids) {
  // The participant deletion in the file took these rows with it.
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    if (pids.empty()) {
      w.Clear();
      return errors::Error();
    }
    const std::unordered_set<gen::PartID> gone(pids.begin(), pids.end());
    for (const Item& v : w.Filter([&](const Item& x) { return gone.contains(x->PID); })) {
      w.RemovePK(keyOf(v));
    }
    return errors::Error();
  });
}

errors::Error OverwriteValues::OnResultIDChanged(int64_t oldID, int64_t newID) {
  if (errors::Error err = db_->OverwriteUpdateResultID(oldID, newID)) return err;
  // An unloaded table reads the new result IDs from the file when it loads.
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    for (const Item& v : w.Filter([&](const Item& x) { return x->Overwrite.ResultID == oldID; })) {
      w.RemovePK(keyOf(v));
      auto moved = std::make_shared<OverwriteValue>(*v);
      moved->Overwrite.ResultID = newID;
      w.AddOrUpdate(std::move(moved));
    }
    return errors::Error();
  });
}

errors::Error OverwriteValues::OnResultDeleted(int64_t resultID) {
  if (errors::Error err = db_->OverwriteDeleteByResultID(resultID)) return err;
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    for (const Item& v :
         w.Filter([&](const Item& x) { return x->Overwrite.ResultID == resultID; })) {
      w.RemovePK(keyOf(v));
    }
    return errors::Error();
  });
}

std::shared_ptr<OverwriteValues> NewOverwriteValues(std::shared_ptr<database::Connection> db,
                                                    std::shared_ptr<gen::PartIDs> partIDs,
                                                    std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<OverwriteValues>(std::move(db), std::move(partIDs), std::move(la));
}

}  // namespace omnix::overwritevalues
