#include "omnixserver/pkg/events/memdb/invoices/invoices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::invoices {
namespace {

using decimal::Decimal;
using memdbtest::EventFile;

Decimal D(std::string_view s) {
  auto [d, err] = Decimal::FromString(s);
  EXPECT_EQ(err, nullptr) << s;
  return d;
}

invoice::SourceItem Item(std::string_view amount, std::string_view rate = "0",
                         std::string_view mult = "1", bool credit = false, int64_t fee = 1,
                         std::string name = "Entry fee", int64_t pid = 7) {
  invoice::SourceItem it;
  it.PID = pid;
  it.EntryFeeID = fee;
  it.EntryFeeName = std::move(name);
  it.Amount = D(amount);
  it.TaxRate = D(rate);
  it.Multiplication = D(mult);
  it.Credit = credit;
  return it;
}

invoice::Invoice Inv(std::string number, int64_t pid = 7) {
  invoice::Invoice inv;
  inv.Number = std::move(number);
  inv.PID = pid;
  inv.Date = date::New(2024, 5, 17);
  inv.Currency = "EUR";
  inv.Receiver.Name = "Ann Runner";
  inv.PaymentTerms.Reference = "REF-" + std::to_string(pid);
  return inv;
}

// ---- The detailed view ---------------------------------------------------------

TEST(InvoiceWithDetails, AmountsPerRate) {
  struct Case {
    std::string name;
    std::vector<invoice::SourceItem> items;
    std::string sum, net, tax, gross;  // Sum, NetSum, TaxSum, GrossSum
    size_t lines;                      // number of merged lines
  };
  const Case cases[] = {
      {"gross amount at -19 %", {Item("119", "-0.19")}, "119", "100", "19", "119", 1},
      {"net amount at 19 %", {Item("100", "0.19")}, "100", "100", "19", "119", 1},
      // 10 / 3 = 3.3333, three of them 9.9999; a rate of 0 is not rounded.
      {"unit price cut", {Item("10", "0", "3")}, "9.9999", "9.9999", "0", "9.9999", 1},
      {"quantity 0 counts as 1", {Item("12.5", "0", "0")}, "12.5", "12.5", "0", "12.5", 1},
      // 9.99 + 7 % = 10.6893: the gross is rounded to cents, the tax follows.
      {"gross rounded to cents", {Item("9.99", "0.07")}, "9.99", "9.99", "0.7", "10.69", 1},
      // 10.01 incl. 19 %: net 8.4117 rounds to 8.41.
      {"net rounded to cents", {Item("10.01", "-0.19")}, "10.01", "8.41", "1.6", "10.01", 1},
      {"same fee merges", {Item("20", "0.19"), Item("20", "0.19")}, "40", "40", "7.6", "47.6", 1},
      {"different unit price",
       {Item("20", "0.19"), Item("40", "0.19", "2"), Item("30", "0.19")},
       "90",
       "90",
       "17.1",
       "107.1",
       2},
      {"different name",
       {Item("20"), Item("20", "0", "1", false, 1, "Other")},
       "40",
       "40",
       "0",
       "40",
       2},
      {"credit cancels",
       {Item("20", "0.19"), Item("20", "0.19", "1", true)},
       "0",
       "0",
       "0",
       "0",
       1},
      {"two rates",
       {Item("100", "0.19"), Item("107", "-0.07", "1", false, 2), Item("5", "0", "1", false, 3)},
       "212",
       "205",
       "26",
       "231",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    invoice::WithDetails d = InvoiceWithDetails(Inv("A-1"), c.items);
    EXPECT_EQ(d.Sum, D(c.sum)) << d.Sum.ToString();
    EXPECT_EQ(d.NetSum, D(c.net)) << d.NetSum.ToString();
    EXPECT_EQ(d.TaxSum, D(c.tax)) << d.TaxSum.ToString();
    EXPECT_EQ(d.GrossSum, D(c.gross)) << d.GrossSum.ToString();
    EXPECT_EQ(d.Items.size(), c.lines);
    EXPECT_EQ(d.SourceItems.size(), c.items.size());
    // Per rate, gross = net + tax, and the rates add up to the totals.
    Decimal gross, net, tax;
    for (const auto& [rate, g] : d.GrossByTaxRate) {
      EXPECT_EQ(g, d.NetByTaxRate.at(rate) + d.TaxesByTaxRate.at(rate));
      gross += g;
      net += d.NetByTaxRate.at(rate);
      tax += d.TaxesByTaxRate.at(rate);
    }
    EXPECT_EQ(gross, d.GrossSum);
    EXPECT_EQ(net, d.NetSum);
    EXPECT_EQ(tax, d.TaxSum);
  }
}

TEST(InvoiceWithDetails, LinesKeepTheirFirstOrderAndCountCredits) {
  invoice::WithDetails d = InvoiceWithDetails(
      Inv("A-1"), {Item("30", "0.19", "3", false, 2, "Shirt"), Item("50", "0.19"),
                   Item("10", "0.19", "1", true, 2, "Shirt"), Item("20", "0.19", "0")});
  ASSERT_EQ(d.Items.size(), 3u);
  EXPECT_EQ(d.Items[0].EntryFeeName, "Shirt");
  EXPECT_EQ(d.Items[0].Count, D("2"));  // 3 bought, 1 credited
  EXPECT_EQ(d.Items[0].UnitPrice, D("10"));
  EXPECT_EQ(d.Items[0].Tax, D("3.8"));
  EXPECT_EQ(d.Items[1].UnitPrice, D("50"));
  EXPECT_EQ(d.Items[2].UnitPrice, D("20"));
  EXPECT_EQ(d.Sum, D("90"));
  EXPECT_EQ(d.GrossByTaxRate.at(D("0.19")), D("107.1"));
  ASSERT_TRUE(d.Invoice.has_value());
  EXPECT_EQ(d.Invoice->Number, "A-1");
}

// ---- The table -----------------------------------------------------------------

class InvoicesTest : public ::testing::Test {
 protected:
  void SetUp() override { table = NewInvoices(ef.db(), ef.la()); }

  int64_t MustAdd(const invoice::Invoice& inv, std::vector<invoice::SourceItem> items) {
    auto [id, err] = table->Add(inv, items);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_GT(id, 0);
    return id;
  }

  std::vector<std::string> Numbers(const invoice::Filter& f = {}) {
    auto [all, err] = table->Get(f);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> out;
    for (const auto& ws : all) out.push_back(ws.Invoice->Number);
    return out;
  }

  int64_t RowsInFile(std::string_view table) {
    auto row = ef.store().QueryRow("SELECT COUNT(*) FROM " + std::string(table));
    int64_t n = -1;
    EXPECT_EQ(row.Scan(&n), nullptr);
    return n;
  }

  void Reopen() {
    ef.Reopen();
    table = NewInvoices(ef.db(), ef.la());
  }

  EventFile ef;
  std::shared_ptr<Invoices> table;
};

TEST_F(InvoicesTest, NumberSchemes) {
  for (const char* n : {"2024-0001", "2024-0002", "S-0101", "INV-B"}) MustAdd(Inv(n), {Item("1")});
  struct Case {
    std::string scheme;
    bool forceNext;
    std::string want;  // the number, or the start of the error text
    int64_t errNo;     // 0: no error
  };
  const Case cases[] = {
      {"2024-0001", false, "2024-0003", 0},
      {"2024-0003", false, "2024-0003", 0},
      {"2024-0000", true, "2024-0003", 0},
      {"2025-0001", true, "2025-0002", 0},  // forced past a free scheme
      {"R9", true, "R10", 0},
      {"A-099", true, "A-100", 0},
      {"0042", true, "0043", 0},
      {"2024/17", true, "2024/18", 0},  // only the final digits count
      {"X9223372036854775806", true, "X9223372036854775807", 0},
      {"INV-A", false, "INV-A", 0},  // never counted: no digits needed
      {"INV-A", true, "invalid invoice number format", -400},
      {"INV-B", false, "invalid invoice number format", -400},  // held: must count
      {"", true, "invalid invoice number format", -400},
      {"X99999999999999999999", true, "invalid numeric part: ", -400},
      {"X9223372036854775807", true, "invalid numeric part: ", -400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme + (c.forceNext ? " forced" : ""));
    auto [got, err] = table->NextNumber(c.scheme, c.forceNext);
    if (c.errNo == 0) {
      EXPECT_EQ(err, nullptr) << errors::Text(err);
      EXPECT_EQ(got, c.want);
    } else {
      EXPECT_EQ(errors::Text(err).rfind(c.want, 0), 0u) << errors::Text(err);
      EXPECT_EQ(errors::No(err), c.errNo);
    }
  }
}

TEST_F(InvoicesTest, AddRefusals) {
  invoice::Invoice noPID = Inv("A-1", 0);
  invoice::Invoice noDate = Inv("A-1");
  noDate.Date = date::Date();
  invoice::Invoice zeroDate = Inv("A-1");
  zeroDate.Date = date::ZeroDate;
  invoice::Invoice vbDate = Inv("");
  vbDate.Date = date::ZeroDateVB;
  struct Case {
    invoice::Invoice inv;
    std::vector<invoice::SourceItem> items;
    std::string want;
  };
  const Case cases[] = {
      {noPID, {}, "no PID given"},
      {noDate, {Item("1")}, "no invoice date given"},
      {zeroDate, {Item("1")}, "no invoice date given"},
      {vbDate, {}, "no invoice date given"},
      {Inv(""), {}, "no invoice number given"},
      {Inv("A-1"), {}, "no invoice items given"},
  };
  for (const Case& c : cases) {
    auto [id, err] = table->Add(c.inv, c.items);
    EXPECT_EQ(errors::Text(err), c.want);
    EXPECT_EQ(errors::No(err), 0);
    EXPECT_EQ(id, 0);
  }
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(RowsInFile("invoices"), 0);
}

TEST_F(InvoicesTest, AddGetAndDetailsReachTheFile) {
  const int64_t a = MustAdd(Inv("A-1", 7), {Item("10", "0", "3"), Item("5", "0", "1", false, 2)});
  invoice::Invoice second = Inv("A-2", 8);
  second.PaymentTerms.Reference = "special";
  const int64_t b = MustAdd(second, {Item("119", "-0.19", "1", false, 1, "Entry fee", 8),
                                     Item("19", "-0.19", "1", true, 1, "Entry fee", 9)});

  Reopen();
  auto [all, err] = table->Get();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Invoice->ID, a);
  EXPECT_EQ(all[0].Sum, D("15"));  // the amounts, not the detail's 9.9999 + 5
  EXPECT_EQ(all[0].PIDs, (std::vector<int64_t>{7}));
  EXPECT_EQ(all[0].Invoice->Receiver.Name, "Ann Runner");
  EXPECT_EQ(all[1].Sum, D("100"));
  EXPECT_EQ(all[1].PIDs, (std::vector<int64_t>{8, 9}));

  auto [d, derr] = table->Details(a);
  ASSERT_EQ(derr, nullptr);
  EXPECT_EQ(d.Sum, D("14.9999"));
  ASSERT_EQ(d.SourceItems.size(), 2u);
  EXPECT_LT(d.SourceItems[0].ID, d.SourceItems[1].ID);
  EXPECT_EQ(d.SourceItems[0].InvoiceID, a);

  auto [details, gerr] = table->GetWithDetails();
  ASSERT_EQ(gerr, nullptr);
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[1].NetSum, D("84.03"));  // 100 incl. 19 %
  EXPECT_EQ(details[1].GrossSum, D("100"));

