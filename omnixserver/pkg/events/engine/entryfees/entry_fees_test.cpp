#include "omnixserver/pkg/events/engine/entryfees/entry_fees.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/variant/variant.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::engine {
namespace {

using decimal::Decimal;

Decimal dec(std::string_view s) {
  auto [d, err] = Decimal::FromString(s);
  EXPECT_EQ(err, nullptr) << s;
  return d;
}

date::Date day(int y, int m, int d) { return date::New(y, m, d); }

datetime::DateTime at(int y, int m, int d) { return datetime::DateTime(day(y, m, d).UTC(), false); }

// A rule of the contest for everyone born 1900 to 2099 and registered in
// 2000 to 2099.
model::EntryFee rule(std::string name, int64_t contest, std::string_view fee) {
  model::EntryFee r;
  r.Name = std::move(name);
  r.Contest = contest;
  r.Fee = dec(fee);
  r.DateStart = day(1900, 1, 1);
  r.DateEnd = day(2099, 12, 31);
  r.RegStart = day(2000, 1, 1);
  r.RegEnd = day(2099, 12, 31);
  return r;
}

model::EntryFee percentage(std::string name, int64_t contest, std::string_view fraction) {
  model::EntryFee r = rule(std::move(name), contest, fraction);
  r.IsMultiplicator = true;
  return r;
}

// A participant as the tests need one.
struct Person {
  int64_t bib = 0;                              // bib
  int64_t contest = 1;                          // contest
  std::string lastName;                         // last name
  date::Date birth = day(1990, 5, 1);           // date of birth
  datetime::DateTime created = at(2024, 3, 1);  // registration time
  std::string voucher;                          // voucher code entered

  Person& in(int64_t c) {
    contest = c;
    return *this;
  }
  Person& named(std::string n) {
    lastName = std::move(n);
    return *this;
  }
  Person& registered(datetime::DateTime t) {
    created = t;
    return *this;
  }
  Person& code(std::string v) {
    voucher = std::move(v);
    return *this;
  }
};

Person bibbed(int64_t bib) {
  Person p;
  p.bib = bib;
  return p;
}

// One line of the itemised list as "Name=Fee" (with "/tax" when set and
// "xM" for a multiplication value).
std::string text(const model::EntryFeeItem& l) {
  std::string s = l.Name + "=" + l.Fee.ToString();
  if (l.Tax != Decimal()) s += "/" + l.Tax.ToString();
  if (l.Multiplication != Decimal()) s += "x" + l.Multiplication.ToString();
  return s;
}

// An event opened through the engine with contests 1, 2 and 3.
class EntryFeesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
    auto [opened, err] = NewOmnixFile(
        path, [](const errors::Error& e) { ADD_FAILURE() << "fatal: " << errors::Text(e); });
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    e = std::move(opened);
    for (int64_t id : {1, 2, 3}) {
      model::Contest c;
      c.ID = id;
      c.Name = "Contest " + std::to_string(id);
      auto [saved, cerr] = e->Contests->InsertChange(0, c);
      ASSERT_EQ(cerr, nullptr) << errors::Text(cerr);
    }
    fees = e->EntryFees.get();
  }
  void TearDown() override {
    if (e) e->Close(false);
  }

  gen::PartID add(const Person& p) {
    auto [pid, err] = e->Participants->Add(p.bib, p.contest, "test");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    participants::FieldChanges changes{{participant::FldDateOfBirth, variant::RDate(p.birth)},
                                       {participant::FldCreated, variant::RDateTime(p.created)},
                                       {participant::FldVoucher, variant::RString(p.voucher)},
                                       {participant::FldLastName, variant::RString(p.lastName)}};
    EXPECT_EQ(e->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
              nullptr);
    return pid;
  }

  std::vector<int64_t> save(std::vector<model::EntryFee> rules) {
    auto [ids, err] = fees->InsertChange(rules);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids;
  }

  int64_t saveVoucher(model::Voucher v) {
    auto [ids, err] = e->Vouchers->InsertChange({std::move(v)});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids.empty() ? 0 : ids[0];
  }

  // The amount owed by one participant.
  std::string owed(gen::PartID pid, bool onlyBasicFees = false) {
    return fees->CalculateFees({pid}, onlyBasicFees, nullptr).amount[0].ToString();
  }

  std::vector<std::string> detail(gen::PartID pid) {
    auto [lines, err] = fees->EntryFeeDetailed(pid, nullptr);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> out;
    for (const model::EntryFeeItem& l : lines) out.push_back(text(l));
    return out;
  }

  std::vector<std::string> calculatorNames() {
    std::vector<std::string> out;
    for (const auto& c : fees->Calculators()) out.push_back(c->Name());
    return out;
  }

  memdbtest::TempDir dir;
  std::string path = dir.File("event.omnix");
  std::unique_ptr<Engine> e;
  EntryFees* fees = nullptr;
};

