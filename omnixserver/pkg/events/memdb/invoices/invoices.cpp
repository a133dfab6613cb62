#include "omnixserver/pkg/events/memdb/invoices/invoices.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "lib/helpers/strconv.h"
#include "model/date/time.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::invoices {

namespace {

using decimal::Decimal;

// Decimals to which the gross (positive rates) or net (negative rates, whose
// amounts include the tax) of a tax rate is rounded: cents.
constexpr int kMoneyDecimals = 2;

template <class T>
bool Contains(const std::vector<T>& list, const T& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

bool Matches(const invoice::Invoice& inv, const invoice::Filter& f) {
  if (!f.ID.empty() && !Contains(f.ID, inv.ID)) return false;
  if (!f.Number.empty() && !Contains(f.Number, inv.Number)) return false;
  if (!f.PaymentTermsReference.empty() &&
      !Contains(f.PaymentTermsReference, inv.PaymentTerms.Reference)) {
    return false;
  }
  if (!f.PID.empty() && !Contains(f.PID, inv.PID)) return false;
  if (!f.Sent.empty() && !Contains(f.Sent, !inv.Sent.IsZero())) return false;
  return true;
}

bool ByID(const SourceItemPtr& a, const SourceItemPtr& b) { return a->ID < b->ID; }

// The items under key, by ID; call it inside a Read or Write of the items map.
template <class View>
std::vector<SourceItemPtr> ItemsOf(ItemKey& key, const View& view, int64_t value) {
  std::vector<SourceItemPtr> out = key.GetItems(view, value).value_or(std::vector<SourceItemPtr>{});
  std::sort(out.begin(), out.end(), ByID);
  return out;
}

std::vector<invoice::SourceItem> Values(const std::vector<SourceItemPtr>& items) {
  std::vector<invoice::SourceItem> out;
  out.reserve(items.size());
  for (const SourceItemPtr& it : items) out.push_back(*it);
  return out;
}

// The sum and participants of one invoice's items.
invoice::WithSum WithSumOf(const InvoicePtr& inv, const std::vector<SourceItemPtr>& items) {
  invoice::WithSum ws;
  ws.Invoice = *inv;
  std::set<int64_t> pids;
  for (const SourceItemPtr& it : items) {
    if (it->Credit) {
      ws.Sum -= it->Amount;
    } else {
      ws.Sum += it->Amount;
    }
    pids.insert(it->PID);
  }
  ws.PIDs.assign(pids.begin(), pids.end());
  return ws;
}

// The number after s: its trailing ASCII digits plus one, padded with zeros
// to their old width (a wider number keeps all its digits); the text before
// them stays as it is.
errors::Result<std::string> IncNumber(std::string_view s, const gen::LogAugmentor& la) {
  size_t start = s.size();
  while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9') --start;
  if (start == s.size()) {
    return {{},
            errors::New("invalid invoice number format", errors::ErrNo(gen::kErrNoBadRequest), la)};
  }
  const std::string_view digits = s.substr(start);
  auto [n, err] = helpers::ParseInt(digits, 10, 64);
  // The largest 64-bit number has no successor; it is refused like one that
  // does not fit.
  if (!err && n == std::numeric_limits<int64_t>::max()) err = helpers::ErrRange;
  if (err) {
    return {{},
            errors::Wrap(err, errors::Msg("invalid numeric part"),
                         errors::ErrNo(gen::kErrNoBadRequest), la)};
  }
  std::string next = std::to_string(n + 1);
  if (next.size() < digits.size()) next.insert(0, digits.size() - next.size(), '0');
  return {std::string(s.substr(0, start)) + next, nullptr};
}

}  // namespace

invoice::WithDetails InvoiceWithDetails(const invoice::Invoice& inv,
                                        const std::vector<invoice::SourceItem>& items) {
  invoice::WithDetails d;
  d.Invoice = inv;
  d.SourceItems = items;
  const Decimal one = Decimal::FromInt(1);

  for (const invoice::SourceItem& si : items) {
    const Decimal q = si.Multiplication == Decimal() ? one : si.Multiplication;
    const Decimal unit = si.Amount.DivDecimal(q);
    const Decimal count = si.Credit ? -q : q;
    auto line = std::find_if(d.Items.begin(), d.Items.end(), [&](const invoice::Item& l) {
      return l.EntryFeeID == si.EntryFeeID && l.EntryFeeName == si.EntryFeeName &&
             l.TaxRate == si.TaxRate && l.UnitPrice == unit;
    });
    if (line != d.Items.end()) {
      line->Count += count;
    } else {
      invoice::Item l;
      l.Count = count;
      l.EntryFeeID = si.EntryFeeID;
      l.EntryFeeName = si.EntryFeeName;
      l.UnitPrice = unit;
      l.TaxRate = si.TaxRate;
      d.Items.push_back(std::move(l));
    }
    d.Sum += unit.Mult(count);
  }

  for (invoice::Item& l : d.Items) {
    const Decimal s = l.UnitPrice.Mult(l.Count);
    const Decimal r = l.TaxRate;
    if (r < Decimal()) {
      // The amount includes the tax: a rate of -0.19 holds 19 % on top of the net.
      l.Tax = s - s.DivDecimal(one - r);
    } else {
      l.Tax = s.Mult(r);
    }
    d.GrossByTaxRate[r] += s;
    d.NetByTaxRate[r] += s;
    if (r > Decimal()) d.GrossByTaxRate[r] += l.Tax;
    if (r < Decimal()) d.NetByTaxRate[r] -= l.Tax;
  }

  for (auto& [r, gross] : d.GrossByTaxRate) {
    Decimal& net = d.NetByTaxRate[r];
    if (r > Decimal()) gross = gross.Round(kMoneyDecimals);
    if (r < Decimal()) net = net.Round(kMoneyDecimals);
    d.GrossSum += gross;
    d.NetSum += net;
    d.TaxesByTaxRate[r] = gross - net;
    d.TaxSum += gross - net;
  }
  return d;
}

Invoices::Invoices(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  // Both loaders call the store directly and log nothing.
  auto invoiceLoader = [db = db_]() -> errors::Result<std::vector<InvoicePtr>> {
    auto [list, err] = db->InvoicesLoad();
    if (err) return {{}, err};
    return {std::vector<InvoicePtr>(list.begin(), list.end()), nullptr};
  };
  auto itemLoader = [db = db_]() -> errors::Result<std::vector<SourceItemPtr>> {
    auto [list, err] = db->InvoiceSourceItemsLoad();
    if (err) return {{}, err};
    return {std::vector<SourceItemPtr>(list.begin(), list.end()), nullptr};
  };
  auto invoiceID = [](const InvoicePtr& i) { return i->ID; };
  auto itemID = [](const SourceItemPtr& i) { return i->ID; };

  invoices_ = std::make_unique<InvoiceMap>(invoiceLoader, invoiceID, kCacheTime);
  keyNumber_ =
      std::make_shared<NumberKey>(invoiceID, [](const InvoicePtr& i) { return i->Number; });
  invoices_->AddKey(keyNumber_);

  items_ = std::make_unique<ItemMap>(itemLoader, itemID, kCacheTime);
  keyItemPID_ = std::make_shared<ItemKey>(itemID, [](const SourceItemPtr& i) { return i->PID; });
  keyItemInvID_ =
      std::make_shared<ItemKey>(itemID, [](const SourceItemPtr& i) { return i->InvoiceID; });
  items_->AddKey(keyItemPID_);
  items_->AddKey(keyItemInvID_);
}

std::shared_ptr<Invoices> NewInvoices(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Invoices>(std::move(db), std::move(la));
}

errors::Error Invoices::notFound(int64_t id) const {
  return gen::NotFound("invoice " + std::to_string(id) + " not found", gen::kErrNoBadRequest, *la_);
}

errors::Error Invoices::check(const invoice::Invoice& inv,
                              const std::vector<invoice::SourceItem>& items) const {
  if (inv.PID == 0) return errors::New("no PID given", *la_);
  if (inv.Date.IsZero()) return errors::New("no invoice date given", *la_);
  if (inv.Number.empty()) return errors::New("no invoice number given", *la_);
  if (items.empty()) return errors::New("no invoice items given", *la_);
  return nullptr;
}

// ---- Reads -------------------------------------------------------------------

errors::Result<std::vector<invoice::WithSum>> Invoices::Get(const invoice::Filter& filter) {
  std::vector<InvoicePtr> taken;
  errors::Error err = invoices_->Read([&](auto& r) {
    taken = r.Filter([&](const InvoicePtr& inv) { return Matches(*inv, filter); });
    return errors::Error();
  });
  if (err) return {{}, err};

  std::vector<invoice::WithSum> out;
  err = items_->Read([&](auto& r) {
    out.reserve(taken.size());
    for (const InvoicePtr& inv : taken) {
      out.push_back(WithSumOf(inv, ItemsOf(*keyItemInvID_, r, inv->ID)));
    }
    return errors::Error();
  });
  if (err) return {{}, err};
  // The map walks by ID already; the order is part of the contract.
  std::sort(out.begin(), out.end(), [](const invoice::WithSum& a, const invoice::WithSum& b) {
    return a.Invoice->ID < b.Invoice->ID;
  });
  return {std::move(out), nullptr};
}

errors::Result<InvoicePtr> Invoices::GetByID(int64_t id) {
  InvoicePtr out;
  errors::Error err = invoices_->Read([&](auto& r) {
    auto [inv, ok] = r.GetByPK(id);
    if (!ok) return notFound(id);
    out = std::move(inv);
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<SourceItemPtr>> Invoices::GetSourceItemsByPID(int64_t pid) {
  std::vector<SourceItemPtr> out;
  errors::Error err = items_->Read([&](auto& r) {
    out = ItemsOf(*keyItemPID_, r, pid);
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<std::vector<SourceItemPtr>> Invoices::GetSourceItemsByInvoice(int64_t invoiceID) {
  std::vector<SourceItemPtr> out;
  errors::Error err = items_->Read([&](auto& r) {
    out = ItemsOf(*keyItemInvID_, r, invoiceID);
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<invoice::WithDetails> Invoices::Details(int64_t id) {
  auto [inv, err] = GetByID(id);
  if (err) return {{}, err};
  auto [items, itemsErr] = GetSourceItemsByInvoice(id);
  if (itemsErr) return {{}, itemsErr};
  return {InvoiceWithDetails(*inv, Values(items)), nullptr};
}

errors::Result<std::vector<invoice::WithDetails>> Invoices::GetWithDetails(
    const invoice::Filter& filter) {
  auto [sums, err] = Get(filter);
  if (err) return {{}, err};
  std::vector<invoice::WithDetails> out;
  err = items_->Read([&](auto& r) {
    out.reserve(sums.size());
    for (const invoice::WithSum& ws : sums) {
      out.push_back(
          InvoiceWithDetails(*ws.Invoice, Values(ItemsOf(*keyItemInvID_, r, ws.Invoice->ID))));
    }
    return errors::Error();
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

// ---- Numbering ---------------------------------------------------------------

template <class View>
errors::Result<std::string> Invoices::nextNumber(const View& view, std::string scheme) {
  // Ends: every step gives a new, longer-or-larger number, and only finitely
  // many are held.
  while (true) {
    auto [n, err] = IncNumber(scheme, *la_);
    if (err) return {{}, err};
    if (!keyNumber_->GetItems(view, n)) return {std::move(n), nullptr};
    scheme = std::move(n);
  }
}

template <class View>
errors::Result<std::string> Invoices::nextNumberLocked(const View& view, std::string_view scheme,
                                                       bool forceNext) {
  if (!forceNext && !keyNumber_->GetItems(view, std::string(scheme))) {
    return {std::string(scheme), nullptr};
  }
  return nextNumber(view, std::string(scheme));
}

errors::Result<std::string> Invoices::NextNumber(std::string_view numberScheme, bool forceNext) {
  errors::Result<std::string> out;
  errors::Error err = invoices_->Read([&](auto& r) {
    out = nextNumberLocked(r, numberScheme, forceNext);
    return out.err;
  });
  if (err) return {{}, err};
  return out;
}

// ---- Writes ------------------------------------------------------------------

errors::Result<int64_t> Invoices::store(InvoiceWriter& iw, ItemWriter& sw, invoice::Invoice inv,
                                        std::vector<invoice::SourceItem> items) {
  db_->StartTransaction();
  errors::Error err = db_->WithSavepoint([&]() -> errors::Error {
    auto [id, err] = db_->InvoicesCreateOrUpdate(inv);
    if (err) return err;
    inv.ID = id;
    for (invoice::SourceItem& it : items) {
      it.InvoiceID = id;
      auto [itemID, itemErr] = db_->InvoiceSourceItemsCreateOrUpdate(it);
      if (itemErr) return itemErr;
      it.ID = itemID;
    }
    return nullptr;
  });
  db_->CommitTransaction();
  if (err) return {0, err};
  iw.AddOrUpdate(std::make_shared<const invoice::Invoice>(inv));
  for (invoice::SourceItem& it : items) {
    sw.AddOrUpdate(std::make_shared<const invoice::SourceItem>(std::move(it)));
  }
  return {inv.ID, nullptr};
}

errors::Result<int64_t> Invoices::Add(const invoice::Invoice& inv,
                                      const std::vector<invoice::SourceItem>& items) {
  if (errors::Error err = check(inv, items)) return {0, err};
  int64_t id = 0;
  errors::Error err = invoices_->Write([&](auto& iw) {
    return items_->Write([&](auto& sw) {
      auto r = store(iw, sw, inv, items);
      id = r.value;
      return r.err;
    });
  });
  return {id, err};
}

errors::Result<Added> Invoices::AddWithNextNumber(const invoice::Invoice& inv,
                                                  const std::vector<invoice::SourceItem>& items,
                                                  std::string_view numberScheme, bool forceNext) {
  Added out;
  errors::Error err = invoices_->Write([&](auto& iw) {
    auto [number, err] = nextNumberLocked(iw, numberScheme, forceNext);
    if (err) return err;
    invoice::Invoice numbered = inv;
    numbered.Number = std::move(number);
    if (errors::Error err = check(numbered, items)) return err;
    return items_->Write([&](auto& sw) {
      auto r = store(iw, sw, numbered, items);
      if (r.err) return r.err;
      out.ID = r.value;
      out.Number = numbered.Number;
      return errors::Error();
    });
  });
  if (err) return {{}, err};
  return {std::move(out), nullptr};
}

errors::Error Invoices::Reverse(const std::vector<int64_t>& ids, std::string_view numberScheme,
                                date::Date date) {
  return invoices_->Write([&](auto& iw) {
    std::vector<InvoicePtr> originals;
    originals.reserve(ids.size());
    for (int64_t id : ids) {
      auto [inv, ok] = iw.GetByPK(id);
      if (!ok) return notFound(id);
      originals.push_back(std::move(inv));
    }
    return items_->Write([&](auto& sw) {
      std::string scheme(numberScheme);
      for (const InvoicePtr& orig : originals) {
        auto [number, err] = nextNumber(iw, scheme);
        if (err) return err;
        invoice::Invoice copy = *orig;
        copy.ID = 0;
        copy.Number = number;
        copy.Date = date;
        copy.Sent = date::Time();
        std::vector<invoice::SourceItem> credits = Values(ItemsOf(*keyItemInvID_, sw, orig->ID));
        for (invoice::SourceItem& c : credits) {
          c.ID = 0;
          c.Credit = !c.Credit;
        }
        if (errors::Error err = store(iw, sw, std::move(copy), std::move(credits)).err) return err;
        // The next cancellation counts on from this one.
        scheme = std::move(number);
      }
      return errors::Error();
    });
  });
}

errors::Error Invoices::Delete(const std::vector<int64_t>& ids) {
  if (ids.empty()) return nullptr;
  if (errors::Error err = db_->InvoicesDelete(ids)) return err;
  // The file removed the items with their invoices. A map that is not loaded
  // reads the file when it is next used.
  if (invoices_->IsLoaded()) {
    invoices_->Write([&](auto& w) {
      for (int64_t id : ids) w.RemovePK(id);
      return errors::Error();
    });
  }
  if (items_->IsLoaded()) {
    items_->Write([&](auto& w) {
      for (int64_t id : ids) {
        for (const SourceItemPtr& it : ItemsOf(*keyItemInvID_, w, id)) w.RemovePK(it->ID);
      }
      return errors::Error();
    });
  }
  return nullptr;
}

errors::Error Invoices::DeleteAll() {
  if (errors::Error err = db_->InvoicesDeleteAll()) return err;
  if (invoices_->IsLoaded()) {
    invoices_->Write([](auto& w) {
      w.Clear();
      return errors::Error();
    });
  }
  if (items_->IsLoaded()) {
    items_->Write([](auto& w) {
      w.Clear();
      return errors::Error();
    });
  }
  return nullptr;
}

errors::Error Invoices::Sent(const std::vector<int64_t>& ids) {
  if (ids.empty()) return nullptr;
  return invoices_->Write([&](auto& w) {
    std::vector<InvoicePtr> held;
    held.reserve(ids.size());
    for (int64_t id : ids) {
      auto [inv, ok] = w.GetByPK(id);
      if (!ok) return notFound(id);
      held.push_back(std::move(inv));
    }
    const date::Time now = date::Now();
    for (const InvoicePtr& inv : held) {
      auto copy = std::make_shared<invoice::Invoice>(*inv);
      copy->Sent = now;
      if (errors::Error err = db_->InvoicesCreateOrUpdate(*copy).err) return err;
      w.AddOrUpdate(std::move(copy));
    }
    return errors::Error();
  });
}

}  // namespace omnix::invoices
