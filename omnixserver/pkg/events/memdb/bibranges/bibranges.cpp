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
    : db_(std::move(db)), la_(std::move(la)) {
  auto loader = [db = db_, la = la_]() {
    return gen::LoadTable(
        *la, {.things = "bib ranges"}, [&] { return db->BibRangesLoad(); },
        [](std::shared_ptr<model::BibRange> r) { return BibRangePtr(std::move(r)); });
  };
  list_ = locked::NewList<BibRangePtr, int64_t>(
      loader, [](const BibRangePtr& r) { return r->ID; }, kCacheTime);
  list_->SetSorter([](const BibRangePtr& a, const BibRangePtr& b) { return a->ID < b->ID; });
}

std::shared_ptr<BibRanges> NewBibRanges(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<BibRanges>(std::move(db), std::move(la));
}

errors::Result<std::vector<BibRangePtr>> BibRanges::Get() {
  std::vector<BibRangePtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out = r.GetAll();
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<BibRangePtr> BibRanges::GetByID(int64_t id) {
  BibRangePtr out;
  errors::Error err = list_->Read([&](auto& r) {
    auto [item, ok] = r.GetByPK(id);
    if (!ok) return gen::NotFound(NotFoundText(id), gen::kErrNoNotFound, *la_);
    out = std::move(item);
    return errors::Error();
  });
  return {std::move(out), err};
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
  std::vector<int64_t> ids;
  errors::Error err = list_->Write([&](auto& w) {
    for (const model::BibRange& in : ranges) {
      auto copy = std::make_shared<model::BibRange>(in);
      auto [id, err] = db_->BibRangeCreateOrUpdate(*copy);
      if (err) return errors::Wrap(err, errors::Msg("could not save bib range"));
      copy->ID = id;
      w.AddOrUpdate(std::move(copy));
      ids.push_back(id);
    }
    return errors::Error();
  });
  return {std::move(ids), err};
}

errors::Error BibRanges::Delete(int64_t id) {
  return list_->Write([&](auto& w) {
    if (!w.GetByPK(id).second) {
      return gen::NotFound(NotFoundText(id), gen::kErrNoBadRequest, *la_);
    }
    if (errors::Error err = db_->BibRangeDelete(id)) return err;
    w.RemovePK(id);
    return errors::Error();
  });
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
