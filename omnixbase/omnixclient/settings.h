// Settings: the event's named values (its name, formats, flags) and the
// stored objects of the web server's features, each a setting whose name is a
// kind prefix and the object's name.
//
// Reads go through the client's response cache under the settings change
// counter, so a page that needs the same settings again and again costs one
// job until some setting changes. Writes leave the cache alone: the server
// raises the counter with every change and pushes it, after which every entry
// read under the old counter is no longer handed out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class Settings {
 public:
  Settings(std::shared_ptr<omnixconn::OmnixConn> omnix, std::shared_ptr<cache::Cache> cache);

  // The values of the named settings; cached ones cost no job, all others
  // are loaded in one. A name the server does not know is missing from the
  // result. An error drops whatever the cache gave.
  errors::Result<variant::VariantMap> Get(const std::vector<std::string>& names);
  // The value of one setting, the empty value included; "setting unexpectedly
  // not in map" when the server does not return it.
  errors::Result<variant::Variant> GetValue(const std::string& name);
  // Writes the values; the answer is not read.
  errors::Error Save(const variant::VariantMap& values);
  errors::Error SaveValue(const std::string& name, const variant::Variant& value);
  errors::Error Delete(const std::string& name);
  // The names of the settings starting with the prefix; shared with other
  // callers, never changed.
  errors::Result<std::shared_ptr<const std::vector<std::string>>> NamesByPrefix(
      const std::string& prefix);

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  std::shared_ptr<cache::Cache> cache_;          // the client's cache and counter source
};

}  // namespace omnix::omnixclient
