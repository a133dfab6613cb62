// Invoices: the invoices of an open event and their source items (the fee
// lines an invoice is computed from), the detailed view with taxes per rate,
// the numbering, cancellation invoices, the sent stamp and deletion.
//
// Two maps, each with its own lock; whoever needs both takes the invoices'
// lock first. The invoices stay loaded while the event is open; the source
// items are dropped after ten idle minutes (ReduceMem).
//
// Numbering. Invoice numbers are texts whose trailing ASCII digits are
// counted up, keeping their width ("R-0099" -> "R-0100", "R9" -> "R10"); the
// numbers already held decide what is free, and no counter is stored. Every
// distinct scheme text (such as one per year) counts from its own digits.
// NextNumber only looks: two callers that ask before either adds an invoice
// get the same number. AddWithNextNumber assigns the number and stores the
// invoice under one exclusive lock, so invoices created at the same time
// never share a number; creators of numbered invoices use it.
//
// Atomicity. An invoice and its source items reach the event file together
// or not at all (a savepoint of the store), and memory changes only after the
// file took all of them; a cancellation invoice likewise goes with all of its
// credit items. A multi-invoice run (Reverse, Sent) keeps the invoices it
// finished before a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/invoice/invoice.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/locked/map.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::invoices {

// Records as the table holds them; never changed once stored.
using InvoicePtr = std::shared_ptr<const invoice::Invoice>;
using SourceItemPtr = std::shared_ptr<const invoice::SourceItem>;
using InvoiceMap = locked::Map<InvoicePtr, int64_t>;
using ItemMap = locked::Map<SourceItemPtr, int64_t>;
using NumberKey = locked::MapIndexKey<InvoicePtr, std::string, int64_t>;
using ItemKey = locked::MapIndexKey<SourceItemPtr, int64_t, int64_t>;

// Idle time after which ReduceMem drops the source items. The invoices map
// has the same cache time but is never reduced.
inline constexpr std::chrono::seconds kCacheTime{600};

// What AddWithNextNumber stored.
struct Added {
  int64_t ID = 0;      // the new invoice's ID
  std::string Number;  // the number it got
};

// The detailed view of an invoice and its source items (given in the order
// wanted): merged lines, sums, and net, tax and gross per tax rate. Touches no
// table.
invoice::WithDetails InvoiceWithDetails(const invoice::Invoice& inv,
                                        const std::vector<invoice::SourceItem>& items);

class Invoices {
 public:
  Invoices(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);
  Invoices(const Invoices&) = delete;
  Invoices& operator=(const Invoices&) = delete;

  // ---- Reads ----

  // The invoices matching every non-empty list of the filter (all of them
  // for an empty filter) with their sums, by ID.
  errors::Result<std::vector<invoice::WithSum>> Get(const invoice::Filter& filter = {});
  // "invoice <id> not found" (-400) when the invoice is not held.
  errors::Result<InvoicePtr> GetByID(int64_t id);
  // The participant's source items, by ID.
  errors::Result<std::vector<SourceItemPtr>> GetSourceItemsByPID(int64_t pid);
  // The invoice's source items, by ID.
  errors::Result<std::vector<SourceItemPtr>> GetSourceItemsByInvoice(int64_t invoiceID);
  // The detailed view of one invoice.
  errors::Result<invoice::WithDetails> Details(int64_t id);
  // The detailed views of the matching invoices, by ID.
  errors::Result<std::vector<invoice::WithDetails>> GetWithDetails(
      const invoice::Filter& filter = {});

  // ---- Numbering ----

  // The scheme itself when no invoice has it and forceNext is false; else the
  // first free number after it. A scheme without trailing digits that must be
  // counted up fails with "invalid invoice number format" (-400).
  errors::Result<std::string> NextNumber(std::string_view numberScheme, bool forceNext);

  // ---- Writes ----

  // Stores a new invoice with its items (all or nothing) and returns its ID.
  // The number is taken as given; see AddWithNextNumber.
  errors::Result<int64_t> Add(const invoice::Invoice& inv,
                              const std::vector<invoice::SourceItem>& items);
  // Add with the number NextNumber(numberScheme, forceNext) gives, assigned
  // and stored under one exclusive lock.
  errors::Result<Added> AddWithNextNumber(const invoice::Invoice& inv,
                                          const std::vector<invoice::SourceItem>& items,
                                          std::string_view numberScheme, bool forceNext);
  // One cancellation invoice per given invoice, in order, dated `date`, with
  // consecutive free numbers after numberScheme and every source item's
  // credit flag inverted. An unknown ID fails before anything is written.
  errors::Error Reverse(const std::vector<int64_t>& ids, std::string_view numberScheme,
                        date::Date date);
  // Deletes the invoices with their source items; unknown IDs are no error.
  errors::Error Delete(const std::vector<int64_t>& ids);
  errors::Error DeleteAll();
  // Stamps the invoices as sent now (one time for the whole call). An unknown
  // ID fails before anything is written.
  errors::Error Sent(const std::vector<int64_t>& ids);

  // Drops the source items when idle for their cache time.
  void ReduceMem() { items_->ReduceMem(); }

 private:
  using InvoiceWriter = locked::MapWriter<InvoicePtr, int64_t, std::less<int64_t>>;
  using ItemWriter = locked::MapWriter<SourceItemPtr, int64_t, std::less<int64_t>>;

  // The error of an invoice ID that is not held.
  errors::Error notFound(int64_t id) const;
  // The refusals of Add, in their order.
  errors::Error check(const invoice::Invoice& inv,
                      const std::vector<invoice::SourceItem>& items) const;
  // The first free number after scheme; reads the number key, so call it
  // under one of the invoices' locks with that lock's view.
  template <class View>
  errors::Result<std::string> nextNumber(const View& view, std::string scheme);
  // NextNumber's rule under a lock already held.
  template <class View>
  errors::Result<std::string> nextNumberLocked(const View& view, std::string_view scheme,
                                               bool forceNext);
  // Writes the invoice and its items in one savepoint; memory changes only
  // when all were written. Call it with both exclusive locks held.
  errors::Result<int64_t> store(InvoiceWriter& iw, ItemWriter& sw, invoice::Invoice inv,
                                std::vector<invoice::SourceItem> items);

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // tags log lines and errors with the event ID
  std::unique_ptr<InvoiceMap> invoices_;      // the invoices, by ID
  std::shared_ptr<NumberKey> keyNumber_;      // number to the invoices with it
  std::unique_ptr<ItemMap> items_;            // the source items, by ID
  std::shared_ptr<ItemKey> keyItemPID_;       // participant record ID to its items
  std::shared_ptr<ItemKey> keyItemInvID_;     // invoice ID to its items
};

std::shared_ptr<Invoices> NewInvoices(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::invoices
