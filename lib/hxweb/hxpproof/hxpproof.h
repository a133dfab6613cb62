// The runtime profiler's pages under "/dev/debug/pprof/": symbol look-up
// (addresses to function names), a CPU profile in the gperftools format
// that its pprof reads, and named text pages about threads, the command
// line and memory.
//
// The pages tell a lot about the process and a CPU profile costs time, so
// they answer only requests that carry the web server's admin API key (the
// header X-API-Key or the query key "apikey"); without a configured key
// every page answers 404, as if it did not exist.
#pragma once

#include <string>

#include "lib/hxweb/httpio/httpio.h"

namespace omnix::hxpproof {

// The admin API key; empty (the default) closes the pages.
void SetAdminAPIKey(std::string key);
// The longest CPU profile a request may ask for, in seconds (default 60).
void SetMaxProfileSeconds(int seconds);

// Registers the pages for GET and POST on "/dev/debug/pprof/*cmd".
void Set(httpio::Router& router);

// The handler of the pages.
void pproof(httpio::ResponseWriter& w, httpio::HTTPRequest& r);

}  // namespace omnix::hxpproof
