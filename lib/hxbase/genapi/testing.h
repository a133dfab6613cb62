// The stand-in online service of the transport's tests, under the name the
// generic client's users know it by.
#pragma once

#include "lib/hxbase/httpclient/testing.h"

namespace omnix::genapi::testing {

using httpclient::testing::FakeService;
using httpclient::testing::Received;
using httpclient::testing::Reply;

}  // namespace omnix::genapi::testing
