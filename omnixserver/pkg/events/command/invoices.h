// Invoices: the invoices an event issues for its entry fees.
//
// Preview groups the selected participants by receiver (the receiver party
// and reference their formulas give), compares each participant's current
// entry fee lines with every line invoiced to it before, and proposes one
// numbered invoice per group with new lines: fees not invoiced yet, and
// credits for lines no longer due. It stores nothing. Create stores what
// Preview proposes inside one write job, so that no other job takes the
// numbers in between; Recreate renews the receiver and issuer data of stored
// invoices. Reverse, Delete and Sent act on the invoice table directly.
//
//   command::Invoices inv(engine, hub.Sync());
//   auto [list, err] = inv.Preview("[Contest]=1", settings);
//
// Numbers: the scheme with "[yyyy]" (this year in the event's zone) and
// "[YYYY]" (the event date's year, 1899 without one) replaced is the first
// number; each next one counts up its trailing digits until no stored
// invoice has it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/invoice/invoice.h"
#include "omnixbase/job/job.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

// The event setting with the currency of invoices.
inline constexpr std::string_view kSettingEventCurrency = "EventCurrency";
// The info text that marks tax lines among the entry fee lines.
inline constexpr std::string_view kTaxLinePrefix = "#TAX#";

// The invoice settings before a caller's values are applied.
invoice::Settings DefaultInvoiceSettings();

class Invoices {
 public:
  // Both outlive the object.
  Invoices(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  errors::Result<std::vector<invoice::WithSum>> Get(const invoice::Filter& filter);
  errors::Result<std::vector<invoice::WithDetails>> GetWithDetails(const invoice::Filter& filter);
  // Payment reference -> invoice number; of two invoices with one
  // reference, the later (higher ID) wins.
  errors::Result<std::map<std::string, std::string>> PayRefMap(const invoice::Filter& filter);
  // One invoice in detail; with field texts, Fields holds their values for
  // the receiver (evaluated with this invoice in the context), empty when
  // the receiver no longer exists.
  errors::Result<invoice::WithDetails> Details(int64_t id, const std::vector<std::string>& fields);

  // The invoices due for the participants the filter (and the receiver
  // filter) select; see above.
  errors::Result<std::vector<invoice::WithDetails>> Preview(const std::string& filter,
                                                            const invoice::Settings& opts);
  // Stores the preview's invoices (one write job); the first error ends it.
  errors::Error Create(const std::string& filter, const invoice::Settings& opts,
                       const job::OmnixJob& jb);
  // New receiver, issuer and settings data for stored invoices, which keep
  // number, date and lines and get new IDs. Nothing changes unless every
  // invoice can be renewed.
  errors::Error Recreate(const std::vector<int64_t>& ids, const invoice::Settings& opts,
                         const job::OmnixJob& jb);
  // One reversal invoice per invoice, numbered after the scheme (never the
  // scheme itself), dated today.
  errors::Error Reverse(const std::vector<int64_t>& ids, const invoice::Settings& opts);
  errors::Error Delete(const std::vector<int64_t>& ids);
  errors::Error Sent(const std::vector<int64_t>& ids);

  // The scheme with its placeholders replaced.
  errors::Result<std::string> ReplacePlaceholders(const std::string& scheme);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::command
