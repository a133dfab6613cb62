#include "omnixserver/pkg/events/memdb/bibranges/bibranges.h"

#include <algorithm>
#include <string>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::bibranges {

namespace {

bool Holds(const model::BibRange& r, int64_t bib) { return r.BibStart <= bib && bib <= r.BibEnd; }

std::string NotFoundText(int64_t id) { return "bib range " + std::to_string(id) + " not found"; }

}  // namespace

BibRanges::BibRanges(std::shared_ptr<database::Connection> db,
                     std::shared_ptr<gen::LogAugmentor> la)
    : ListTable(
          [db, la]() {
            return gen::LoadTable(
                *la, {.things = "bib ranges"}, [&] { return db->BibRangesLoad(); },
                [](std::shared_ptr<model::BibRange> r) { return BibRangePtr(std::move(r)); });
          },
          [](const BibRangePtr& r) { return r->ID; }, kCacheTime,
          [](const BibRangePtr& a, const BibRangePtr& b) { return a->ID < b->ID; }),
      db_(std::move(db)),
      la_(std::move(la)) {}

std::shared_ptr<BibRanges> NewBibRanges(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<BibRanges>(std::move(db), std::move(la));
}

errors::Result<std::vector<BibRangePtr>> BibRanges::Get() { return getAll(); }

errors::Result<BibRangePtr> BibRanges::GetByID(int64_t id) {
  return getByKey(id, *la_, NotFoundText);
}

errors::Result<std::vector<BibRangePtr>> BibRanges::GetByContest(int64_t contestID) {
  std::vector<BibRangePtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out = r.Filter([&](const BibRangePtr& b) { return b->Contest == contestID; });
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<BibRangePtr>> BibRanges::GetByBibAndContest(
    const std::vector<int64_t>& bibs, const std::vector<int64_t>& contests) {
  if (contests.size() < bibs.size()) {
    return {{},
            errors::New(helpers::Sprintf("%d bibs but only %d contests given", bibs.size(),
                                         contests.size()),
                        errors::ErrNo(gen::kErrNoBadRequest), *la_)};
  }
  std::vector<BibRangePtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out.reserve(bibs.size());
    for (size_t i = 0; i < bibs.size(); ++i) {
      auto [item, ok] = r.Find(
          [&](const BibRangePtr& b) { return b->Contest == contests[i] && Holds(*b, bibs[i]); });
      out.push_back(ok ? std::move(item) : nullptr);
    }
    return errors::Error();
  });
  if (err) out.clear();
  return {std::move(out), err};
}

errors::Result<bool> BibRanges::ValidForContest(int64_t bib, int64_t contestID) {
  bool valid = false;
  errors::Error err = list_->Read([&](auto& r) {
    valid = r.Find([&](const BibRangePtr& b) {
               return b->Contest == contestID && Holds(*b, bib);
             }).second;
    return errors::Error();
  });
  return {valid, err};
}

ContestByBib BibRanges::GetContestByBib(int64_t bib) {
  ContestByBib out;
  out.err = list_->Read([&](auto& r) {
    auto [item, ok] = r.Find([&](const BibRangePtr& b) { return Holds(*b, bib); });
    if (ok) {
      out.contest = item->Contest;
      out.found = true;
    }
    return errors::Error();
  });
  return out;
}

errors::Result<int64_t> BibRanges::GetRangesEnd() {
  int64_t end = 0;
  errors::Error err = list_->Read([&](auto& r) {
    r.Iterate([&](const BibRangePtr& b) { end = std::max(end, b->BibEnd); });
    return errors::Error();
  });
  return {end, err};
}

errors::Result<std::vector<int64_t>> BibRanges::InsertChange(
    const std::vector<model::BibRange>& ranges) {
  return saveRecords(
      ranges, [this](const model::BibRange& r) { return db_->BibRangeCreateOrUpdate(r); },
      [](model::BibRange&& r) { return std::make_shared<const model::BibRange>(std::move(r)); },
      "could not save bib range");
}

errors::Error BibRanges::Delete(int64_t id) {
  return deleteByKey(id, *la_, NotFoundText,
                     [this](int64_t key) { return db_->BibRangeDelete(key); });
}

errors::Error BibRanges::OnContestIDChanged(int64_t oldID, int64_t newID) {
  // The file moved the rows with the contest already; an unloaded table reads
  // them from there when it is next used.
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    for (const BibRangePtr& b :
         w.Filter([&](const BibRangePtr& b) { return b->Contest == oldID; })) {
      auto copy = std::make_shared<model::BibRange>(*b);
      copy->Contest = newID;
      w.AddOrUpdate(std::move(copy));
    }
    return errors::Error();
  });
}

errors::Error BibRanges::OnContestDeleted(int64_t contestID) {
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    for (const BibRangePtr& b :
         w.Filter([&](const BibRangePtr& b) { return b->Contest == contestID; })) {
      w.RemovePK(b->ID);
    }
    return errors::Error();
  });
}

}  // namespace omnix::bibranges
