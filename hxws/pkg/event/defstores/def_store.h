// What the stores of an event's definitions (lists, e-mail templates,
// statistics) share: each definition is one event setting, its kind's prefix
// followed by its name, holding the definition's text; the user's order of
// the names is a setting of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::omnixclient {
class Settings;
}

namespace omnix::defstores {

// One kind of definition.
struct Kind {
  std::string prefix;        // setting name of a definition without its name
  std::string orderSetting;  // setting with the names in the user's order
  // Message of a definition not found (404) by its name.
  std::function<std::string(std::string_view name)> notFound;
  // Message of a new name that is taken (400).
  std::function<std::string(std::string_view newName)> existing;
};

class DefStore {
 public:
  DefStore(std::shared_ptr<omnixclient::Settings> settings, Kind kind);

  // The names of all definitions, in the user's order.
  errors::Result<std::vector<std::string>> Names() const;
  // The names in the user's order.
  errors::Result<std::vector<std::string>> Sort(std::vector<std::string> names) const;
  // Whether a definition of that name exists, without regard to case; false
  // when the names cannot be read.
  bool Exists(std::string_view name) const;
  // The stored text; "no name given" (400) for an empty name, the kind's
  // not-found error (404) when the setting is absent or empty.
  errors::Result<std::string> Read(std::string_view name) const;
  // Stores the text under the name; the name is not tested.
  errors::Error Write(std::string_view name, const std::string& text) const;
  // "no name given" (400) for an empty name; else the server's answer.
  errors::Error Delete(std::string_view name) const;
  // The checks of a rename (copy = false) or copy: both names given, and the
  // new one free (for a rename, a change of case alone is allowed).
  errors::Error CheckNewName(std::string_view name, std::string_view newName, bool copy) const;
  // Stores newText under newName and removes the definition under name,
  // without losing it when the store fails. oldText is what name holds.
  errors::Error Move(std::string_view name, std::string_view newName, const std::string& oldText,
                     const std::string& newText) const;

 private:
  std::shared_ptr<omnixclient::Settings> settings_;  // the event's settings
  Kind kind_;                                        // what is stored
};

// The error of an empty name.
errors::Error NoName();

}  // namespace omnix::defstores
