// The client of the maker's main data service: error reports of events. The
// callers give an API key, so its requests carry a token of the data
// authentication service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/basedata.h"
#include "data/base/genapi/genapi.h"

namespace omnix::data::mainapi {

// The base address of the main data service until SetDefaultServer names
// another; a reserved domain that reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://maindata.omnix.invalid";
std::string DefaultServer();
void SetDefaultServer(std::string server);

class API : public genapi::API {
 public:
  using genapi::API::API;

  // POST "/events/errorreport" with "eventID" and the report as JSON; the
  // answer is not read, only its status counts.
  errors::Error EventsErrorReport(int64_t eventID, const basedata::EventErrorReport& report) const;
};

// A client at DefaultServer, then the caller's options. Never fails.
API NewAPI(const std::vector<genapi::Option>& opts = {});

}  // namespace omnix::data::mainapi