// ---- Applicability --------------------------------------------------------------------

TEST_F(EntryFeesTest, ApplicabilityBoundaries) {
  const gen::PartID pid = add(bibbed(1));
  model::EntryFee base = rule("R", 2, "10");
  base.DateStart = day(1980, 1, 1);
  base.DateEnd = day(1989, 12, 31);
  base.RegStart = day(2024, 1, 1);
  base.RegEnd = day(2024, 6, 30);
  model::EntryFee everyContest = base;
  everyContest.Contest = 0;
  model::EntryFee processing = base;
  processing.Contest = -1;
  model::EntryFee withFilter = base;
  withFilter.Field = "Bib";
  withFilter.Value = "1";
  model::EntryFee withMult = base;
  withMult.Multiplication = "2";
  struct Case {
    const char* what;
    const model::EntryFee* r;
    bool onlyBasic;
    int64_t contest;
    date::Date birth;
    datetime::DateTime created;
    bool applies;
  };
  const date::Date inRange = day(1985, 6, 1);
  const datetime::DateTime reg = at(2024, 3, 1);
  const std::vector<Case> cases = {
      {"own contest", &base, false, 2, inRange, reg, true},
      {"other contest", &base, false, 3, inRange, reg, false},
      {"contest 0 in any contest", &everyContest, false, 3, inRange, reg, true},
      {"processing fee in a real contest", &processing, false, 2, inRange, reg, false},
      {"processing fee asked as such", &processing, false, -1, inRange, reg, true},
      {"born on DateStart", &base, false, 2, day(1980, 1, 1), reg, true},
      {"born on DateEnd", &base, false, 2, day(1989, 12, 31), reg, true},
      {"born the day before", &base, false, 2, day(1979, 12, 31), reg, false},
      {"born the day after", &base, false, 2, day(1990, 1, 1), reg, false},
      {"no date of birth", &base, false, 2, date::Date(), reg, true},
      {"ZeroDate birth", &base, false, 2, date::ZeroDate, reg, true},
      {"ZeroDateVB birth", &base, false, 2, date::ZeroDateVB, reg, true},
      {"registered on RegStart", &base, false, 2, inRange, at(2024, 1, 1), true},
      {"registered late on RegEnd", &base, false, 2, inRange,
       at(2024, 6, 30).Add(std::chrono::hours(23)), true},
      {"registered after RegEnd", &base, false, 2, inRange, at(2024, 7, 1), false},
      {"registered before RegStart", &base, false, 2, inRange, at(2023, 12, 31), false},
      {"no registration time", &base, false, 2, inRange, datetime::DateTime(), false},
      {"filter rule is no basic fee", &withFilter, true, 2, inRange, reg, false},
      {"filter rule otherwise", &withFilter, false, 2, inRange, reg, true},
      {"multiplied rule is no basic fee", &withMult, true, 2, inRange, reg, false},
      {"plain rule is a basic fee", &base, true, 2, inRange, reg, true},
  };
  for (const Case& c : cases) {
    auto calc =
        calculator::NewEntryFeeFromModel(std::make_shared<model::EntryFee>(*c.r), e->Fields.get());
    gen::GetValueEnv env;
    EXPECT_EQ(calc->Applies(pid, c.onlyBasic, c.contest, c.birth, c.created, &env), c.applies)
        << c.what;
  }
}

