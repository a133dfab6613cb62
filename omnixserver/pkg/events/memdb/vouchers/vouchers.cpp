#include "omnixserver/pkg/events/memdb/vouchers/vouchers.h"

#include <algorithm>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::vouchers {

namespace {

// A voucher without contests is valid for every contest.
bool Fits(const model::Voucher& v, int64_t contest) {
  return v.Contests.empty() ||
         std::find(v.Contests.begin(), v.Contests.end(), contest) != v.Contests.end();
}

// The first voucher of the code (in table order) that fits the contest; with
// anyContest the first of the code.
template <class View>
VoucherPtr FindFirst(CodeKey& byCode, const View& view, std::string_view code, int64_t contest,
                     bool anyContest) {
  for (const VoucherPtr& v : byCode.GetItems(view, helpers::ToUpper(code))) {
    if (anyContest || Fits(*v, contest)) return v;
  }
  return nullptr;
}

}  // namespace

Vouchers::Vouchers(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  auto loader = [db = db_, la = la_]() {
    return gen::LoadTable(
        *la, {.things = "vouchers"}, [&] { return db->VouchersLoad(); },
        [](std::shared_ptr<model::Voucher> v) { return VoucherPtr(std::move(v)); });
  };
  list_ = locked::NewList<VoucherPtr, int64_t>(
      loader, [](const VoucherPtr& v) { return v->ID; }, kCacheTime);
  list_->SetSorter([](const VoucherPtr& a, const VoucherPtr& b) {
    if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
    return a->ID < b->ID;
  });
  byCode_ = locked::NewIndexKey<VoucherPtr, std::string>(
      [](const VoucherPtr& v) { return helpers::ToUpper(v->Code); });
  list_->AddKey(byCode_);
}

std::shared_ptr<Vouchers> NewVouchers(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Vouchers>(std::move(db), std::move(la));
}

errors::Result<std::vector<VoucherPtr>> Vouchers::Get() {
  std::vector<VoucherPtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out = r.GetAll();
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<VoucherPtr> Vouchers::GetVoucher(std::string_view code, int64_t contest) {
  if (code.empty()) return {nullptr, nullptr};
  VoucherPtr out;
  errors::Error err = list_->Read([&](auto& r) {
    out = FindFirst(*byCode_, r, code, contest, contest == kAnyContest);
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<VoucherPtr>> Vouchers::GetByCodeAndContest(
    const std::vector<std::string>& codes, const std::vector<int64_t>& contests) {
  if (contests.size() < codes.size()) {
    return {{},
            errors::New(helpers::Sprintf("%d codes but only %d contests given", codes.size(),
                                         contests.size()),
                        errors::ErrNo(gen::kErrNoBadRequest), *la_)};
  }
  std::vector<VoucherPtr> out;
  errors::Error err = list_->Read([&](auto& r) {
    out.reserve(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
      out.push_back(codes[i].empty() ? nullptr
                                     : FindFirst(*byCode_, r, codes[i], contests[i], false));
    }
    return errors::Error();
  });
  if (err) out.clear();
  return {std::move(out), err};
}

errors::Result<int64_t> Vouchers::InsertChange(const model::Voucher& voucher) {
  auto copy = std::make_shared<model::Voucher>(voucher);
  errors::Error err = list_->Write([&](auto& w) {
    // Numbered under the exclusive lock, so concurrent inserts get different
    // positions.
    if (copy->OrderPos <= 0) {
      double highest = 0;
      w.Iterate([&](const VoucherPtr& v) { highest = std::max(highest, v->OrderPos); });
      copy->OrderPos = highest + 1;
    }
    auto [id, err] = db_->VoucherCreateOrUpdate(*copy);
    if (err) return err;
    copy->ID = id;
    w.AddOrUpdate(copy);
    return errors::Error();
  });
  return {copy->ID, err};
}

errors::Error Vouchers::Delete(int64_t id) {
  return list_->Write([&](auto& w) {
    if (!w.GetByPK(id).second) {
      return gen::NotFound("voucher " + std::to_string(id) + " not found", gen::kErrNoBadRequest,
                           *la_);
    }
    if (errors::Error err = db_->VoucherDeleteByID(id)) return err;
    w.RemovePK(id);
    return errors::Error();
  });
}

errors::Error Vouchers::Use(std::string_view code, int64_t contest) {
  return list_->Write([&](auto& w) {
    VoucherPtr v = FindFirst(*byCode_, w, code, contest, false);
    if (!v) return errors::Error();
    auto copy = std::make_shared<model::Voucher>(*v);
    ++copy->UseCounter;
    if (errors::Error err = db_->VoucherCreateOrUpdate(*copy).err) return err;
    w.AddOrUpdate(std::move(copy));
    return errors::Error();
  });
}

}  // namespace omnix::vouchers
