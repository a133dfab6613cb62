#include "lib/hxbase/authapi/authapi.h"

#include "lib/hxbase/auth/auth.h"

namespace omnix::authapi {

std::string DefaultServer() { return auth::DefaultServer(); }

API NewAPI(const std::vector<genapi::Option>& opts) {
  genapi::Options o;
  genapi::WithServer(DefaultServer())(o);
  for (const genapi::Option& opt : opts) {
    if (opt) opt(o);
  }
  return API(std::move(o));
}

}  // namespace omnix::authapi