TEST_F(EntryFeesTest, FilterOperators) {
  std::vector<gen::PartID> pids;
  for (int64_t bib = 1; bib <= 9; ++bib) pids.push_back(add(bibbed(bib).named("Meier")));
  struct Case {
    const char* field;
    const char* op;
    const char* value;
    std::string bibs;  // the bibs for which the rule applies
  };
  const std::vector<Case> cases = {
      {"Bib", "<", "3", "12"},           {"Bib", ">", "7", "89"},
      {"Bib", "<=", "3", "123"},         {"Bib", ">=", "7", "789"},
      {"Bib", "<>", "5", "12346789"},    {"Bib", "=", "5", "5"},
      {"Bib", "", " 5 ", "5"},           {"Bib", "~", "5", "5"},
      {"Bib", "IN", "1-5;8", "123458"},  {"Bib", "in", "1-5;8", "123458"},
      {"Bib", "NIN", "1-5;8", "679"},    {"Bib", "nin", "1-5;8", "679"},
      {"Bib", "IN", "2,4", "24"},        {"LastName", "=", "  Meier ", "123456789"},
      {"LastName", "<>", "Meier", ""},   {"LastName", "IN", "x;meier", "123456789"},
      {"[Bib]>4", "=", "true", "56789"}, {"[Bib]>4", "=", "false", "1234"},
  };
  for (const Case& c : cases) {
    model::EntryFee r = rule("R", 0, "10");
    r.Field = c.field;
    r.Operator = c.op;
    r.Value = c.value;
    auto calc =
        calculator::NewEntryFeeFromModel(std::make_shared<model::EntryFee>(r), e->Fields.get());
    std::string got;
    for (size_t i = 0; i < pids.size(); ++i) {
      gen::GetValueEnv env;
      if (calc->Applies(pids[i], false, 1, day(1990, 5, 1), at(2024, 3, 1), &env)) {
        got += std::to_string(i + 1);
      }
    }
    EXPECT_EQ(got, c.bibs) << c.field << " " << c.op << " '" << c.value << "'";
  }
}

TEST(CategoryMatch, Lists) {
  struct Case {
    const char* rule;
    const char* voucher;
    bool match;
  };
  const std::vector<Case> cases = {
      {"A", "", true},      {"", "", true},      {"", "A", false},
      {"a", "A", true},     {"b", "A,B", true},  {"B", "A, B", false},
      {" B", "A, B", true}, {"C", "A,B", false}, {"A,B", "a,b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CategoryMatch(c.rule, c.voucher), c.match) << c.rule << " / " << c.voucher;
  }
}

// ---- Amounts and itemised lines -----------------------------------------------------

TEST_F(EntryFeesTest, NoRules) {
  const gen::PartID plain = add(bibbed(1));
  const gen::PartID withCode = add(bibbed(2).code("save"));
  model::Voucher v;
  v.Code = "SAVE";
  v.Amount = dec("5");
  saveVoucher(v);
  EXPECT_EQ(owed(plain), "0");
  EXPECT_EQ(owed(withCode), "0");
  EXPECT_TRUE(detail(plain).empty());
  EXPECT_EQ(detail(withCode), (std::vector<std::string>{"#VOUCHER#SAVE=0"}));
}

TEST_F(EntryFeesTest, TaxOnTopOrIncluded) {
  const gen::PartID p1 = add(bibbed(1).in(1));
  const gen::PartID p2 = add(bibbed(2).in(2));
  model::EntryFee onTop = rule("Run", 1, "10");
  onTop.Tax = dec("0.19");
  model::EntryFee included = rule("Walk", 2, "10");
  included.Tax = dec("-0.19");
  model::EntryFee seven = rule("Shirt", 1, "10");
  seven.Tax = dec("7");
  save({onTop, included});
  EXPECT_EQ(owed(p1), "11.9");
  EXPECT_EQ(owed(p2), "10");
  EXPECT_EQ(detail(p1), (std::vector<std::string>{"Run=10/0.19", "#TAX#0.19=1.9"}));
  EXPECT_EQ(detail(p2), (std::vector<std::string>{"Walk=10/-0.19"}));
  save({seven});
  EXPECT_EQ(detail(p1),
            (std::vector<std::string>{"Run=10/0.19", "#TAX#0.19=1.9", "Shirt=10/7", "#TAX#7=70"}));
  // The tax line carries the rule's contest and no ID.
  auto [lines, err] = fees->EntryFeeDetailed(p1, nullptr);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].ID, 0);
  EXPECT_EQ(lines[1].ContestID, 1);
  EXPECT_GT(lines[0].ID, 0);
}

TEST_F(EntryFeesTest, PercentageRulesAndProcessingFees) {
  const gen::PartID pid = add(bibbed(1));
  // A percentage rule first in the list has nothing to take a share of.
  model::EntryFee early = percentage("Early share", 1, "0.5");
  early.OrderPos = 1;
  model::EntryFee base = rule("Base", 1, "100");
  base.OrderPos = 2;
  model::EntryFee insurance = percentage("Insurance", 1, "0.05");
  insurance.OrderPos = 3;
  model::EntryFee card = percentage("Card", -1, "0.02");
  model::EntryFee service = percentage("Service", -1, "0.02");
  save({early, base, insurance, card, service});
  // 100 + 5 % of 100 = 105; each processing fee takes 2 % of 105 = 2.1.
  EXPECT_EQ(owed(pid), "109.2");
  EXPECT_EQ(detail(pid), (std::vector<std::string>{"Early share=0", "Base=100", "Insurance=5",
                                                   "Card=2.1", "Service=2.1"}));
  // Basic fees leave out nothing here: no rule has a filter or multiplication.
  EXPECT_EQ(owed(pid, true), "109.2");
}

