#include "omnixserver/pkg/events/engine/entryfees/entry_fees.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/mod_job_ids.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

namespace {

using decimal::Decimal;

const Decimal kZero{};
const Decimal kOne = Decimal::FromInt(1);

// The amount of one rule before tax: its price (times the multiplication
// value), or for a percentage rule that fraction of base rounded to cents.
Decimal ruleAmount(const calculator::EntryFee& c, gen::PartID pid, Decimal base,
                   gen::GetValueEnv* env) {
  Decimal f = c.FeeWithMultiplication(pid, env).fee;
  if (c.IsMultiplicator()) f = base.Mult(f).Round(2);
  return f;
}

// The amount with the tax on top when the rate is positive; a negative rate
// means the price contains the tax already.
Decimal withTax(Decimal f, Decimal tax) { return tax > kZero ? f.Mult(kOne + tax) : f; }

// Marks a calculation in the context chain for as long as it runs.
class ChainMark {
 public:
  ChainMark(gen::GetValueEnv* env, int64_t id) : env_(env), id_(id) { env_->ContextChainAdd(id_); }
  ~ChainMark() { env_->ContextChainRemove(id_); }
  ChainMark(const ChainMark&) = delete;
  ChainMark& operator=(const ChainMark&) = delete;

 private:
  gen::GetValueEnv* env_;
  int64_t id_;
};

bool isProcessingFee(const calculator::EntryFee& c) {
  return c.Contest() == calculator::kProcessingFeeContest;
}

}  // namespace

