// History: the change history of an open event's participants.
//
// Every change of a participant's data leaves one entry in the event file's
// history table: which participant (its record ID), which field, the value
// before and after as text, when, by whom and through which client
// connection. Unlike the other tables of an open event nothing is kept in
// memory: the table only grows, is read rarely and a little at a time (one
// participant, one page of a filtered list), so every call goes straight to
// the event file.
//
// Field numbers share one space: 0 to 300 are the participant's own fields,
// numbers above 1000 are custom field IDs and negative numbers are minus the
// ID of a result whose manual time changed.
//
// No lock is taken here; the store serialises its own access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/datetime/datetime.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/dbmodel/history.h"

namespace omnix::history {

// A restriction of the entries that Get, Count and Delete work on. A member
// that is empty (a list without elements, a zero date-time) restricts
// nothing; the members that are set must all hold.
struct Filter {
  std::vector<int64_t> ID;               // entry IDs
  std::vector<int64_t> PID;              // participant record IDs
  std::vector<int64_t> Field;            // field numbers
  std::vector<std::string> OldValue;     // old values, as text
  std::vector<std::string> NewValue;     // new values, as text
  std::vector<std::string> Application;  // client connection names
  std::vector<std::string> User;         // user names
  datetime::DateTime From;               // earliest timestamp, inclusive; zero = no bound
  datetime::DateTime To;                 // latest timestamp, inclusive; zero = no bound
};

// The entries of a load, as the store delivers them.
using Entries = std::vector<std::shared_ptr<dbmodel::History>>;

// The bank data fields of a participant whose entries ClearBankInformation
// removes, in the order in which they are deleted: bank name, account number,
// branch number, IBAN, BIC, SEPA mandate, account owner.
inline constexpr int64_t kBankFields[] = {17, 15, 16, 222, 223, 224, 18};

class History {
 public:
  // The history of the event whose file `db` has open.
  explicit History(std::shared_ptr<database::Connection> db);

  // Records one change of participant `pid` (record ID): the two values in
  // their text form (an empty value gives the empty text), stamped with the
  // server's current time. Callers call it only for a real change.
  errors::Error Add(int64_t pid, int64_t fieldNo, const variant::Variant& oldValue,
                    const variant::Variant& newValue, std::string_view user,
                    std::string_view application);

  // Every entry of the participant with record ID partID.
  errors::Result<Entries> GetByPID(int64_t partID);

  // The entries the filter (nullptr = none) admits. limit and offset apply
  // when above 0. orderBy, when not empty, is a column of the history table
  // ("ID", "PID", "User", "Field", "NewValue", "OldValue", "Timestamp",
  // "Application", exactly so spelled), optionally followed by one blank and
  // ASC or DESC in any case; anything else is refused with "invalid order by"
  // (-400) before the file is asked.
  errors::Result<Entries> Get(const Filter* filter, int64_t limit, int64_t offset,
                              std::string_view orderBy);

  // How many entries the filter (nullptr = none) admits; 0 on failure.
  errors::Result<int64_t> Count(const Filter* filter);

  // Deletes the entries the filter admits; a filter that restricts nothing
  // (nullptr included) empties the whole history.
  errors::Error Delete(const Filter* filter);

  // Deletes the entries of the bank data fields (kBankFields) of participant
  // pid (record ID; 0 = all) of contest (0 = all), one field after the other.
  // The first failure ends it; the deletes before it stay done.
  errors::Error ClearBankInformation(int64_t pid, int64_t contest);

 private:
  std::shared_ptr<database::Connection> db_;  // the event file
};

// The store's options for the filter (nullptr = none), in a fixed order: ID,
// PID, Field, OldValue, NewValue, Application, User, From, To, each only when
// it restricts.
std::vector<dbmodel::HistoryOption> getHistoryOptionsFromFilter(const Filter* filter);

// Whether orderBy is an order that Get accepts (see Get).
bool validOrderBy(std::string_view orderBy);

}  // namespace omnix::history
