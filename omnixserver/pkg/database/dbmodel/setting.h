// One row of the event file's settings table.
//
// Every configuration value of an event lives in that table under a name and
// the ID of what it belongs to. The store passes Type, Value and
// RandomVersionID through unchanged: their meaning belongs to the event's
// settings table in memory, which is the only writer.
#pragma once

#include <cstdint>
#include <string>

namespace omnix::dbmodel {

struct Setting {
  int64_t ID = 0;  // row ID; 0 in a record not yet stored
  // The setting's name. The file compares names without regard to case, so
  // "EventName" and "EVENTNAME" are one setting.
  std::string Name;
  int64_t Type = 0;  // kind of the value, as the settings table writes it
  // What the setting belongs to: 0 the event, a positive number a contest ID,
  // a negative number minus a result ID. (Name, ForeignID) is unique.
  int64_t ForeignID = 0;
  std::string Value;            // the value's text form
  int64_t RandomVersionID = 0;  // version stamp, as the settings table writes it

  bool operator==(const Setting&) const = default;
};

}  // namespace omnix::dbmodel