TEST_F(EntryFeesTest, TwoProcessingFeesOnAHundredAfterTheVoucher) {
  const gen::PartID pid = add(bibbed(1).code("TEN"));
  save({rule("Base", 1, "110"), percentage("Card", -1, "0.02"), percentage("Service", -1, "0.02")});
  model::Voucher v;
  v.Code = "TEN";
  v.Amount = dec("10");
  saveVoucher(v);
  CalculatedFees f = fees->CalculateFees({pid}, false, nullptr);
  EXPECT_EQ(f.amount[0].ToString(), "104");  // 100 + 2 + 2, not 2.04
  EXPECT_EQ(f.voucherAmount[0].ToString(), "10");
  EXPECT_EQ(detail(pid),
            (std::vector<std::string>{"Base=110", "#VOUCHER#TEN=-10", "Card=2", "Service=2"}));
}

TEST_F(EntryFeesTest, MultiplicationValues) {
  const gen::PartID pid = add(bibbed(3));
  model::EntryFee perBib = rule("Per bib", 1, "10");
  perBib.Multiplication = "[Bib]";
  model::EntryFee missing = rule("Missing", 1, "10");
  missing.Multiplication = "[NoSuchField]";
  save({perBib, missing});
  EXPECT_EQ(owed(pid), "30");
  EXPECT_EQ(owed(pid, true), "0");
  EXPECT_EQ(detail(pid), (std::vector<std::string>{"Per bib=30x3"}));
}

TEST_F(EntryFeesTest, VoucherKinds) {
  struct Case {
    const char* what;
    int type;
    const char* amount;
    const char* tax;
    const char* fee;
    const char* owed;
    const char* voucherAmount;
    const char* voucherAmountTax;
  };
  const std::vector<Case> cases = {
      {"amount larger than the fees", 0, "50", "0", "30", "0", "30", "0"},
      {"amount smaller than the fees", 0, "20", "0", "30", "10", "20", "0"},
      {"ten per cent of 33.33", 1, "10", "0", "33.33", "30", "3.33", "0"},
      {"taxed voucher", 0, "10", "0.19", "30", "18.1", "10", "1.9"},
      {"included tax adds none", 0, "10", "-0.19", "30", "20", "10", "0"},
      {"unknown kind", 7, "10", "0", "30", "30", "0", "0"},
  };
  int64_t bib = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = "V" + std::to_string(bib);
    const gen::PartID pid = add(bibbed(bib++).in(2).code(code));
    model::Voucher v;
    v.Code = code;
    v.Type = static_cast<model::VoucherType>(c.type);
    v.Amount = dec(c.amount);
    v.Tax = dec(c.tax);
    v.Contests = {2};
    saveVoucher(v);
    // Every case has its own contest-2 rule and a processing fee.
    std::vector<int64_t> ids = save({rule("Fee", 2, c.fee), rule("Processing", -1, "1")});
    CalculatedFees f = fees->CalculateFees({pid}, false, nullptr);
    const bool charged = c.owed != std::string("0");
    EXPECT_EQ(f.amount[0].ToString(), charged ? (dec(c.owed) + dec("1")).ToString() : "0");
    EXPECT_EQ(f.voucherAmount[0].ToString(), c.voucherAmount);
    EXPECT_EQ(f.voucherAmountTax[0].ToString(), c.voucherAmountTax);
    EXPECT_EQ(f.voucherTax[0].ToString(), dec(c.tax).ToString());
    for (int64_t id : ids) ASSERT_EQ(fees->Delete(id), nullptr);
  }
}

TEST_F(EntryFeesTest, VoucherTaxLine) {
  const gen::PartID pid = add(bibbed(1).code("tx"));
  model::Voucher v;
  v.Code = "TX";
  v.Amount = dec("10");
  v.Tax = dec("0.19");
  saveVoucher(v);
  save({rule("Fee", 1, "30")});
  EXPECT_EQ(detail(pid),
            (std::vector<std::string>{"Fee=30", "#VOUCHER#TX=-10/0.19", "#TAX#0.19=-1.9"}));
}

