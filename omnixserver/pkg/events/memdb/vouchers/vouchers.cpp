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
    : ListTable(
          [db, la]() {
            return gen::LoadTable(
                *la, {.things = "vouchers"}, [&] { return db->VouchersLoad(); },
                [](std::shared_ptr<model::Voucher> v) { return VoucherPtr(std::move(v)); });
          },
          [](const VoucherPtr& v) { return v->ID; }, kCacheTime,
          [](const VoucherPtr& a, const VoucherPtr& b) {
            if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
            return a->ID < b->ID;
          }),
      db_(std::move(db)),
      la_(std::move(la)) {
  byCode_ = locked::NewIndexKey<VoucherPtr, std::string>(
      [](const VoucherPtr& v) { return helpers::ToUpper(v->Code); });
  list_->AddKey(byCode_);
}

std::shared_ptr<Vouchers> NewVouchers(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Vouchers>(std::move(db), std::move(la));
}

errors::Result<std::vector<VoucherPtr>> Vouchers::Get() { return getAll(); }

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
  return saveRecord(
      voucher, [this](const model::Voucher& v) { return db_->VoucherCreateOrUpdate(v); },
      [](model::Voucher&& v) { return std::make_shared<const model::Voucher>(std::move(v)); },
      [](auto& w, model::Voucher& v) {
        // Numbered under the exclusive lock, so concurrent inserts get
        // different positions.
        if (v.OrderPos <= 0) {
          double highest = 0;
          w.Iterate([&](const VoucherPtr& held) { highest = std::max(highest, held->OrderPos); });
          v.OrderPos = highest + 1;
        }
      });
}

errors::Error Vouchers::Delete(int64_t id) {
  return deleteByKey(
      id, *la_, [](int64_t key) { return "voucher " + std::to_string(key) + " not found"; },
      [this](int64_t key) { return db_->VoucherDeleteByID(key); });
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