  EXPECT_EQ(table->GetSourceItemsByPID(8).value.size(), 1u);
  EXPECT_EQ(table->GetSourceItemsByInvoice(b).value.size(), 2u);
  EXPECT_TRUE(table->GetSourceItemsByInvoice(99).value.empty());

  auto [none, nerr] = table->GetByID(99);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(errors::Text(nerr), "invoice 99 not found");
  EXPECT_EQ(errors::No(nerr), -400);
  EXPECT_EQ(errors::No(table->Details(99).err), -400);
}

TEST_F(InvoicesTest, Filters) {
  MustAdd(Inv("A-1", 7), {Item("1")});
  MustAdd(Inv("a-2", 8), {Item("1")});
  MustAdd(Inv("A-3", 9), {Item("1")});
  ASSERT_EQ(table->Sent({2}), nullptr);
  struct Case {
    std::string name;
    invoice::Filter filter;
    std::vector<std::string> want;
  };
  auto f = [](std::vector<int64_t> id, std::vector<std::string> number, std::vector<int64_t> pid,
              std::vector<bool> sent, std::vector<std::string> reference) {
    invoice::Filter out;
    out.ID = std::move(id);
    out.Number = std::move(number);
    out.PID = std::move(pid);
    out.Sent = std::move(sent);
    out.PaymentTermsReference = std::move(reference);
    return out;
  };
  const Case cases[] = {
      {"none", {}, {"A-1", "a-2", "A-3"}},
      {"ID", f({3, 1}, {}, {}, {}, {}), {"A-1", "A-3"}},
      {"number, case counts", f({}, {"A-2", "A-3"}, {}, {}, {}), {"A-3"}},
      {"PID", f({}, {}, {8}, {}, {}), {"a-2"}},
      {"sent", f({}, {}, {}, {true}, {}), {"a-2"}},
      {"not sent", f({}, {}, {}, {false}, {}), {"A-1", "A-3"}},
      {"either", f({}, {}, {}, {false, true}, {}), {"A-1", "a-2", "A-3"}},
      {"reference", f({}, {}, {}, {}, {"REF-9"}), {"A-3"}},
      {"all lists", f({1, 2}, {}, {8, 9}, {}, {}), {"a-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Numbers(c.filter), c.want);
  }
}

TEST_F(InvoicesTest, AnInvoiceAndItsItemsGoTogether) {
  MustAdd(Inv("A-1"), {Item("10")});
  // The file refuses the second item of the next invoice.
  ASSERT_EQ(ef.Refuse("INSERT", "invoiceSourceItems", "NEW.Amount = 770000"), nullptr);
  auto [id, err] = table->Add(Inv("A-2"), {Item("5"), Item("77"), Item("6")});
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"A-1"}));
  EXPECT_EQ(table->GetSourceItemsByPID(7).value.size(), 1u);
  EXPECT_EQ(RowsInFile("invoices"), 1);
  EXPECT_EQ(RowsInFile("invoiceSourceItems"), 1);

  // The same through a lost items table: the invoice row written first goes too.
  ASSERT_EQ(ef.Drop("invoiceSourceItems"), nullptr);
  EXPECT_NE(table->Add(Inv("A-3"), {Item("5")}).err, nullptr);
  EXPECT_NE(table->AddWithNextNumber(Inv(""), {Item("5")}, "A-1", false).err, nullptr);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"A-1"}));
  EXPECT_EQ(RowsInFile("invoices"), 1);
}