TEST_F(EntryFeesTest, VoucherCategories) {
  const gen::PartID listed = add(bibbed(1).code("AB"));
  const gen::PartID spaced = add(bibbed(2).code("SPACED"));
  model::Voucher ab;
  ab.Code = "AB";
  ab.Amount = dec("100");
  ab.Category = "A,B";
  saveVoucher(ab);
  model::Voucher sp = ab;
  sp.Code = "SPACED";
  sp.Category = "A, B";
  saveVoucher(sp);
  model::EntryFee b = rule("B fee", 1, "20");
  b.Category = "b";
  model::EntryFee c = rule("C fee", 1, "7");
  c.Category = "C";
  model::EntryFee upperB = rule("Upper B", 1, "5");
  upperB.Category = "B";
  save({b, c, upperB});
  // "A,B" covers "b" and "B" (25), not "C".
  CalculatedFees f = fees->CalculateFees({listed, spaced}, false, nullptr);
  EXPECT_EQ(f.voucherAmount[0].ToString(), "25");
  EXPECT_EQ(f.amount[0].ToString(), "7");
  // "A, B" has the part " B", which covers neither.
  EXPECT_EQ(f.voucherAmount[1].ToString(), "0");
  EXPECT_EQ(f.amount[1].ToString(), "32");
}

TEST_F(EntryFeesTest, EarlierRegistrationPeriodVouchers) {
  model::EntryFee first = rule("First", 1, "30");
  first.RegStart = day(2024, 1, 1);
  first.RegEnd = day(2024, 3, 31);
  model::EntryFee second = rule("Second", 1, "40");
  second.RegStart = day(2024, 4, 1);
  second.RegEnd = day(2024, 6, 30);
  model::EntryFee third = rule("Third", 1, "55");
  third.RegStart = day(2024, 7, 1);
  third.RegEnd = day(2024, 12, 31);
  save({first, second, third});
  for (int type : {2, 3}) {
    model::Voucher v;
    v.Code = "P" + std::to_string(type);
    v.Type = static_cast<model::VoucherType>(type);
    saveVoucher(v);
  }
  struct Case {
    const char* what;
    datetime::DateTime created;
    const char* code;
    const char* reduction;
  };
  const std::vector<Case> cases = {
      {"first period price for a late registrant", at(2024, 8, 10), "P2", "25"},
      {"previous period price for a late registrant", at(2024, 8, 10), "P3", "15"},
      {"previous period in the second period", at(2024, 5, 2), "P3", "10"},
      {"nothing earlier for the first period", at(2024, 2, 1), "P3", "0"},
      {"first period in the first period", at(2024, 2, 1), "P2", "0"},
  };
  int64_t bib = 1;
  for (const Case& c : cases) {
    const gen::PartID pid = add(bibbed(bib++).registered(c.created).code(c.code));
    CalculatedFees f = fees->CalculateFees({pid}, false, nullptr);
    EXPECT_EQ(f.voucherAmount[0].ToString(), c.reduction) << c.what;
  }
}

TEST_F(EntryFeesTest, ARunningCalculationYieldsNothingToItself) {
  const gen::PartID pid = add(bibbed(1));
  save({rule("Fee", 1, "30")});
  gen::GetValueEnv env;
  env.ContextChainAdd(fees->CalcGuardID(false));
  EXPECT_EQ(fees->CalculateFees({pid}, false, &env).amount[0].ToString(), "0");
  auto [lines, err] = fees->EntryFeeDetailed(pid, &env);
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(lines.empty());
  // The basic fee has its own mark.
  EXPECT_EQ(fees->CalculateFees({pid}, true, &env).amount[0].ToString(), "30");
  // The mark is gone again after a call.
  gen::GetValueEnv fresh;
  EXPECT_EQ(fees->CalculateFees({pid}, false, &fresh).amount[0].ToString(), "30");
  EXPECT_TRUE(fresh.ContextChainGet().empty());
}

TEST_F(EntryFeesTest, HasEntryFee) {
  const gen::PartID p1 = add(bibbed(1).in(1));
  const gen::PartID p2 = add(bibbed(2).in(2));
  std::vector<int64_t> ids =
      save({rule("One", 1, "10"), rule("All", 0, "5"), rule("Processing", -1, "1")});
  const std::vector<bool> got = fees->HasEntryFee(
      {p1, p2, p1, p2, p1, p2}, {ids[0], ids[0], ids[1], ids[1], ids[2], 999}, nullptr);
  EXPECT_EQ(got, (std::vector<bool>{true, false, true, true, false, false}));
}

// ---- Upkeep -----------------------------------------------------------------------------

