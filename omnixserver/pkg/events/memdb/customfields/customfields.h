// CustomFields: the definitions of an event's own participant fields, each
// with the store of its values (customfield::ValueStore).
//
// Definitions are few and read by every formula that names a custom field,
// so they are loaded once and never unloaded; the values of each field load
// and unload on their own. Custom field IDs are above kMinCustomFieldID so
// that they never meet the participant field numbers (0 to 300) in the
// change history, where both name the changed field.
//
// Lock order: the participant copies' lock of the participant table, then
// the definitions' list, then a store's values, then its dummy values.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/customfields/customfield/customfield.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::settings {
class Settings;
}  // namespace omnix::settings

namespace omnix::customfields {

// Custom field IDs must be above this; the first field of an event gets the
// next number.
inline constexpr int64_t kMinCustomFieldID = 1000;
// Gap between the positions of fields appended without a position, so that
// fields can later be placed between them.
inline constexpr int64_t kOrderPosStep = 100;

// One definition with the store of its values. Never changed once made: a
// changed definition is a new entry with a new store.
struct Entry {
  std::shared_ptr<const model::CustomField> record;  // the definition
  std::shared_ptr<customfield::ValueStore> store;    // its values
};

using EntryPtr = std::shared_ptr<const Entry>;
using FieldPtr = std::shared_ptr<const model::CustomField>;
using List = locked::List<EntryPtr, int64_t>;

// The definitions keyed by ID, in position order.
class CustomFields : public gen::ListTable<EntryPtr, int64_t> {
 public:
  // See NewCustomFields.
  CustomFields(std::shared_ptr<gen::PartIDs> partIDs, std::shared_ptr<database::Connection> db,
               std::shared_ptr<settings::Settings> settings, std::shared_ptr<gen::LogAugmentor> la);

  // All definitions in position order.
  errors::Result<std::vector<FieldPtr>> Get();
  // The definitions of one type, in position order.
  errors::Result<std::vector<FieldPtr>> GetByType(model::CustomFieldType fieldType);
  // The first definition (in position order) whose Name or AltName equals
  // name without regard to case; "custom field \"<name>\" not found" (-404).
  errors::Result<FieldPtr> GetByName(std::string_view name);
  // "custom field with ID <id> not found" (-404) when there is none.
  errors::Result<FieldPtr> GetByID(int64_t id);
  // The names of all definitions in position order.
  errors::Result<std::vector<std::string>> GetNames();
  // The store of the field; not found as GetByID.
  errors::Result<std::shared_ptr<customfield::ValueStore>> GetValueStore(int64_t id);

  // Creates or changes the definitions one after another and gives their
  // IDs. An ID that is neither 0 nor above kMinCustomFieldID is refused with
  // "custom field ID must be greater than 1000" (-400); that, or a failing
  // write, ends the call, and the definitions before it stay saved. A new
  // field in an event without fields gets kMinCustomFieldID + 1; a position
  // of 0 or less appends the field kOrderPosStep after the last one. A
  // changed field gets a new store that keeps the copies' values and reads
  // the saved values afresh with the field's (possibly new) type.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::CustomField>& records);
  // Deletes the field with its values; "custom field with ID <id> not found"
  // (-400) when there is none.
  errors::Error Delete(int64_t id);

  // Saves every field's Default for participant pid (a yes/no default of "0"
  // is no value); the loop goes on after a failure and returns the last one.
  errors::Error SetDefaultValues(gen::PartID pid);
  // Saves every field's value of fromPID for toPID; the first failure ends it.
  errors::Error Copy(gen::PartID fromPID, gen::PartID toPID);
  // Copies every field's value of fromPID to the copy toPID (negative); the
  // loop goes on after a failure and returns the last one.
  errors::Error CopyForDummy(gen::PartID fromPID, gen::PartID toPID);
  // Removes the values of copy pid (negative), or of every copy for 0.
  void RemoveDummy(gen::PartID pid);

  // Listener: the participants left the event file (their value rows with
  // them); drops their values from memory, every value for an empty list.
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids);
  // Listener: a new participant gets the default values.
  errors::Error OnParticipantAdded(gen::PartID pid);

  // Unloads the values of fields unused for their cache time; the
  // definitions stay. It takes the place of the list's own ReduceMem.
  void ReduceMem();

 private:
  errors::Result<std::vector<EntryPtr>> load();
  std::shared_ptr<customfield::ValueStore> newStore(const model::CustomField& record) const;

  std::shared_ptr<gen::PartIDs> partIDs_;         // the event's participant numbers
  std::shared_ptr<database::Connection> db_;      // the event file
  std::shared_ptr<settings::Settings> settings_;  // handed to the stores
  std::shared_ptr<gen::LogAugmentor> la_;         // the event's log fields
};

// A table of the event's custom fields; nothing is read before first use.
std::shared_ptr<CustomFields> NewCustomFields(std::shared_ptr<gen::PartIDs> partIDs,
                                              std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<settings::Settings> settings,
                                              std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::customfields
