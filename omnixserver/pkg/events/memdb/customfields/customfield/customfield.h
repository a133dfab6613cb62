// ValueStore: the values of one custom field for every participant of an
// open event, kept parsed to the field's kind and keyed by participant number.
//
// The formula language reads a field column by column (GetValueMulti answers
// a whole list of participant numbers under one shared lock), so values are
// parsed once, when they are loaded or saved, never when they are read. A
// store loads its values on first use and drops them again after
// kValuesCacheTime without use, so only the fields that are used take memory.
//
// Temporary copies of participants (negative numbers) keep their values in a
// second array that never reaches the event file and is never unloaded.
//
// Lock order: a store's values, then its dummy values; RestoreDummyValues
// takes this store's dummy values before the old store's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/variant/list.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/locked/array.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::settings {
class Settings;
}  // namespace omnix::settings

namespace omnix::customfield {

// How long a store's loaded values stay in memory without use.
inline constexpr std::chrono::seconds kValuesCacheTime{600};
// Participant numbers below this never turn a value array into a hash map:
// up to here a dense array is cheap however sparse.
inline constexpr gen::PartID kValuesMinKeyForMap = 1000;

// The value a field of type fieldType keeps for the input value:
//   text, drop-down, country, transponder: the text form;
//   yes/no: the boolean; integer: the integer;
//   decimal, currency: a text with every "," read as "." (a text that is no
//     number gives 0), any other input converted to a decimal;
//   date: the date, with an undefined date and both zero dates kept as the
//     1899-12-30 zero date;
//   e-mail: the text form without white space at both ends;
//   cell phone: the text form normalised by the event settings' CheckCellPhone
//     (the plain text form when settings is null);
//   any other type: the input unchanged.
variant::Variant ParseValue(model::CustomFieldType fieldType, const variant::Variant& value,
                            settings::Settings* settings);

// The value a participant without a value has in a field of type fieldType.
variant::Variant EmptyValue(model::CustomFieldType fieldType);

// The answer of SaveValue.
struct SaveResult {
  bool changed = false;       // the kept value differs from the one held before
  variant::Variant oldValue;  // the value held before (the type's empty value when none)
  variant::Variant newValue;  // the value kept now
  errors::Error err;          // a failure of the record-ID lookup or of the event file
};

class ValueStore {
 public:
  // A store of the field `id` whose values are not loaded yet and which has
  // no dummy values. settings may be null only for a field that is no cell
  // phone field.
  ValueStore(int64_t id, model::CustomFieldType fieldType, std::string name,
             std::shared_ptr<database::Connection> db, std::shared_ptr<settings::Settings> settings,
             std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<gen::LogAugmentor> la);
  ValueStore(const ValueStore&) = delete;
  ValueStore& operator=(const ValueStore&) = delete;

  // One value per number, in order: a positive number its saved value, a
  // negative number its copy's value, 0 nothing; every place without a value
  // holds the type's empty value. A failing load gives a list of empty values
  // of the same length with the error.
  errors::Result<variant::RList> GetValueMulti(const gen::PartIDList& pids);

  // Keeps ParseValue(value) for participant pid. Memory changes first; for a
  // saved participant (pid above 0) whose value changed the event file then
  // gets the value's text, or loses the row when the text is empty. A failing
  // write keeps the new value in memory and is returned.
  SaveResult SaveValue(gen::PartID pid, const variant::Variant& value);

  // Drops the saved values of these participants from memory (their rows
  // went with the participants).
  void RemoveValues(const gen::PartIDList& pids);
  // Drops every saved value from memory.
  void RemoveAll();

  // Gives the copy toPID (negative) the value that fromPID holds, if any.
  errors::Error CopyForDummy(gen::PartID fromPID, gen::PartID toPID);
  // Removes the value of copy pid (negative); 0 removes every copy's value,
  // a positive number nothing.
  void RemoveDummyValue(gen::PartID pid);
  // Takes over every copy value of old, the store this one replaces.
  void RestoreDummyValues(ValueStore& old);

  // Unloads the saved values after kValuesCacheTime without use.
  void ReduceMem();
  // Whether the saved values are in memory.
  bool IsLoaded() const;

  int64_t ID() const { return id_; }
  model::CustomFieldType FieldType() const { return fieldType_; }
  const std::string& Name() const { return name_; }

 private:
  using Values = locked::Array<variant::Variant, gen::PartID>;

  locked::ArrayLoad<variant::Variant, gen::PartID> load();
  // Sets the kept value of pid inside the exclusive lock of values_.
  SaveResult setValue(locked::ArrayWriter<variant::Variant, gen::PartID>& w, gen::PartID pid,
                      const variant::Variant& value);

  const int64_t id_;                              // the custom field's ID
  const model::CustomFieldType fieldType_;        // kind of its values
  const std::string name_;                        // the field's name
  std::shared_ptr<database::Connection> db_;      // the event file
  std::shared_ptr<settings::Settings> settings_;  // for cell phone numbers; may be null
  std::shared_ptr<gen::PartIDs> partIDs_;         // record ID to number and back
  std::shared_ptr<gen::LogAugmentor> la_;         // the event's log fields
  std::unique_ptr<Values> values_;                // saved participants' values, by number
  std::unique_ptr<Values> dummyValues_;           // copies' values, by negative number
};

}  // namespace omnix::customfield