TEST_F(EntryFeesTest, SavesKeepTheListInOrderAndReplaceInPlace) {
  std::vector<int64_t> ids = save({rule("All", 0, "5")});
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_GT(ids[0], 0);
  save({rule("Five", 5, "1"), rule("Processing", -1, "1"), rule("Two", 2, "1")});
  EXPECT_EQ(calculatorNames(), (std::vector<std::string>{"Two", "Five", "All", "Processing"}));
  model::EntryFee changed = rule("All again", 0, "6");
  changed.ID = ids[0];
  EXPECT_EQ(save({changed}), ids);
  EXPECT_EQ(calculatorNames(),
            (std::vector<std::string>{"Two", "Five", "All again", "Processing"}));
  // The table agrees.
  auto [stored, err] = fees->GetByID(ids[0]);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(stored->Name, "All again");
}

TEST_F(EntryFeesTest, DeleteAndAMissingRule) {
  const gen::PartID pid = add(bibbed(1));
  std::vector<int64_t> ids = save({rule("A", 1, "10"), rule("B", 1, "5")});
  EXPECT_EQ(owed(pid), "15");
  ASSERT_EQ(fees->Delete(ids[0]), nullptr);
  EXPECT_EQ(owed(pid), "5");
  EXPECT_EQ(calculatorNames(), (std::vector<std::string>{"B"}));
  errors::Error err = fees->Delete(ids[0]);
  EXPECT_EQ(errors::Text(err), "entry fee " + std::to_string(ids[0]) + " not found");
  EXPECT_EQ(errors::No(err), -404);
  EXPECT_EQ(calculatorNames(), (std::vector<std::string>{"B"}));
}

TEST_F(EntryFeesTest, ContestIDChangeAndDeletion) {
  const gen::PartID inSeven = add(bibbed(1).in(2));
  save({rule("Three", 3, "10"), rule("All", 0, "1"), rule("Two", 2, "100")});
  model::Contest c;
  c.ID = 7;
  c.Name = "Seven";
  auto [saved, err] = e->Contests->InsertChange(3, c);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(saved, 7);
  // The rule of contest 3 is now one of contest 7, in its place in the order.
  std::vector<std::string> contests;
  for (const auto& calc : fees->Calculators()) {
    contests.push_back(calc->Name() + ":" + std::to_string(calc->Contest()));
  }
  EXPECT_EQ(contests, (std::vector<std::string>{"Two:2", "Three:7", "All:0"}));
  participants::FieldChanges move{{participant::FldContest, variant::RInt(7)}};
  ASSERT_EQ(e->Participants->UpdateParticipant(inSeven, move, true, true, job::OmnixJob{}),
            nullptr);
  EXPECT_EQ(owed(inSeven), "11");
  // Deleting contest 7 removes its rule everywhere; contest 0 stays.
  ASSERT_EQ(e->Contests->Delete(7), nullptr);
  EXPECT_EQ(calculatorNames(), (std::vector<std::string>{"Two", "All"}));
  auto [all, gerr] = fees->Get();
  ASSERT_EQ(gerr, nullptr);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(owed(inSeven), "1");
}

TEST_F(EntryFeesTest, SaveFailureKeepsWhatWasSaved) {
  const gen::PartID pid = add(bibbed(1));
  {
    // The event file refuses rules named "Bad".
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON entryfees WHEN NEW.Name = 'Bad' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto [ids, err] = fees->InsertChange({rule("Good", 1, "10"), rule("Bad", 1, "5")});
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("could not save entry fee"), std::string::npos);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(calculatorNames(), (std::vector<std::string>{"Good"}));
  EXPECT_EQ(owed(pid), "10");
}

TEST_F(EntryFeesTest, AddDependencyReportsTheRulesFieldsOnce) {
  // Rules written straight into the table: the entity has loaded nothing yet.
  model::EntryFee filtered = rule("Filtered", 0, "1");
  filtered.Field = "BIBRANGE.ID";
  filtered.Value = "1";
  model::EntryFee multiplied = rule("Multiplied", 0, "1");
  multiplied.Multiplication = "[Contest.Laps]";
  ASSERT_EQ(e->memDB->EntryFees()->InsertChange(filtered).err, nullptr);
  ASSERT_EQ(e->memDB->EntryFees()->InsertChange(multiplied).err, nullptr);
  dependency::Dependency d;
  fees->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(fees->EntityID()));
  EXPECT_TRUE(d.HasEntityID(e->BibRanges->EntityID()));
  EXPECT_TRUE(d.HasEntityID(e->Contests->EntityID()));
  EXPECT_TRUE(d.HasEntityID(e->Participants->EntityID()));
  const std::vector<int64_t> first = d.GetEntityIDs();
  fees->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(), first);
}

