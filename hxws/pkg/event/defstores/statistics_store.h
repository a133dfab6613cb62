// The store of an event's statistic definitions: their names in the user's
// order, and creating, reading, writing, renaming, copying and deleting them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/event/defstores/def_store.h"
#include "lib/log/errors/errors.h"
#include "model/statistic/statistic.h"

namespace omnix::statistics {

class StatisticStore {
 public:
  explicit StatisticStore(std::shared_ptr<omnixclient::Settings> settings);

  errors::Result<std::vector<std::string>> Names() const { return store_.Names(); }
  errors::Result<std::vector<std::string>> Sort(std::vector<std::string> names) const {
    return store_.Sort(std::move(names));
  }
  bool Exists(std::string_view name) const { return store_.Exists(name); }
  errors::Result<statistic::Statistics> Get(std::string_view name) const;
  // A definition with the defaults (Letter pages in the USA), stored at
  // once. Fails for an empty or taken name.
  errors::Result<statistic::Statistics> New(std::string_view name) const;
  // Stores the definition under its own name; the name is not tested.
  errors::Error Save(const statistic::Statistics& s) const;
  errors::Error Delete(std::string_view name) const { return store_.Delete(name); }
  errors::Error Rename(std::string_view name, std::string_view newName) const;
  errors::Error Copy(std::string_view name, std::string_view newName) const;

 private:
  std::shared_ptr<omnixclient::Settings> settings_;  // the event's settings
  defstores::DefStore store_;                        // the settings "Statistic_" + name
};

}  // namespace omnix::statistics
