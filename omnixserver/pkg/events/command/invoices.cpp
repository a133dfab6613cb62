#include "omnixserver/pkg/events/command/invoices.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "lib/helpers/general/general.h"
#include "model/date/time.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/invoices/invoices.h"

namespace omnix::command {

namespace {

// The receiver's twelve values after "ID" in the order of receiverFormulas.
constexpr size_t kReceiverValues = 12;
constexpr size_t kMergeColumn = 12;  // index of the merge value among them

// "ID", then the receiver formulas, the reference and the merge field.
std::array<std::string, 1 + kReceiverValues> receiverFormulas(const invoice::Settings& o) {
  return {"ID",
          o.ReceiverFieldCompany,
          o.ReceiverFieldName,
          o.ReceiverFieldAddressLine1,
          o.ReceiverFieldAddressLine2,
          o.ReceiverFieldCity,
          o.ReceiverFieldZIP,
          o.ReceiverFieldState,
          o.ReceiverFieldCountry,
          o.ReceiverFieldTaxID,
          o.ReceiverFieldVATID,
          o.ReceiverFieldReference,
          o.ReceiverMergeField};
}

// The columns of the thirteen texts for the participants.
std::vector<variant::RList> receiverColumns(engine::Engine& e, const gen::PartIDList& pids,
                                            const invoice::Settings& o, gen::GetValueEnv* env) {
  std::vector<fields::FieldPtr> fs;
  for (const std::string& text : receiverFormulas(o))
    fs.push_back(text.empty() ? nullptr : e.Fields->GetField(text, nullptr));
  return e.Fields->MultiEvalArraySimple(pids, std::span<const fields::FieldPtr>(fs), env);
}

std::string textAt(const variant::RList& l, size_t i) {
  if (static_cast<int64_t>(i) >= l.Len()) return "";
  return variant::ToString(l.Item(static_cast<int64_t>(i)));
}

// The receiver party of participant i.
invoice::Party partyAt(const std::vector<variant::RList>& c, size_t i) {
  invoice::Party p;
  p.Company = textAt(c[1], i);
  p.Name = textAt(c[2], i);
  p.AddressLine1 = textAt(c[3], i);
  p.AddressLine2 = textAt(c[4], i);
  p.City = textAt(c[5], i);
  p.ZIP = textAt(c[6], i);
  p.State = textAt(c[7], i);
  if (static_cast<int64_t>(i) < c[8].Len())
    p.Country = variant::ToInt(c[8].Item(static_cast<int64_t>(i)));
  p.TaxID = textAt(c[9], i);
  p.VATID = textAt(c[10], i);
  return p;
}

// The receiver key: the party's ten values and the reference, as texts.
std::vector<std::string> receiverKey(const invoice::Party& p, const std::string& reference) {
  return {p.Company, p.Name,  p.AddressLine1, p.AddressLine2,
          p.City,    p.ZIP,   p.State,        std::to_string(p.Country),
          p.TaxID,   p.VATID, reference};
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

errors::Error noCurrency() { return errors::New("event has no currency", errors::ErrNo{422}); }
errors::Error noScheme() { return errors::New("no number scheme given", errors::ErrNo{-400}); }

// The currency setting; the refusal when it is empty.
errors::Result<std::string> currency(engine::Engine& e) {
  auto [v, err] = e.Settings->GetValue(kSettingEventCurrency);
  if (err) return {"", err};
  std::string c = variant::ToString(v);
  if (c.empty()) return {"", noCurrency()};
  return {std::move(c), nullptr};
}

// The settings' performance date, else the event date.
date::Date performanceDate(engine::Engine& e, const invoice::Settings& o) {
  if (!o.PerformanceDate.IsZero()) return o.PerformanceDate;
  auto [v, err] = e.Settings->GetValue("EventDate");
  if (err || variant::IsEmpty(v)) return date::New(1899, 12, 30);
  return variant::ToDate(v);
}

// The participants the formula passes (all for an empty one).
gen::PartIDList passing(engine::Engine& e, const gen::PartIDList& pids, const std::string& formula,
                        gen::GetValueEnv* env) {
  if (formula.empty()) return pids;
  fields::FieldPtr f = e.Fields->GetField(formula, nullptr);
  return f ? f->Filter(pids, env) : gen::PartIDList{};
}

bool sameLine(const invoice::SourceItem& a, const invoice::SourceItem& b) {
  return a.EntryFeeID == b.EntryFeeID && a.EntryFeeName == b.EntryFeeName && a.Amount == b.Amount &&
         a.TaxRate == b.TaxRate && a.Multiplication == b.Multiplication;
}

}  // namespace

invoice::Settings DefaultInvoiceSettings() {
  invoice::Settings s;
  s.ReceiverFieldCompany = "\"\"";
  s.ReceiverFieldName = "[FLNAME]";
  s.ReceiverFieldAddressLine1 = "[STREET]";
  s.ReceiverFieldAddressLine2 = "\"\"";
  s.ReceiverFieldCity = "[CITY]";
  s.ReceiverFieldZIP = "[ZIP]";
  s.ReceiverFieldState = "[STATE2]";
  s.ReceiverFieldCountry = "[COUNTRY]";
  s.PaymentTerms.DueDays = 14;
  return s;
}

errors::Result<std::vector<invoice::WithSum>> Invoices::Get(const invoice::Filter& filter) {
  return e_.Invoices()->Get(filter);
}

errors::Result<std::vector<invoice::WithDetails>> Invoices::GetWithDetails(
    const invoice::Filter& filter) {
  return e_.Invoices()->GetWithDetails(filter);
}

errors::Result<std::map<std::string, std::string>> Invoices::PayRefMap(
    const invoice::Filter& filter) {
  auto [list, err] = Get(filter);
  if (err) return {{}, err};
  std::map<std::string, std::string> out;
  for (const invoice::WithSum& w : list) {
    if (!w.Invoice || w.Invoice->PaymentTerms.Reference.empty()) continue;
    out[w.Invoice->PaymentTerms.Reference] = w.Invoice->Number;
  }
  return {std::move(out), nullptr};
}

errors::Result<invoice::WithDetails> Invoices::Details(int64_t id,
                                                       const std::vector<std::string>& fields) {
  auto [d, err] = e_.Invoices()->Details(id);
  if (err) return {{}, err};
  if (fields.empty() || !d.Invoice) return {std::move(d), nullptr};
  d.Fields = variant::VariantMap();
  auto [pid, ok] = e_.Participants->PIDByID(d.Invoice->PID);
  if (!ok) return {std::move(d), nullptr};
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  env->Invoice = std::make_shared<const invoice::WithDetails>(d);
  const gen::PartIDList one{pid};
  std::vector<variant::RList> values = e_.Fields->MultiEvalArray(
      one, std::span<const std::string>(fields), std::span<const int64_t>(), env.get());
  for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    if (values[i].Len() > 0) d.Fields[fields[i]] = values[i].Item(0);
  }
  return {std::move(d), nullptr};
}

errors::Result<std::string> Invoices::ReplacePlaceholders(const std::string& scheme) {
  std::string out = scheme;
  auto replaceAll = [&](std::string_view what, const std::string& with) {
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + with.size()))
      out.replace(at, what.size(), with);
  };
  if (out.find("[yyyy]") != std::string::npos) {
    replaceAll("[yyyy]", std::to_string(date::TodayIn(e_.Settings->TimeZone()).Year()));
  }
  if (out.find("[YYYY]") != std::string::npos) {
    auto [v, err] = e_.Settings->GetValue("EventDate");
    if (err) return {"", err};
    const int year = variant::IsEmpty(v) ? 1899 : variant::ToDate(v).Year();
    replaceAll("[YYYY]", std::to_string(year));
  }
  return {std::move(out), nullptr};
}

