#include "omnixserver/pkg/events/memdb/entryfees/entryfees.h"

#include <string>
#include <tuple>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::entryfees {

namespace {

std::string NotFoundText(int64_t id) { return "entry fee " + std::to_string(id) + " not found"; }

// The magnitude of a contest value, without the overflow of negating the
// smallest integer.
uint64_t Abs(int64_t v) {
  return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

bool EntryFeeBefore(const model::EntryFee& a, const model::EntryFee& b) {
  // Single-contest fees (contest above 0) come before all others.
  const bool aSingle = a.Contest > 0;
  const bool bSingle = b.Contest > 0;
  return std::tuple(!aSingle, Abs(a.Contest), a.OrderPos, a.ID) <
         std::tuple(!bSingle, Abs(b.Contest), b.OrderPos, b.ID);
}

EntryFees::EntryFees(std::shared_ptr<database::Connection> db,
                     std::shared_ptr<gen::LogAugmentor> la)
    : ListTable(
          [db, la]() {
            return gen::LoadTable(
                *la, {.things = "entry fees", .countLine = "entry fees loaded [%d]"},
                [&] { return db->EntryFeesLoad(); },
                [](std::shared_ptr<model::EntryFee> f) { return EntryFeePtr(std::move(f)); });
          },
          [](const EntryFeePtr& f) { return f->ID; }, kCacheTime,
          [](const EntryFeePtr& a, const EntryFeePtr& b) { return EntryFeeBefore(*a, *b); }),
      db_(std::move(db)),
      la_(std::move(la)) {}

std::shared_ptr<EntryFees> NewEntryFees(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<EntryFees>(std::move(db), std::move(la));
}

errors::Result<std::vector<EntryFeePtr>> EntryFees::Get() { return getAll(); }

errors::Result<EntryFeePtr> EntryFees::GetByID(int64_t id) {
  return getByKey(id, *la_, NotFoundText);
}

errors::Result<int64_t> EntryFees::InsertChange(const model::EntryFee& fee) {
  return saveRecord(
      fee,
      [this](const model::EntryFee& f) -> errors::Result<int64_t> {
        auto [id, err] = db_->EntryFeeCreateOrUpdate(f);
        if (err) return {id, errors::Wrap(err, errors::Msg("could not save entry fee"))};
        return {id, nullptr};
      },
      [](model::EntryFee&& f) { return std::make_shared<const model::EntryFee>(std::move(f)); });
}

errors::Error EntryFees::Delete(int64_t id) {
  return deleteByKey(id, *la_, NotFoundText, [this](int64_t key) {
    log::Msg("Deleting entry fee " + std::to_string(key), *la_);
    return db_->EntryFeeDelete(key);
  });
}

errors::Error EntryFees::OnContestIDChanged(int64_t oldID, int64_t newID) {
  return list_->Write([&](auto& w) {
    for (const EntryFeePtr& f :
         w.Filter([&](const EntryFeePtr& f) { return f->Contest == oldID; })) {
      auto copy = std::make_shared<model::EntryFee>(*f);
      copy->Contest = newID;
      if (errors::Error err = db_->EntryFeeCreateOrUpdate(*copy).err) return err;
      w.AddOrUpdate(std::move(copy));
    }
    return errors::Error();
  });
}

errors::Error EntryFees::OnContestDeleted(int64_t contestID) {
  return list_->Write([&](auto& w) {
    for (const EntryFeePtr& f :
         w.Filter([&](const EntryFeePtr& f) { return f->Contest == contestID; })) {
      if (errors::Error err = db_->EntryFeeDelete(f->ID)) return err;
      w.RemovePK(f->ID);
    }
    return errors::Error();
  });
}

}  // namespace omnix::entryfees
