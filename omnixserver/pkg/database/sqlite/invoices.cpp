#include "omnixserver/pkg/database/sqlite/invoices.h"

namespace omnix::sqlite {

invoiceSQL newInvoiceSQL(const invoice::Invoice& inv) {
  invoiceSQL r;
  r.ID = inv.ID;
  r.Number = inv.Number;
  r.ReceiverReference = inv.ReceiverReference;
  r.Date = DateToInstant(inv.Date);
  r.PID = inv.PID;
  r.ReceiverCompany = inv.Receiver.Company;
  r.ReceiverName = inv.Receiver.Name;
  r.ReceiverAddressLine1 = inv.Receiver.AddressLine1;
  r.ReceiverAddressLine2 = inv.Receiver.AddressLine2;
  r.ReceiverCity = inv.Receiver.City;
  r.ReceiverZIP = inv.Receiver.ZIP;
  r.ReceiverState = inv.Receiver.State;
  r.ReceiverCountry = inv.Receiver.Country;
  r.ReceiverTaxID = inv.Receiver.TaxID;
  r.ReceiverVATID = inv.Receiver.VATID;
  r.IssuerCompany = inv.Issuer.Company;
  r.IssuerName = inv.Issuer.Name;
  r.IssuerAddressLine1 = inv.Issuer.AddressLine1;
  r.IssuerAddressLine2 = inv.Issuer.AddressLine2;
  r.IssuerCity = inv.Issuer.City;
  r.IssuerZIP = inv.Issuer.ZIP;
  r.IssuerState = inv.Issuer.State;
  r.IssuerCountry = inv.Issuer.Country;
  r.IssuerTaxID = inv.Issuer.TaxID;
  r.IssuerVATID = inv.Issuer.VATID;
  r.Currency = inv.Currency;
  r.LegalNotes = inv.LegalNotes;
  r.Performance = DateToInstant(inv.PerformanceDate);
  r.EInvoice = inv.EInvoice;
  r.PaymentTermsMethod = inv.PaymentTerms.Method;
  r.PaymentTermsAccountOwner = inv.PaymentTerms.AccountOwner;
  r.PaymentTermsIBAN = inv.PaymentTerms.IBAN;
  r.PaymentTermsBIC = inv.PaymentTerms.BIC;
  r.PaymentTermsAccountNo = inv.PaymentTerms.AccountNo;
  r.PaymentTermsBranchNo = inv.PaymentTerms.BranchNo;
  r.PaymentTermsBankName = inv.PaymentTerms.BankName;
  r.PaymentTermsDueDays = inv.PaymentTerms.DueDays;
  r.PaymentTermsReference = inv.PaymentTerms.Reference;
  r.PaymentTermsMandateID = inv.PaymentTerms.MandateID;
  r.PaymentTerms = inv.PaymentTerms.Terms;
  r.Sent = inv.Sent;
  return r;
}

invoice::Invoice invoiceSQL::model() const {
  invoice::Invoice inv;
  inv.ID = ID;
  inv.Number = Number;
  inv.ReceiverReference = ReceiverReference;
  inv.Date = InstantToDate(Date);
  inv.PID = PID;
  inv.Receiver.Company = ReceiverCompany;
  inv.Receiver.Name = ReceiverName;
  inv.Receiver.AddressLine1 = ReceiverAddressLine1;
  inv.Receiver.AddressLine2 = ReceiverAddressLine2;
  inv.Receiver.City = ReceiverCity;
  inv.Receiver.ZIP = ReceiverZIP;
  inv.Receiver.State = ReceiverState;
  inv.Receiver.Country = ReceiverCountry;
  inv.Receiver.TaxID = ReceiverTaxID;
  inv.Receiver.VATID = ReceiverVATID;
  inv.Issuer.Company = IssuerCompany;
  inv.Issuer.Name = IssuerName;
  inv.Issuer.AddressLine1 = IssuerAddressLine1;
  inv.Issuer.AddressLine2 = IssuerAddressLine2;
  inv.Issuer.City = IssuerCity;
  inv.Issuer.ZIP = IssuerZIP;
  inv.Issuer.State = IssuerState;
  inv.Issuer.Country = IssuerCountry;
  inv.Issuer.TaxID = IssuerTaxID;
  inv.Issuer.VATID = IssuerVATID;
  inv.Currency = Currency;
  inv.LegalNotes = LegalNotes;
  inv.PerformanceDate = InstantToDate(Performance);
  inv.EInvoice = EInvoice;
  inv.PaymentTerms.Method = PaymentTermsMethod;
  inv.PaymentTerms.AccountOwner = PaymentTermsAccountOwner;
  inv.PaymentTerms.IBAN = PaymentTermsIBAN;
  inv.PaymentTerms.BIC = PaymentTermsBIC;
  inv.PaymentTerms.AccountNo = PaymentTermsAccountNo;
  inv.PaymentTerms.BranchNo = PaymentTermsBranchNo;
  inv.PaymentTerms.BankName = PaymentTermsBankName;
  inv.PaymentTerms.DueDays = PaymentTermsDueDays;
  inv.PaymentTerms.Reference = PaymentTermsReference;
  inv.PaymentTerms.MandateID = PaymentTermsMandateID;
  inv.PaymentTerms.Terms = PaymentTerms;
  inv.Sent = Sent;
  return inv;
}

invoiceItemSQL newInvoiceItemSQL(const invoice::SourceItem& item) {
  invoiceItemSQL r;
  r.ID = item.ID;
  r.InvoiceID = item.InvoiceID;
  r.PID = item.PID;
  r.EntryFeeID = item.EntryFeeID;
  r.EntryFeeName = item.EntryFeeName;
  r.Multiplication = item.Multiplication.raw;
  r.Amount = item.Amount.raw;
  r.TaxRate = item.TaxRate.raw;
  r.Credit = item.Credit;
  return r;
}

invoice::SourceItem invoiceItemSQL::model() const {
  invoice::SourceItem item;
  item.ID = ID;
  item.InvoiceID = InvoiceID;
  item.PID = PID;
  item.EntryFeeID = EntryFeeID;
  item.EntryFeeName = EntryFeeName;
  item.Multiplication = decimal::Decimal(Multiplication);
  item.Amount = decimal::Decimal(Amount);
  item.TaxRate = decimal::Decimal(TaxRate);
  item.Credit = Credit;
  return item;
}

}  // namespace omnix::sqlite