TEST_F(InvoicesTest, ReverseGivesConsecutiveNumbersAndSumsToZero) {
  const int64_t a = MustAdd(Inv("S-0100", 7), {Item("30", "0.19", "3"), Item("5", "0", "1", true)});
  const int64_t b = MustAdd(Inv("S-0101", 8), {Item("119", "-0.19", "1", false, 1, "Fee", 8)});
  invoice::Invoice sentOne = Inv("S-0090", 9);
  const int64_t c = MustAdd(sentOne, {Item("12")});
  ASSERT_EQ(table->Sent({c}), nullptr);

  // Unknown ID: nothing is written.
  errors::Error err = table->Reverse({a, 99}, "S-0100", date::New(2024, 6, 1));
  EXPECT_EQ(errors::Text(err), "invoice 99 not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(RowsInFile("invoices"), 3);

  ASSERT_EQ(table->Reverse({a, c}, "S-0100", date::New(2024, 6, 1)), nullptr);
  Reopen();
  EXPECT_EQ(Numbers(),
            (std::vector<std::string>{"S-0100", "S-0101", "S-0090", "S-0102", "S-0103"}));
  auto [all, gerr] = table->Get();
  ASSERT_EQ(gerr, nullptr);
  EXPECT_EQ(all[0].Sum + all[3].Sum, Decimal());
  EXPECT_EQ(all[2].Sum + all[4].Sum, Decimal());
  EXPECT_EQ(all[3].Sum, D("-25"));
  const invoice::Invoice& rev = *all[4].Invoice;
  EXPECT_TRUE(rev.Date.Equal(date::New(2024, 6, 1))) << rev.Date.String();
  EXPECT_TRUE(rev.Sent.IsZero());  // the original was sent, its cancellation not
  EXPECT_FALSE(all[2].Invoice->Sent.IsZero());
  EXPECT_EQ(rev.PID, 9);
  EXPECT_EQ(rev.Receiver.Name, "Ann Runner");
  EXPECT_EQ(rev.PaymentTerms.Reference, "REF-9");

  auto [da, derr] = table->Details(a);
  ASSERT_EQ(derr, nullptr);
  auto [dr, rerr] = table->Details(all[3].Invoice->ID);
  ASSERT_EQ(rerr, nullptr);
  EXPECT_EQ(dr.GrossSum, -da.GrossSum);
  EXPECT_EQ(dr.TaxSum, -da.TaxSum);
  ASSERT_EQ(dr.SourceItems.size(), 2u);
  EXPECT_TRUE(dr.SourceItems[0].Credit);
  EXPECT_FALSE(dr.SourceItems[1].Credit);
  (void)b;
}

TEST_F(InvoicesTest, ACancellationGoesWithAllItsItems) {
  const int64_t a = MustAdd(Inv("S-1"), {Item("10")});
  const int64_t b = MustAdd(Inv("S-2"), {Item("20"), Item("77")});
  ASSERT_EQ(ef.Refuse("INSERT", "invoiceSourceItems", "NEW.Amount = 770000 AND NEW.Credit = 1"),
            nullptr);
  errors::Error err = table->Reverse({a, b}, "S-2", date::New(2024, 6, 1));
  EXPECT_NE(errors::Text(err).find("refused"), std::string::npos) << errors::Text(err);
  // The first cancellation stays; the second left nothing behind.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"S-1", "S-2", "S-3"}));
  Reopen();
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"S-1", "S-2", "S-3"}));
  EXPECT_EQ(RowsInFile("invoiceSourceItems"), 4);
}