bool CategoryMatch(const std::string& ruleCategory, const std::string& voucherCategory) {
  if (voucherCategory.empty()) return true;
  if (helpers::EqualFold(ruleCategory, voucherCategory)) return true;
  if (ruleCategory.empty()) return false;
  std::string_view rest = voucherCategory;
  while (true) {
    const size_t comma = rest.find(',');
    if (helpers::EqualFold(ruleCategory, rest.substr(0, comma))) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

EntryFees::EntryFees(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
                     memdb::MemDB& db, std::shared_ptr<gen::LogAugmentor> logAugmentor,
                     dependencies::Dependencies& deps, std::shared_ptr<engine::Vouchers> vouchers,
                     std::shared_ptr<engine::ModJobIDs> modJobIDs,
                     std::shared_ptr<fields::DeadlockMap> dlm)
    : TableEntity(db.EntryFees(), deps),
      fields_(fields),
      partIDs_(std::move(partIDs)),
      logAugmentor_(std::move(logAugmentor)),
      vouchers_(std::move(vouchers)),
      modJobIDs_(std::move(modJobIDs)) {
  fieldContest_ = fields_->GetField("Contest", nullptr);
  fieldCreated_ = fields_->GetField("Created", nullptr);
  fieldDateOfBirth_ = fields_->GetField("DateOfBirth", nullptr);
  fieldVoucher_ = fields_->GetField("Voucher", nullptr);
  calcMuxEntryFee_ = std::make_unique<fields::CalcMux>(dlm);
  calcMuxBasicFee_ = std::make_unique<fields::CalcMux>(dlm);
}

std::shared_ptr<EntryFees> NewEntryFees(fields::Fields* fields,
                                        std::shared_ptr<gen::PartIDs> partIDs, memdb::MemDB& db,
                                        std::shared_ptr<gen::LogAugmentor> logAugmentor,
                                        dependencies::Dependencies& deps,
                                        std::shared_ptr<engine::Vouchers> vouchers,
                                        std::shared_ptr<engine::ModJobIDs> modJobIDs,
                                        std::shared_ptr<fields::DeadlockMap> dlm) {
  auto e =
      std::make_shared<EntryFees>(fields, std::move(partIDs), db, std::move(logAugmentor), deps,
                                  std::move(vouchers), std::move(modJobIDs), std::move(dlm));
  e->registerDependencies();
  return e;
}

void EntryFees::registerDependencies() {
  auto self = shared_from_this();
  registerEntity("EntryFees", self);
  listeners().AddContestIDChangedListener(self);
  listeners().AddContestDeletedListener(self);
}

void EntryFees::load() {
  std::call_once(isLoaded_, [this] {
    std::lock_guard lock(calculatorsMux_);
    auto [rules, err] = table_->Get();
    if (err) {
      log::Warn().Err(err, "error loading entry fees", *logAugmentor_);
      return;
    }
    calculators_.clear();
    for (const entryfees::EntryFeePtr& r : rules) {
      calculators_.push_back(calculator::NewEntryFeeFromModel(r, fields_));
    }
  });
}

void EntryFees::sortLocked() {
  std::stable_sort(calculators_.begin(), calculators_.end(),
                   [](const calculator::EntryFeePtr& a, const calculator::EntryFeePtr& b) {
                     return entryfees::EntryFeeBefore(*a->Data(), *b->Data());
                   });
}

std::vector<calculator::EntryFeePtr> EntryFees::Calculators() {
  load();
  std::shared_lock lock(calculatorsMux_);
  return calculators_;
}

// ---- Calculation ------------------------------------------------------------------

CalculatedFees EntryFees::CalculateFees(const gen::PartIDList& pids, bool onlyBasicFees,
                                        gen::GetValueEnv* env) {
  load();
  gen::GetValueEnv own;
  if (env == nullptr) env = &own;
  const size_t n = pids.size();
  CalculatedFees out;
  out.amount.assign(n, kZero);
  out.voucherAmount.assign(n, kZero);
  out.voucherAmountTax.assign(n, kZero);
  out.voucherTax.assign(n, kZero);
  const int64_t guard = CalcGuardID(onlyBasicFees);
  if (env->ContextChainHas(guard)) return out;
  ChainMark mark(env, guard);

  const variant::StringList codes = fieldVoucher_->GetValueMulti(pids, env).ToString();
  const variant::IntList contests = fieldContest_->GetValueMulti(pids, env).ToInt();
  std::vector<vouchers::VoucherPtr> found(n);
  {
    std::vector<std::string> codeList(codes.begin(), codes.end());
    std::vector<int64_t> contestList(contests.begin(), contests.end());
    auto [v, err] = vouchers_->GetByCodeAndContest(codeList, contestList);
    if (err) {
      log::Warn().Err(err, "could not get vouchers", *logAugmentor_);
    } else if (v.size() == n) {
      found = std::move(v);
    }
  }
  const variant::DateList births = fieldDateOfBirth_->GetValueMulti(pids, env).ToDate();
  const variant::DateTimeList created = fieldCreated_->GetValueMulti(pids, env).ToDateTime();

  std::shared_lock lock(calculatorsMux_);
  for (size_t i = 0; i < n; ++i) {
    const gen::PartID pid = pids[i];
    const model::Voucher* voucher = found[i].get();
    Decimal amount;
    Decimal cForVoucher;
    for (const calculator::EntryFeePtr& c : calculators_) {
      if (isProcessingFee(*c)) continue;
      if (!c->Applies(pid, onlyBasicFees, contests[i], births[i], created[i], env)) continue;
      const Decimal f = ruleAmount(*c, pid, amount, env);
      if (f != kZero && voucher != nullptr && CategoryMatch(c->Category(), voucher->Category)) {
        cForVoucher += f;
      }
      amount += withTax(f, c->Tax());
    }
    if (voucher != nullptr) {
      const VoucherValues vv =
          voucherCalcValues(*voucher, cForVoucher, pid, contests[i], births[i], env);
      out.voucherAmount[i] = vv.amount;
      out.voucherAmountTax[i] = vv.amountTax;
      out.voucherTax[i] = vv.tax;
      amount -= vv.amount + vv.amountTax;
    }
    if (amount < kZero) amount = kZero;
    if (amount > kZero) {
      // Processing fees all take the amount reached here as their base; they
      // do not raise each other's.
      Decimal processing;
      for (const calculator::EntryFeePtr& c : calculators_) {
        if (!isProcessingFee(*c)) continue;
        if (!c->Applies(pid, onlyBasicFees, calculator::kProcessingFeeContest, births[i],
                        created[i], env)) {
          continue;
        }
        processing += withTax(ruleAmount(*c, pid, amount, env), c->Tax());
      }
      amount += processing;
    }
    out.amount[i] = amount;
  }
  return out;
}

VoucherValues EntryFees::voucherCalcValues(const model::Voucher& v, Decimal cForVoucher,
                                           gen::PartID pid, int64_t contest,
                                           const date::Date& dateOfBirth, gen::GetValueEnv* env) {
  Decimal cVoucher;
  switch (static_cast<int64_t>(v.Type)) {
    case model::VoucherTypeAmount:
      cVoucher = std::min(cForVoucher, v.Amount);
      break;
    case model::VoucherTypePercent: {
      // Per cent of the base; the division by 100 cuts at the fourth decimal.
      const Decimal share(cForVoucher.Mult(v.Amount).raw / 100);
      cVoucher = std::min(cForVoucher, share.Round(2));
      break;
    }
    case model::VoucherTypeFirstReg:
    case model::VoucherTypePrevReg: {
      // The difference to what the participant would have paid when
      // registered in the first (or the previous) registration period.
      const datetime::DateTime fake = fakeRegDate(pid, v.Type == model::VoucherTypeFirstReg);
      Decimal fakeDateAmount;
      for (const calculator::EntryFeePtr& c : calculators_) {
        if (!c->Applies(pid, false, contest, dateOfBirth, fake, env)) continue;
        const Decimal f = ruleAmount(*c, pid, fakeDateAmount, env);
        if (f != kZero && CategoryMatch(c->Category(), v.Category)) fakeDateAmount += f;
      }
      cVoucher = std::max(kZero, cForVoucher - fakeDateAmount);
      break;
    }
    default:
      break;
  }
  VoucherValues out;
  out.amount = cVoucher;
  out.amountTax = v.Tax > kZero ? cVoucher.Mult(v.Tax) : kZero;
  out.tax = v.Tax;
  return out;
}

datetime::DateTime EntryFees::fakeRegDate(gen::PartID pid, bool firstPeriod) {
  const variant::Variant createdV = fieldCreated_->GetValue(pid, nullptr);
  const variant::Variant contestV = fieldContest_->GetValue(pid, nullptr);
  const variant::Variant birthV = fieldDateOfBirth_->GetValue(pid, nullptr);
  const datetime::DateTime created = createdV.toDateTime();
  const int64_t contest = contestV.IsEmpty() ? 0 : contestV.toInt();
  const date::Date birth = birthV.IsEmpty() ? date::ZeroDateVB : birthV.toDate();
  const date::Date regDay = created.IsZero() ? date::ZeroDate : date::NewAt(created);
  date::Date d = regDay;
  for (const calculator::EntryFeePtr& c : calculators_) {
    if (c->Contest() != 0 && c->Contest() != contest) continue;
    if (!c->BirthDateFits(birth)) continue;
    if (firstPeriod) {
      if (c->RegStart().Before(d)) d = c->RegStart();
    } else if (c->RegEnd().Before(regDay) &&
               (d.DaysSinceEpoch() == regDay.DaysSinceEpoch() || d.Before(c->RegEnd()))) {
      d = c->RegEnd();
    }
  }
  if (d.IsZero()) return datetime::DateTime();
  return datetime::DateTime(d.UTC(), true);
}

errors::Result<std::vector<model::EntryFeeItem>> EntryFees::EntryFeeDetailed(
    gen::PartID pid, gen::GetValueEnv* env) {
  load();
  gen::GetValueEnv own;
  if (env == nullptr) env = &own;
  std::vector<model::EntryFeeItem> lines;
  const int64_t guard = CalcGuardID(false);
  if (env->ContextChainHas(guard)) return {std::move(lines), nullptr};
  ChainMark mark(env, guard);

  const variant::Variant codeV = fieldVoucher_->GetValue(pid, env);
  const variant::Variant contestV = fieldContest_->GetValue(pid, env);
  const variant::Variant birthV = fieldDateOfBirth_->GetValue(pid, env);
  const std::string code = codeV.IsEmpty() ? std::string() : codeV.toString();
  const int64_t contest = contestV.IsEmpty() ? 0 : contestV.toInt();
  const date::Date birth = birthV.IsEmpty() ? date::ZeroDateVB : birthV.toDate();
  const datetime::DateTime created = fieldCreated_->GetValue(pid, env).toDateTime();
  auto [voucher, verr] = vouchers_->GetVoucher(code, contest);
  if (verr) return {{}, verr};

  auto feeLine = [](const calculator::EntryFee& c, Decimal f, Decimal m) {
    model::EntryFeeItem l;
    l.ID = c.ID();
    l.Name = c.Name();
    l.Fee = f;
    l.Field = c.Field();
    l.Tax = c.Tax();
    l.Multiplication = m;
    l.ContestID = c.Contest();
    return l;
  };
  auto taxLine = [](Decimal rate, Decimal amount, int64_t contestID) {
    model::EntryFeeItem l;
    l.Name = "#TAX#" + rate.ToString();
    l.Fee = amount;
    l.ContestID = contestID;
    return l;
  };

  std::shared_lock lock(calculatorsMux_);
  Decimal c;
  Decimal cForVoucher;
  for (const calculator::EntryFeePtr& rule : calculators_) {
    if (isProcessingFee(*rule)) continue;
    if (!rule->Applies(pid, false, contest, birth, created, env)) continue;
    auto [f, m] = rule->FeeWithMultiplication(pid, env);
    if (f == kZero) continue;
    if (rule->IsMultiplicator()) f = c.Mult(f).Round(2);
    lines.push_back(feeLine(*rule, f, m));
    c += f;
    if (f != kZero && voucher != nullptr && CategoryMatch(rule->Category(), voucher->Category)) {
      cForVoucher += f;
    }
    if (rule->Tax() > kZero) {
      const Decimal t = f.Mult(rule->Tax());
      lines.push_back(taxLine(rule->Tax(), t, rule->Contest()));
      c += t;
    }
  }
  if (voucher != nullptr) {
    const VoucherValues vv = voucherCalcValues(*voucher, cForVoucher, pid, contest, birth, env);
    model::EntryFeeItem l;
    l.Name = "#VOUCHER#" + voucher->Code;
    l.Fee = -vv.amount;
    l.Tax = voucher->Tax;
    lines.push_back(std::move(l));
    if (vv.amountTax != kZero) lines.push_back(taxLine(voucher->Tax, -vv.amountTax, 0));
    c -= vv.amount + vv.amountTax;
  }
  if (c > kZero) {
    for (const calculator::EntryFeePtr& rule : calculators_) {
      if (!isProcessingFee(*rule)) continue;
      if (!rule->Applies(pid, false, calculator::kProcessingFeeContest, birth, created, env)) {
        continue;
      }
      auto [f, m] = rule->FeeWithMultiplication(pid, env);
      if (f == kZero) continue;
      if (rule->IsMultiplicator()) f = c.Mult(f).Round(2);
      lines.push_back(feeLine(*rule, f, m));
      if (rule->Tax() > kZero) {
        lines.push_back(taxLine(rule->Tax(), f.Mult(rule->Tax()), rule->Contest()));
      }
    }
  }
  return {std::move(lines), nullptr};
}

std::vector<bool> EntryFees::HasEntryFee(const gen::PartIDList& pids,
                                         const std::vector<int64_t>& ids, gen::GetValueEnv* env) {
  load();
  gen::GetValueEnv own;
  if (env == nullptr) env = &own;
  const size_t n = pids.size();
  std::vector<bool> out(n, false);
  const variant::IntList contests = fieldContest_->GetValueMulti(pids, env).ToInt();
  const variant::DateList births = fieldDateOfBirth_->GetValueMulti(pids, env).ToDate();
  const variant::DateTimeList created = fieldCreated_->GetValueMulti(pids, env).ToDateTime();
  std::shared_lock lock(calculatorsMux_);
  for (size_t i = 0; i < n && i < ids.size(); ++i) {
    for (const calculator::EntryFeePtr& c : calculators_) {
      if (c->ID() != ids[i]) continue;
      out[i] = c->Applies(pids[i], false, contests[i], births[i], created[i], env);
      break;
    }
  }
  return out;
}

// ---- Upkeep --------------------------------------------------------------------------

errors::Result<std::vector<int64_t>> EntryFees::InsertChange(
    const std::vector<model::EntryFee>& records) {
  load();
  std::vector<int64_t> ids;
  ids.reserve(records.size());
  bool fieldsChanged = false;
  errors::Error failed;
  for (const model::EntryFee& r : records) {
    auto copy = std::make_shared<model::EntryFee>(r);
    auto [id, err] = table_->InsertChange(*copy);
    if (err) {
      // The rules saved before the failure stay saved; they are put in their
      // place and announced like a whole save, so that percentage fees are
      // not charged in the wrong order until the next save.
      failed = errors::WithMsg(err, "could not save entry fee");
      break;
    }
    copy->ID = id;
    calculator::EntryFeePtr calc = calculator::NewEntryFeeFromModel(copy, fields_);
    if (calc->HasFields()) fieldsChanged = true;
    {
      std::lock_guard lock(calculatorsMux_);
      auto it = std::find_if(calculators_.begin(), calculators_.end(),
                             [id](const calculator::EntryFeePtr& c) { return c->ID() == id; });
      if (it == calculators_.end()) {
        calculators_.push_back(std::move(calc));
      } else {
        if ((*it)->HasFields()) fieldsChanged = true;
        *it = std::move(calc);
      }
    }
    ids.push_back(id);
  }
  {
    std::lock_guard lock(calculatorsMux_);
    sortLocked();
  }
  dataChanged();
  if (fieldsChanged) deps_.UpdateEntityDependenciesUsingMe(entityID_);
  if (failed) return {{}, failed};
  return {std::move(ids), nullptr};
}

errors::Error EntryFees::Delete(int64_t id) {
  auto [rule, err] = table_->GetByID(id);
  if (err) return err;
  if (errors::Error derr = table_->Delete(id)) return derr;
  {
    std::lock_guard lock(calculatorsMux_);
    auto it = std::find_if(calculators_.begin(), calculators_.end(),
                           [id](const calculator::EntryFeePtr& c) { return c->ID() == id; });
    if (it != calculators_.end()) calculators_.erase(it);
  }
  dataChanged();
  if (!rule->Field.empty() || !rule->Multiplication.empty()) {
    deps_.UpdateEntityDependenciesUsingMe(entityID_);
  }
  return nullptr;
}

errors::Error EntryFees::OnContestIDChanged(int64_t oldID, int64_t newID) {
  if (errors::Error err = table_->OnContestIDChanged(oldID, newID)) return err;
  std::lock_guard lock(calculatorsMux_);
  for (calculator::EntryFeePtr& c : calculators_) {
    if (c->Contest() != oldID) continue;
    auto moved = std::make_shared<model::EntryFee>(*c->Data());
    moved->Contest = newID;
    c = std::make_shared<const calculator::EntryFee>(std::move(moved), c->FieldFilter(),
                                                     c->FieldMultiplication());
  }
  sortLocked();
  return nullptr;
}

errors::Error EntryFees::OnContestDeleted(int64_t contestID) {
  if (errors::Error err = table_->OnContestDeleted(contestID)) return err;
  std::lock_guard lock(calculatorsMux_);
  std::erase_if(calculators_, [contestID](const calculator::EntryFeePtr& c) {
    return c->Contest() == contestID;
  });
  return nullptr;
}

void EntryFees::AddDependency(dependency::Dependency& d) {
  load();
  if (d.HasEntityID(entityID_)) return;
  {
    std::shared_lock lock(calculatorsMux_);
    d.AddEntity(entityID_);
    for (const calculator::EntryFeePtr& c : calculators_) {
      if (c->FieldFilter()) c->FieldFilter()->AddDependency(d);
      if (c->FieldMultiplication()) c->FieldMultiplication()->AddDependency(d);
    }
  }
  fieldContest_->AddDependency(d);
  fieldCreated_->AddDependency(d);
  fieldDateOfBirth_->AddDependency(d);
}

}  // namespace omnix::engine

// ---- The entry fee matrix ---------------------------------------------------------

namespace omnix::engine {
namespace {

// Adds t charges at unit to the line of rule ef at that price (a new line
// when there is none yet) and to the total line.
void charge(EntryFeeMatrix& m, const calculator::EntryFee& c, Decimal unit, Decimal t) {
  auto it = std::find_if(m.begin() + 1, m.end(), [&](const EntryFeeMatrixEntry& e) {
    return e.EFID == c.ID() && e.UnitPrice == unit;
  });
  if (it == m.end()) {
    m.push_back({.Qty = kZero,
                 .Name = c.Name(),
                 .UnitPrice = unit,
                 .TotalPrice = kZero,
                 .Tax = c.Tax(),
                 .EFID = c.ID()});
    it = m.end() - 1;
  }
  it->Qty += t;
  it->TotalPrice += unit.Mult(t);
  m[0].Qty += t;
  m[0].TotalPrice += unit.Mult(t);
}

}  // namespace

EntryFeeMatrix EntryFees::GetEntryFeeMatrix(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  load();
  gen::GetValueEnv own;
  if (env == nullptr) env = &own;
  const size_t n = pids.size();
  const variant::IntList contests = fieldContest_->GetValueMulti(pids, env).ToInt();
  const variant::DateList births = fieldDateOfBirth_->GetValueMulti(pids, env).ToDate();
  const variant::DateTimeList created = fieldCreated_->GetValueMulti(pids, env).ToDateTime();
  EntryFeeMatrix m(1);
  std::vector<Decimal> pSums(n, kZero);

  // The unit price of a rule for a participant: its fee, or for a
  // percentage rule that share of base rounded to cents.
  const auto unitPrice = [](const calculator::EntryFee& c, Decimal base) {
    return c.IsMultiplicator() ? base.Mult(c.Fee()).Round(2) : c.Fee();
  };
  {
    std::shared_lock lock(calculatorsMux_);
    for (const calculator::EntryFeePtr& c : calculators_) {
      if (isProcessingFee(*c)) continue;
      for (size_t i = 0; i < n; ++i) {
        if (!c->Applies(pids[i], false, contests[i], births[i], created[i], env)) continue;
        const Decimal t = c->GetMultiplicationValue(pids[i], env);
        if (t == kZero) continue;
        const Decimal unit = unitPrice(*c, pSums[i]);
        if (unit == kZero) continue;
        charge(m, *c, unit, t);
        pSums[i] += withTax(unit.Mult(t), c->Tax());
      }
    }
  }

  const CalculatedFees fees = CalculateFees(pids, false, env);
  for (size_t i = 0; i < n; ++i) {
    const Decimal d = fees.voucherAmount[i];
    if (d == kZero) continue;
    auto it = std::find_if(m.begin() + 1, m.end(), [&](const EntryFeeMatrixEntry& e) {
      return e.Name == "Voucher" && e.UnitPrice == -d && e.Tax == fees.voucherTax[i];
    });
    if (it == m.end()) {
      m.push_back({.Qty = kZero,
                   .Name = "Voucher",
                   .UnitPrice = -d,
                   .TotalPrice = kZero,
                   .Tax = fees.voucherTax[i],
                   .EFID = 0});
      it = m.end() - 1;
    }
    pSums[i] -= d + fees.voucherAmountTax[i];
    it->Qty += kOne;
    it->TotalPrice -= d;
    m[0].Qty += kOne;
    m[0].TotalPrice -= d;
  }

  std::shared_lock lock(calculatorsMux_);
  for (const calculator::EntryFeePtr& c : calculators_) {
    if (!isProcessingFee(*c)) continue;
    for (size_t i = 0; i < n; ++i) {
      if (pSums[i] <= kZero) continue;
      if (!c->Applies(pids[i], false, calculator::kProcessingFeeContest, births[i], created[i],
                      env)) {
        continue;
      }
      const Decimal t = c->GetMultiplicationValue(pids[i], env);
      if (t == kZero) continue;
      const Decimal unit = unitPrice(*c, pSums[i]);
      if (unit == kZero) continue;
      charge(m, *c, unit, t);
    }
  }
  return m;
}

variant::Variant EntryFees::EntryFeeMatrixValue(const std::string& filter, int64_t row,
                                                Decimal column, gen::GetValueEnv* env) {
  const int64_t counter = modJobIDs_ ? modJobIDs_->GetMIDGeneral() : 0;
  std::shared_ptr<const EntryFeeMatrix> m;
  {
    std::lock_guard lock(entryFeeMatrixCache_.mux);
    if (entryFeeMatrixCache_.modJobID != counter) {
      entryFeeMatrixCache_.values.clear();
      entryFeeMatrixCache_.modJobID = counter;
    }
    if (auto it = entryFeeMatrixCache_.values.find(filter);
        it != entryFeeMatrixCache_.values.end()) {
      m = it->second;
    }
  }
  if (!m) {
    // Built outside the lock: two readers that miss together both build,
    // and the later store wins.
    gen::PartIDList pids;
    if (fields::FieldPtr f = fields_->GetField(filter, nullptr)) {
      pids = f->Filter(partIDs_->AllPIDs(), env);
    }
    m = std::make_shared<const EntryFeeMatrix>(GetEntryFeeMatrix(pids, env));
    std::lock_guard lock(entryFeeMatrixCache_.mux);
    if (entryFeeMatrixCache_.modJobID != counter) {
      entryFeeMatrixCache_.values.clear();
      entryFeeMatrixCache_.modJobID = counter;
    }
    entryFeeMatrixCache_.values[filter] = m;
  }

  if (row == -1) {
    const Decimal rate = column;
    Decimal sum;
    for (const EntryFeeMatrixEntry& e : *m) {
      if (rate != kZero && e.Tax != rate && e.Tax != -rate) continue;
      if (e.Tax < kZero) {
        sum += e.TotalPrice.Mult(-e.Tax).DivDecimal(kOne - e.Tax).Round(2);
      } else {
        sum += e.TotalPrice.Mult(e.Tax);
      }
    }
    return variant::RDecimal(sum.Round(2));
  }
  if (row < 0 || row >= static_cast<int64_t>(m->size())) return {};
  const EntryFeeMatrixEntry& e = (*m)[static_cast<size_t>(row)];
  switch (column.raw / decimal::Decimals) {
    case 1:
      return variant::RDecimal(e.Qty);
    case 2:
      return variant::RString(e.Name);
    case 3:
      return variant::RDecimal(e.UnitPrice);
    case 4:
      return variant::RDecimal(e.TotalPrice);
    case 5:
      return variant::RDecimal(e.Tax);
    case 6:
      return variant::RInt(e.EFID);
    default:
      return {};
  }
}

}  // namespace omnix::engine