errors::Result<std::vector<invoice::WithDetails>> Invoices::Preview(const std::string& filter,
                                                                    const invoice::Settings& opts) {
  std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
  const gen::PartIDList all = e_.PartIDs()->AllPIDs();
  gen::PartIDList pids = passing(e_, all, filter, env.get());
  pids = passing(e_, pids, opts.ReceiverFilter, env.get());
  if (pids.empty()) return {{}, nullptr};
  auto [cur, cerr] = currency(e_);
  if (cerr) return {{}, cerr};
  const date::Date perfDate = performanceDate(e_, opts);
  std::vector<variant::RList> cols = receiverColumns(e_, pids, opts, env.get());

  // Groups by receiver key, in the order of their first participant.
  struct group {
    invoice::Invoice inv;
    gen::PartIDList pids;
    std::vector<std::string> mergeValues;
  };
  std::vector<group> groups;
  std::map<std::vector<std::string>, size_t> byKey;
  for (size_t i = 0; i < pids.size(); ++i) {
    invoice::Invoice inv;
    if (static_cast<int64_t>(i) < cols[0].Len())
      inv.PID = variant::ToInt(cols[0].Item(static_cast<int64_t>(i)));
    inv.Receiver = partyAt(cols, i);
    inv.Issuer = opts.Issuer;
    inv.Currency = cur;
    inv.LegalNotes = opts.LegalNotes;
    inv.EInvoice = opts.EInvoice;
    inv.PaymentTerms = opts.PaymentTerms;
    inv.ReceiverReference = textAt(cols[11], i);
    inv.PerformanceDate = perfDate;
    const std::string merge = lower(textAt(cols[kMergeColumn], i));
    auto [at, fresh] =
        byKey.emplace(receiverKey(inv.Receiver, inv.ReceiverReference), groups.size());
    if (fresh) {
      groups.push_back({std::move(inv), {pids[i]}, {merge}});
    } else {
      groups[at->second].pids.push_back(pids[i]);
      groups[at->second].mergeValues.push_back(merge);
    }
  }

  // Team members that are no receivers join the first group with their
  // merge value.
  if (!opts.ReceiverMergeField.empty() && !opts.ReceiverFilter.empty()) {
    gen::PartIDList receivers = passing(e_, all, opts.ReceiverFilter, env.get());
    std::set<gen::PartID> isReceiver(receivers.begin(), receivers.end());
    gen::PartIDList others;
    for (gen::PartID p : all) {
      if (!isReceiver.count(p)) others.push_back(p);
    }
    std::map<std::string, gen::PartIDList> byMerge;
    if (fields::FieldPtr mf = e_.Fields->GetField(opts.ReceiverMergeField, nullptr)) {
      variant::RList mv = mf->GetValueMulti(others, env.get());
      for (size_t i = 0; i < others.size(); ++i) byMerge[lower(textAt(mv, i))].push_back(others[i]);
    }
    for (group& g : groups) {
      for (const std::string& m : g.mergeValues) {
        auto it = byMerge.find(m);
        if (it == byMerge.end()) continue;
        g.pids.insert(g.pids.end(), it->second.begin(), it->second.end());
        byMerge.erase(it);
      }
    }
  }

  auto [scheme, serr] = ReplacePlaceholders(opts.NumberScheme);
  if (serr) return {{}, serr};
  const date::Date today = date::TodayIn(e_.Settings->TimeZone());
  const std::set<int64_t> excluded(opts.ExcludedEntryFees.begin(), opts.ExcludedEntryFees.end());

  std::vector<invoice::WithDetails> out;
  std::optional<std::string> lastNumber;
  for (group& g : groups) {
    std::vector<invoice::SourceItem> items;
    for (gen::PartID pid : g.pids) {
      auto [recordID, ierr] = e_.Participants->IDByPID(pid);
      if (ierr) return {{}, ierr};
      auto [stored, xerr] = e_.Invoices()->GetSourceItemsByPID(recordID);
      if (xerr) return {{}, xerr};
      auto [lines, ferr] = e_.EntryFees->EntryFeeDetailed(pid, env.get());
      if (ferr) return {{}, ferr};
      std::vector<bool> matched(stored.size(), false);
      for (const model::EntryFeeItem& line : lines) {
        if (line.Name.starts_with(kTaxLinePrefix) || excluded.count(line.ID)) continue;
        invoice::SourceItem want;
        want.PID = recordID;
        want.EntryFeeID = line.ID;
        want.EntryFeeName = line.Name;
        want.Multiplication = line.Multiplication;
        want.Amount = line.Fee;
        want.TaxRate = line.Tax;
        bool found = false;
        for (size_t k = 0; k < stored.size(); ++k) {
          if (matched[k] || stored[k]->Credit || !sameLine(*stored[k], want)) continue;
          matched[k] = true;
          found = true;
          break;
        }
        if (!found) items.push_back(std::move(want));
      }
      // What was invoiced and is no longer due is credited; a credit and a
      // charge of the same line cancel out.
      for (size_t k = 0; k < stored.size(); ++k) {
        if (matched[k]) continue;
        matched[k] = true;
        bool cancelled = false;
        for (size_t m = k + 1; m < stored.size(); ++m) {
          if (matched[m] || stored[m]->Credit == stored[k]->Credit ||
              !sameLine(*stored[m], *stored[k])) {
            continue;
          }
          matched[m] = true;
          cancelled = true;
          break;
        }
        if (cancelled) continue;
        invoice::SourceItem again = *stored[k];
        again.ID = 0;
        again.InvoiceID = 0;
        again.Credit = !again.Credit;
        items.push_back(std::move(again));
      }
    }
    if (items.empty()) continue;
    auto [number, nerr] = lastNumber ? e_.Invoices()->NextNumber(*lastNumber, true)
                                     : e_.Invoices()->NextNumber(scheme, false);
    if (nerr) return {{}, nerr};
    lastNumber = number;
    g.inv.Number = number;
    g.inv.Date = today;
    if (g.inv.PaymentTerms.Reference.empty()) g.inv.PaymentTerms.Reference = number;
    out.push_back(invoices::InvoiceWithDetails(g.inv, items));
  }
  return {std::move(out), nullptr};
}

