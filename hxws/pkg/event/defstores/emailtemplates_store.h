// The store of an event's e-mail, text-message and web-service templates:
// their names in the user's order, and creating, reading, writing, renaming,
// copying and deleting them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/event/defstores/def_store.h"
#include "lib/log/errors/errors.h"
#include "model/emailtemplate/emailtemplate.h"

namespace omnix::emailtemplates {

class TemplateStore {
 public:
  explicit TemplateStore(std::shared_ptr<omnixclient::Settings> settings);

  errors::Result<std::vector<std::string>> Names() const { return store_.Names(); }
  errors::Result<std::vector<std::string>> Sort(std::vector<std::string> names) const {
    return store_.Sort(std::move(names));
  }
  bool Exists(std::string_view name) const { return store_.Exists(name); }
  // The stored template; the language is accepted for the callers' sake and
  // changes nothing.
  errors::Result<emailtemplate::EmailTemplate> Get(std::string_view name,
                                                   std::string_view language) const;
  // An empty single e-mail template, stored at once. Fails for an empty or
  // taken name.
  errors::Result<emailtemplate::EmailTemplate> New(std::string_view name) const;
  // Stores the template under its own name; the name is not tested.
  errors::Error Save(const emailtemplate::EmailTemplate& t) const;
  errors::Error Delete(std::string_view name) const { return store_.Delete(name); }
  errors::Error Rename(std::string_view name, std::string_view newName) const;
  errors::Error Copy(std::string_view name, std::string_view newName) const;

 private:
  defstores::DefStore store_;  // the settings "EmailTemplate_" + name
};

}  // namespace omnix::emailtemplates