TEST_F(InvoicesTest, SentStampsAllOrNone) {
  const int64_t a = MustAdd(Inv("A-1"), {Item("1")});
  const int64_t b = MustAdd(Inv("A-2"), {Item("1")});
  EXPECT_EQ(table->Sent({}), nullptr);
  errors::Error err = table->Sent({a, 42});
  EXPECT_EQ(errors::Text(err), "invoice 42 not found");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_TRUE(table->GetByID(a).value->Sent.IsZero());

  ASSERT_EQ(table->Sent({a, b}), nullptr);
  const date::Time first = table->GetByID(a).value->Sent;
  EXPECT_FALSE(first.IsZero());
  EXPECT_TRUE(first.Equal(table->GetByID(b).value->Sent));
  Reopen();
  invoice::Filter sent;
  sent.Sent = {true};
  EXPECT_EQ(Numbers(sent), (std::vector<std::string>{"A-1", "A-2"}));
}

TEST_F(InvoicesTest, FailedStoreLeavesMemory) {
  const int64_t a = MustAdd(Inv("A-1"), {Item("1")});
  ASSERT_EQ(ef.Drop("invoiceSourceItems"), nullptr);
  ASSERT_EQ(ef.Drop("invoices"), nullptr);
  EXPECT_NE(table->Sent({a}), nullptr);
  EXPECT_TRUE(table->GetByID(a).value->Sent.IsZero());
  EXPECT_NE(table->Delete({a}), nullptr);
  EXPECT_NE(table->DeleteAll(), nullptr);
  EXPECT_NE(table->Reverse({a}, "A-1", date::New(2024, 6, 1)), nullptr);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"A-1"}));
  EXPECT_EQ(table->GetSourceItemsByInvoice(a).value.size(), 1u);

  auto [none, err] = NewInvoices(ef.db(), ef.la())->Get();
  EXPECT_NE(err, nullptr);
  EXPECT_TRUE(none.empty());
}