TEST_F(EntryFeesTest, ChangesReachTheReadersOfEntryFees) {
  dependencies::testing::UpdateLog log;
  dependencies::Dependencies& deps = *e->Dependencies;
  auto reader = dependencies::testing::Node::New(deps, &log, "feeReader");
  reader->AlsoNames({fees->EntityID()});
  // A reader of the reader hears when the reader's inputs are to be read
  // again.
  auto downstream = dependencies::testing::Node::New(deps, &log, "downstream");
  downstream->AlsoNames({reader->ID()});
  deps.UpdateMyDependencies(reader->ID());
  deps.UpdateMyDependencies(downstream->ID());
  deps.FieldMeaningsChanged();
  deps.EntityCalculated(reader->ID());
  deps.EntityCalculated(downstream->ID());
  auto pending = [&] {
    std::optional<gen::PartIDList> p = dependencies::DependenciesProbe::Pending(deps, reader->ID());
    deps.EntityCalculated(reader->ID());
    return p ? dependencies::testing::Text(*p) : std::string("-");
  };
  int notices = downstream->ConfigNotifications();
  // A plain rule: the data changed, the inputs did not.
  std::vector<int64_t> plain = save({rule("Plain", 0, "1")});
  EXPECT_EQ(pending(), "[0]");
  EXPECT_EQ(downstream->ConfigNotifications(), notices);
  // A rule with a condition brings new inputs.
  model::EntryFee filtered = rule("Filtered", 0, "1");
  filtered.Field = "Bib";
  filtered.Value = "1";
  std::vector<int64_t> ids = save({filtered});
  EXPECT_EQ(pending(), "[0]");
  EXPECT_GT(downstream->ConfigNotifications(), notices);
  notices = downstream->ConfigNotifications();
  // Replacing it by a plain rule takes them away again.
  model::EntryFee replaced = rule("Now plain", 0, "1");
  replaced.ID = ids[0];
  save({replaced});
  EXPECT_GT(downstream->ConfigNotifications(), notices);
  notices = downstream->ConfigNotifications();
  // Deleting a plain rule marks the data only.
  ASSERT_EQ(fees->Delete(plain[0]), nullptr);
  EXPECT_EQ(pending(), "[0]");
  EXPECT_EQ(downstream->ConfigNotifications(), notices);
  // A failed deletion marks nothing.
  EXPECT_NE(fees->Delete(plain[0]), nullptr);
  EXPECT_EQ(pending(), "-");
}

// ---- The entry fee matrix -----------------------------------------------------------

// The matrix as lines "Qty|Name|UnitPrice|TotalPrice|Tax|EFID".
std::vector<std::string> lines(const EntryFeeMatrix& m) {
  std::vector<std::string> out;
  for (const EntryFeeMatrixEntry& e : m) {
    out.push_back(e.Qty.ToString() + "|" + e.Name + "|" + e.UnitPrice.ToString() + "|" +
                  e.TotalPrice.ToString() + "|" + e.Tax.ToString() + "|" + std::to_string(e.EFID));
  }
  return out;
}

TEST_F(EntryFeesTest, MatrixLinesPerRuleAndUnitPrice) {
  const gen::PartID a = add(bibbed(1).named("Club"));
  const gen::PartID b = add(bibbed(2).named("Club"));
  const gen::PartID c = add(bibbed(3).named("Club").in(2));
  model::EntryFee taxed = rule("A", 0, "10");
  taxed.Tax = dec("0.19");
  model::EntryFee perBib = rule("Per bib", 2, "10");
  perBib.Multiplication = "[Bib]";
  const std::vector<int64_t> ids =
      save({taxed, perBib, percentage("Five", 0, "0.05"), percentage("Card", -1, "0.1")});
  // Per bib runs first (a rule of one contest): C owes 30 for its bib 3.
  // A: 10 each, 11.90 with tax. Five: 5 % of 11.90 (0.60) for a and b, of
  // 41.90 (2.10) for c, so two lines. Card, a processing fee: 10 % of 12.50
  // for a and b share one line, 10 % of 44 for c.
  const std::string A = std::to_string(ids[0]), P = std::to_string(ids[1]),
                    F = std::to_string(ids[2]), C = std::to_string(ids[3]);
  EXPECT_EQ(lines(fees->GetEntryFeeMatrix({a, b, c}, nullptr)), (std::vector<std::string>{
                                                                    "12||0|70.2|0|0",
                                                                    "3|Per bib|10|30|0|" + P,
                                                                    "3|A|10|30|0.19|" + A,
                                                                    "2|Five|0.6|1.2|0|" + F,
                                                                    "1|Five|2.1|2.1|0|" + F,
                                                                    "2|Card|1.25|2.5|0|" + C,
                                                                    "1|Card|4.4|4.4|0|" + C,
                                                                }));
}

