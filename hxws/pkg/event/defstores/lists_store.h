// The store of an event's list definitions: their names in the user's order,
// and creating, reading, writing, renaming, copying and deleting them. Field
// names inside a definition are shown in the user's language and stored in
// the event server's own.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/event/defstores/def_store.h"
#include "lib/log/errors/errors.h"
#include "model/list/list.h"

namespace omnix::translator {
class Translation;
}

namespace omnix::lists {

class ListStore {
 public:
  explicit ListStore(std::shared_ptr<omnixclient::Settings> settings);

  errors::Result<std::vector<std::string>> Names() const { return store_.Names(); }
  errors::Result<std::vector<std::string>> Sort(std::vector<std::string> names) const {
    return store_.Sort(std::move(names));
  }
  bool Exists(std::string_view name) const { return store_.Exists(name); }
  // A new definition with the editor's defaults (Letter pages in the USA),
  // stored at once. Fails for an empty or taken name.
  errors::Result<list::List> New(std::string_view name) const;
  // Normalises and stores l under its own name, its field names first taken
  // back from the user's language when a translation is given.
  errors::Error Save(list::List& l, const translator::Translation* translation) const;
  // The stored definition, normalised, with its field names in the user's
  // language when a translation is given.
  errors::Result<list::List> Get(std::string_view name,
                                 const translator::Translation* translation) const;
  errors::Error Delete(std::string_view name) const { return store_.Delete(name); }
  errors::Error Rename(std::string_view name, std::string_view newName) const;
  errors::Error Copy(std::string_view name, std::string_view newName) const;

 private:
  std::shared_ptr<omnixclient::Settings> settings_;  // the event's settings
  defstores::DefStore store_;                        // the settings "List_" + name
};

// The field names of l translated into the user's language (toUser) or back.
void TranslateFields(list::List& l, const translator::Translation& t, bool toUser);

}  // namespace omnix::lists