TEST_F(InvoicesTest, DeleteAndDeleteAll) {
  const int64_t a = MustAdd(Inv("A-1", 7), {Item("1"), Item("2")});
  const int64_t b = MustAdd(Inv("A-2", 7), {Item("3")});
  MustAdd(Inv("A-3", 8), {Item("4", "0", "1", false, 1, "Entry fee", 8)});

  EXPECT_EQ(table->Delete({}), nullptr);
  EXPECT_EQ(table->Delete({98, 99}), nullptr);
  ASSERT_EQ(table->Delete({a, 97}), nullptr);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"A-2", "A-3"}));
  EXPECT_EQ(table->GetSourceItemsByPID(7).value.size(), 1u);
  EXPECT_EQ(RowsInFile("invoiceSourceItems"), 2);

  // A map that is not loaded is not loaded for a delete.
  Reopen();
  ASSERT_EQ(table->Delete({b}), nullptr);
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"A-3"}));
  EXPECT_TRUE(table->GetSourceItemsByPID(7).value.empty());

  ASSERT_EQ(table->DeleteAll(), nullptr);
  EXPECT_TRUE(Numbers().empty());
  EXPECT_TRUE(table->GetSourceItemsByPID(8).value.empty());
  auto [next, err] = table->NextNumber("A-3", false);
  EXPECT_EQ(next, "A-3");  // the number key forgot the deleted invoices
  EXPECT_EQ(RowsInFile("invoices"), 0);
  EXPECT_EQ(RowsInFile("invoiceSourceItems"), 0);
}

TEST_F(InvoicesTest, ConcurrentCreatorsNeverShareANumber) {
  constexpr int kThreads = 6;
  constexpr int kEach = 8;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto [added, err] =
            table->AddWithNextNumber(Inv("", 100 + t), {Item("10"), Item("2")}, "C-001", false);
        EXPECT_EQ(err, nullptr) << errors::Text(err);
        got[t].push_back(added.Number);
      }
    });
  }
  for (auto& th : threads) th.join();

  std::set<std::string> numbers;
  for (const auto& list : got) numbers.insert(list.begin(), list.end());
  EXPECT_EQ(numbers.size(), size_t{kThreads * kEach});
  EXPECT_EQ(*numbers.begin(), "C-001");
  EXPECT_EQ(*numbers.rbegin(), "C-048");

  Reopen();
  auto [all, err] = table->Get();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(all.size(), size_t{kThreads * kEach});
  std::set<std::string> inFile;
  for (const auto& ws : all) {
    inFile.insert(ws.Invoice->Number);
    EXPECT_EQ(ws.Sum, D("12"));
  }
  EXPECT_EQ(inFile, numbers);
}

}  // namespace
}  // namespace omnix::invoices