TEST_F(EntryFeesTest, MatrixCellsTaxTotalsAndTheCache) {
  const gen::PartID a = add(bibbed(1).named("Club"));
  add(bibbed(2).named("Club"));
  add(bibbed(3).named("Other"));
  model::EntryFee taxed = rule("A", 1, "10");
  taxed.Tax = dec("0.19");
  const int64_t id = save({taxed})[0];
  const auto cell = [&](std::string filter, int64_t row, std::string_view col) {
    return fees->EntryFeeMatrixValue(filter, row, dec(col), nullptr);
  };
  const std::string club = "[LastName]=\"Club\"";
  EXPECT_EQ(cell(club, 1, "1").toString(), "2");
  EXPECT_EQ(cell(club, 1, "1.9").toString(), "2");  // the whole part names the column
  EXPECT_EQ(cell(club, 1, "2").toString(), "A");
  EXPECT_EQ(cell(club, 1, "3").toString(), "10");
  EXPECT_EQ(cell(club, 1, "4").toString(), "20");
  EXPECT_EQ(cell(club, 1, "5").toString(), "0.19");
  EXPECT_EQ(cell(club, 1, "6").toInt(), id);
  EXPECT_EQ(cell(club, 0, "1").toString(), "2");
  EXPECT_EQ(cell(club, 0, "4").toString(), "20");
  EXPECT_EQ(cell(club, 0, "2").toString(), "");
  EXPECT_EQ(cell(club, -1, "0").toString(), "3.8");
  EXPECT_EQ(cell(club, -1, "0.19").toString(), "3.8");
  EXPECT_EQ(cell(club, -1, "0.07").toString(), "0");
  for (const char* col : {"0", "7", "-1"}) EXPECT_TRUE(cell(club, 1, col).IsEmpty()) << col;
  EXPECT_TRUE(cell(club, 2, "1").IsEmpty());
  EXPECT_TRUE(cell(club, -2, "1").IsEmpty());
  // The formula function reads the same cells.
  fields::FieldPtr f =
      e->Fields->GetField("entryfeematrix(\"[LastName]=\"\"Club\"\"\";1;4)", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetValue(a, nullptr).toString(), "20");
  // Nobody: the total line alone.
  const std::string nobody = "[Bib]>100";
  EXPECT_EQ(cell(nobody, 0, "1").toString(), "0");
  EXPECT_EQ(cell(nobody, 0, "4").toString(), "0");
  EXPECT_EQ(cell(nobody, -1, "0").toString(), "0");
  EXPECT_TRUE(cell(nobody, 1, "1").IsEmpty());
  // Cached until the change counter moves.
  ASSERT_EQ(
      e->Participants->UpdateParticipant(a, {{participant::FldLastName, variant::RString("Other")}},
                                         true, true, job::OmnixJob{}),
      nullptr);
  EXPECT_EQ(cell(club, 1, "1").toString(), "2");
  e->ModJobIDs->IncModJobID(false);
  EXPECT_EQ(cell(club, 1, "1").toString(), "1");
}

TEST_F(EntryFeesTest, MatrixIncludedTaxAndSharedVoucherLines) {
  add(bibbed(1).code("TEN"));
  add(bibbed(2).code("TEN"));
  model::EntryFee gross = rule("Gross", 1, "119");
  gross.Tax = dec("-0.19");
  save({gross});
  model::Voucher v;
  v.Code = "TEN";
  v.Amount = dec("10");
  v.Tax = dec("0.07");
  saveVoucher(v);
  const auto m = fees->GetEntryFeeMatrix(e->PartIDs()->AllPIDs(), nullptr);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(lines(m)[2], "2|Voucher|-10|-20|0.07|0");
  EXPECT_EQ(lines(m)[0], "4||0|218|0|0");
  // 119 gross at -19 % holds 19 of tax; the voucher's 7 % is another rate.
  EXPECT_EQ(fees->EntryFeeMatrixValue("[Bib]=1", -1, dec("0.19"), nullptr).toString(), "19");
}

}  // namespace
}  // namespace omnix::engine
