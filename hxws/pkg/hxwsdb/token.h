// The access token a session keeps, stored as its JSON text: the token of
// the authentication services, which the store only writes and reads.
#pragma once

#include "lib/hxbase/auth/auth.h"

namespace omnix::hxwsdb {

using Token = auth::Token;

}  // namespace omnix::hxwsdb