errors::Error Invoices::Create(const std::string& filter, const invoice::Settings& opts,
                               const job::OmnixJob& jb) {
  if (opts.NumberScheme.empty()) return noScheme();
  return sync_.WriteJob(true, jb, [&]() -> errors::Error {
    auto [list, err] = Preview(filter, opts);
    if (err) return err;
    for (const invoice::WithDetails& w : list) {
      if (!w.Invoice) continue;
      if (errors::Error aerr = e_.Invoices()->Add(*w.Invoice, w.SourceItems).err) return aerr;
    }
    return nullptr;
  });
}

errors::Error Invoices::Recreate(const std::vector<int64_t>& ids, const invoice::Settings& opts,
                                 const job::OmnixJob& jb) {
  auto [cur, cerr] = currency(e_);
  if (cerr) return cerr;
  const date::Date perfDate = performanceDate(e_, opts);
  return sync_.WriteJob(true, jb, [&]() -> errors::Error {
    std::shared_ptr<gen::GetValueEnv> env = gen::NewGetValueEnv();
    struct renewed {
      invoice::Invoice inv;
      std::vector<invoice::SourceItem> items;
    };
    std::vector<renewed> ready;
    for (int64_t id : ids) {
      auto [d, err] = e_.Invoices()->Details(id);
      if (err) return err;
      if (!d.Invoice)
        return errors::New("invoice " + std::to_string(id) + " not found", errors::ErrNo{-400});
      std::vector<int64_t> recordIDs{d.Invoice->PID};
      for (const invoice::SourceItem& s : d.SourceItems) {
        if (std::find(recordIDs.begin(), recordIDs.end(), s.PID) == recordIDs.end())
          recordIDs.push_back(s.PID);
      }
      gen::PartIDList pids;
      for (int64_t rid : recordIDs) {
        auto [pid, ok] = e_.Participants->PIDByID(rid);
        if (!ok) {
          return errors::New(
              "participant with " + std::to_string(rid) + " not found. Recreate not possible.",
              errors::ErrNo{-400});
        }
        pids.push_back(pid);
      }
      pids = passing(e_, pids, opts.ReceiverFilter, env.get());
      // Without a receiver there are no values to renew the header from.
      if (pids.empty()) {
        return errors::New("invoice " + std::to_string(id) +
                               " has no receiver passing the receiver filter. Recreate not "
                               "possible.",
                           errors::ErrNo{-400});
      }
      std::vector<variant::RList> cols = receiverColumns(e_, pids, opts, env.get());
      for (size_t c = 1; c < cols.size(); ++c) {
        for (size_t i = 1; i < pids.size(); ++i) {
          if (textAt(cols[c], i) != textAt(cols[c], 0)) {
            return errors::New(
                "participants do not have same invoices values anymore. Recreate not possible.",
                errors::ErrNo{-400});
          }
        }
      }
      invoice::Invoice inv = *d.Invoice;
      inv.Receiver = partyAt(cols, 0);
      inv.ReceiverReference = textAt(cols[11], 0);
      inv.Issuer = opts.Issuer;
      inv.LegalNotes = opts.LegalNotes;
      inv.EInvoice = opts.EInvoice;
      inv.PerformanceDate = perfDate;
      inv.Currency = cur;
      if (inv.PaymentTerms.Method == 0) inv.PaymentTerms = opts.PaymentTerms;
      inv.Sent = date::Time();
      ready.push_back({std::move(inv), std::move(d.SourceItems)});
    }
    if (errors::Error err = e_.Invoices()->Delete(ids)) return err;
    for (renewed& r : ready) {
      r.inv.ID = 0;
      for (invoice::SourceItem& s : r.items) {
        s.ID = 0;
        s.InvoiceID = 0;
      }
      if (errors::Error err = e_.Invoices()->Add(r.inv, r.items).err) return err;
    }
    return nullptr;
  });
}

errors::Error Invoices::Reverse(const std::vector<int64_t>& ids, const invoice::Settings& opts) {
  if (opts.NumberScheme.empty()) return noScheme();
  auto [scheme, err] = ReplacePlaceholders(opts.NumberScheme);
  if (err) return err;
  return e_.Invoices()->Reverse(ids, scheme, date::TodayIn(e_.Settings->TimeZone()));
}

errors::Error Invoices::Delete(const std::vector<int64_t>& ids) {
  if (ids.empty()) return nullptr;
  return e_.Invoices()->Delete(ids);
}

errors::Error Invoices::Sent(const std::vector<int64_t>& ids) {
  if (ids.empty()) return nullptr;
  return e_.Invoices()->Sent(ids);
}

}  // namespace omnix::command
