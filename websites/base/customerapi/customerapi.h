// The client of the maker's customer service: the signed-in customer's
// number, name and picture. The caller gives the session's access token.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/base/genapi/genapi.h"
#include "lib/json/codec.h"

namespace omnix::customerapi {

// The signed-in customer.
struct Info {
  int64_t CustNo = 0;             // customer number
  std::string UserName;           // user's name
  std::string UserPic;            // user's picture
  std::shared_ptr<Info> SubUser;  // the sub-user acting; absent when none

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("CustNo", &Info::CustNo),
                      json::Field("UserName", &Info::UserName),
                      json::Field("UserPic", &Info::UserPic),
                      json::Field("SubUser", &Info::SubUser, json::OmitEmpty)};
  }
};

}  // namespace omnix::customerapi

namespace omnix::json {

// The sub-user is a reference that may be absent: null in JSON, and left out
// where the field says so.
template <>
struct Adapter<std::shared_ptr<customerapi::Info>> {
  static void Write(Writer& w, const std::shared_ptr<customerapi::Info>& v) {
    if (v) {
      WriteValue(w, *v);
    } else {
      w.out.append("null");
    }
  }
  static void Read(Reader& r, std::shared_ptr<customerapi::Info>& v) {
    if (r.Kind() == TokenKind::kNull) {
      v.reset();
      r.Next();
      return;
    }
    auto info = std::make_shared<customerapi::Info>();
    ReadValue(r, *info);
    v = std::move(info);
  }
  static bool IsEmpty(const std::shared_ptr<customerapi::Info>& v) { return !v; }
};

}  // namespace omnix::json

namespace omnix::customerapi {

// The base address of the customer service until SetDefaultServer names
// another; a reserved domain that reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://customer.omnix.invalid";
std::string DefaultServer();
void SetDefaultServer(std::string server);

class API : public data::genapi::API {
 public:
  using data::genapi::API::API;

  // GET "/info" (no query). On failure the record is given as far as it was
  // read, with the error.
  errors::Result<customerapi::Info> Info() const;
};

// A client at DefaultServer, then the caller's options. Never fails.
API NewAPI(const std::vector<data::genapi::Option>& opts = {});

}  // namespace omnix::customerapi
