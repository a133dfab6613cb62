#include "lib/hxweb/request/auth.h"

#include <atomic>
#include <memory>

#include "lib/helpers/strconv.h"
#include "lib/hxweb/tokens/tokens.h"
#include "lib/log/log.h"

namespace omnix::request {

namespace {

std::atomic<std::shared_ptr<const tokens::Key>> g_publicKey{std::make_shared<const tokens::Key>()};

errors::Error CouldNotRead(const errors::Error& err) {
  return errors::Wrap(err, errors::Msg("could not read auth token"), errors::ErrNo(401));
}

// The value of the first cookie of that name.
std::pair<std::string, bool> Cookie(const httpio::HTTPRequest& r, std::string_view name) {
  for (const auto& line : r.Header.Values("Cookie")) {
    std::string_view rest = line;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view part = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
      size_t eq = part.find('=');
      if (eq == std::string_view::npos || part.substr(0, eq) != name) continue;
      std::string_view v = part.substr(eq + 1);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return {std::string(v), true};
    }
  }
  return {"", false};
}

}  // namespace

errors::Error InitPublicKey(std::string_view line) {
  if (line.empty()) {
    g_publicKey.store(std::make_shared<const tokens::Key>());
    log::Warn().Err(errors::New("no verification key is configured"), "error decoding public key");
    return nullptr;
  }
  auto [key, err] = tokens::DecodePublicKey(line);
  if (err) return errors::WithMsg(err, "error decoding public key");
  g_publicKey.store(std::make_shared<const tokens::Key>(std::move(key)));
  return nullptr;
}

errors::Result<User> GetUserFromToken(const auth::Token& token, std::string_view clientID) {
  auto key = g_publicKey.load();
  auto v = tokens::ValidateToken(&token, *key, clientID);
  if (v.err) {
    return {{},
            errors::Wrap(v.err, errors::Msg("error validating auth token"), errors::ErrNo(401))};
  }
  if (!v.valid) return {{}, errors::New("auth token not valid", errors::ErrNo(401))};
  std::string sub = tokens::GetSubject(v.token);
  std::vector<std::string_view> parts;
  std::string_view rest = sub;
  for (;;) {
    size_t h = rest.find('-');
    parts.push_back(rest.substr(0, h));
    if (h == std::string_view::npos) break;
    rest.remove_prefix(h + 1);
  }
  if (parts.size() > 2) return {{}, errors::New("user ID in JWT invalid", errors::ErrNo(401))};
  User u;
  auto [uid, uerr] = helpers::ParseInt(parts[0], 10, 64);
  if (uerr) {
    return {{}, errors::Wrap(uerr, errors::Msg("user ID in JWT not a number"), errors::ErrNo(401))};
  }
  u.UserID = uid;
  if (parts.size() == 2) {
    auto [sid, serr] = helpers::ParseInt(parts[1], 10, 64);
    if (serr) {
      return {
          {},
          errors::Wrap(serr, errors::Msg("subUser ID in JWT not a number"), errors::ErrNo(401))};
    }
    u.SubUserID = sid;
  }
  return {u, nullptr};
}

errors::Result<std::string> GetClientIDFromToken(const auth::Token& token) {
  auto key = g_publicKey.load();
  auto [parsed, err] = tokens::ParseJWT(token.AccessToken, *key);
  if (err) return {"", err};
  if (!parsed.Valid) return {"", errors::New("Token is invalid", errors::ErrNo(401))};
  if (parsed.Aud != tokens::ParsedToken::AudKind::kText) {
    return {"", errors::New("Token has no audience", errors::ErrNo(401))};
  }
  return {parsed.AudText, nullptr};
}

errors::Result<User> GetUserFromAuth(Request& r, std::string_view clientID) {
  auto [tok, err] = tokens::TokenFromRequest(r.R);
  if (err) return {{}, CouldNotRead(err)};
  return GetUserFromToken(tok, clientID);
}

errors::Result<User> GetUserFromCookie(Request& r, std::string_view clientID) {
  auto [value, found] = Cookie(r.R, "at");
  if (!found) return {{}, CouldNotRead(errors::New("named cookie not present"))};
  auto [tok, err] = tokens::TokenFromHeader(value);
  if (err) return {{}, CouldNotRead(err)};
  return GetUserFromToken(tok, clientID);
}

errors::Result<User> GetUserFromQryParam(Request& r, std::string_view clientID) {
  auto [tok, err] = tokens::TokenFromHeader(r.qry("access_token").first);
  if (err) return {{}, CouldNotRead(err)};
  return GetUserFromToken(tok, clientID);
}

errors::Result<std::string> GetClientFromAuth(Request& r) {
  auto [tok, err] = tokens::TokenFromRequest(r.R);
  if (err) return {"", CouldNotRead(err)};
  return GetClientIDFromToken(tok);
}

httpio::Handler HandleWithAuth(std::string clientID, AuthHandlerFunc handler) {
  return [clientID = std::move(clientID), handler = std::move(handler)](
             httpio::ResponseWriter& w, httpio::HTTPRequest& hr, const httpio::Params& p) {
    Request r(w, hr, p);
    auto [user, err] = GetUserFromAuth(r, clientID);
    if (err) {
      r.ReturnErr(err);
      return;
    }
    if (auto herr = handler(r, user)) r.ReturnErr(herr);
  };
}

}  // namespace omnix::request
