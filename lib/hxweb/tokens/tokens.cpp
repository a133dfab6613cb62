#include "lib/hxweb/tokens/tokens.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cmath>
#include <memory>

#include "lib/json/json.h"
#include "lib/log/log.h"

namespace omnix::tokens {

namespace {

// Every name a JSON Web Token library registers; a token naming one of
// them but "ed25519" is refused as the wrong method, any other as unknown.
constexpr std::array<std::string_view, 14> kKnownAlgs = {
    "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
    "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA", "none"};

constexpr std::string_view kB64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

uint32_t ReadU32(std::string_view& s, bool& ok) {
  if (s.size() < 4) {
    ok = false;
    return 0;
  }
  uint32_t v = (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
               (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
  s.remove_prefix(4);
  return v;
}

// One length-prefixed string of the SSH wire form.
std::string_view ReadSSHString(std::string_view& s, bool& ok) {
  uint32_t n = ReadU32(s, ok);
  if (!ok || s.size() < n) {
    ok = false;
    return {};
  }
  auto out = s.substr(0, n);
  s.remove_prefix(n);
  return out;
}

errors::Result<boost::json::object> DecodeObject(std::string_view seg, const char* what) {
  auto [bytes, err] = DecodeSegment(seg);
  if (err) return {{}, errors::WithMsg(err, std::string("could not base64 decode ") + what)};
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(bytes, ec);
  if (ec) {
    return {{}, errors::Errorf("could not JSON decode %s: %s", what, ec.message())};
  }
  if (!v.is_object()) return {{}, errors::Errorf("could not JSON decode %s: not an object", what)};
  return {std::move(v.as_object()), nullptr};
}

// A time claim as seconds since 1970; absent when missing, an error when
// it is not a number.
errors::Result<std::optional<double>> TimeClaim(const boost::json::object& claims,
                                                std::string_view name) {
  auto it = claims.find(name);
  if (it == claims.end()) return {std::nullopt, nullptr};
  if (!it->value().is_number()) {
    return {std::nullopt, errors::Errorf("Token has an invalid %s claim", name)};
  }
  return {it->value().to_number<double>(), nullptr};
}

}  // namespace

errors::Error ErrEdDSAVerification() {
  static const errors::Error e = errors::Foreign("ed25519: verification error");
  return e;
}
errors::Error ErrInvalidKeyType() {
  static const errors::Error e = errors::Foreign("key is of invalid type");
  return e;
}
errors::Error ErrInvalidKey() {
  static const errors::Error e = errors::Foreign("key is invalid");
  return e;
}

std::string EncodeSegment(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                 uint8_t(bytes[i + 2]);
    out += kB64Url[n >> 18];
    out += kB64Url[(n >> 12) & 63];
    out += kB64Url[(n >> 6) & 63];
    out += kB64Url[n & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kB64Url[n >> 18];
    out += kB64Url[(n >> 12) & 63];
    if (rest == 2) out += kB64Url[(n >> 6) & 63];
  }
  return out;
}

errors::Result<std::string> DecodeSegment(std::string_view seg) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < seg.size(); ++i) {
    size_t v = kB64Url.find(seg[i]);
    if (v == std::string_view::npos) {
      return {"", errors::Errorf("illegal base64 data at input byte %d", static_cast<int>(i))};
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // One character alone cannot hold a byte; leftover bits must be zero.
  if (seg.size() % 4 == 1 || (acc & ((1u << bits) - 1)) != 0) {
    return {"", errors::Errorf("illegal base64 data at input byte %d",
                               static_cast<int>(seg.empty() ? 0 : seg.size() - 1))};
  }
  return {std::move(out), nullptr};
}

errors::Result<std::string> SigningMethodEdDSA::Sign(std::string_view signingInput,
                                                     const Key& key) const {
  const auto* priv = std::get_if<Ed25519PrivateKey>(&key);
  if (!priv) return {"", errors::Wrap(ErrInvalidKeyType())};
  if (priv->bytes.size() != 64) return {"", errors::Wrap(ErrInvalidKey())};
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, priv->bytes.data(), 32));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::array<unsigned char, 64> sig{};
  size_t len = sig.size();
  if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len,
                     reinterpret_cast<const unsigned char*>(signingInput.data()),
                     signingInput.size()) != 1) {
    return {"", errors::New("ed25519: signing failed")};
  }
  return {EncodeSegment(std::string_view(reinterpret_cast<const char*>(sig.data()), len)), nullptr};
}

errors::Error SigningMethodEdDSA::Verify(std::string_view signingInput, std::string_view signature,
                                         const Key& key) const {
  auto [sig, err] = DecodeSegment(signature);
  if (err) return errors::Wrap(err);
  const auto* pub = std::get_if<Ed25519PublicKey>(&key);
  if (!pub) return errors::Wrap(ErrInvalidKeyType());
  if (pub->bytes.size() != 32) return errors::Wrap(ErrInvalidKey());
  if (sig.size() != 64) return errors::Wrap(ErrEdDSAVerification());
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub->bytes.data(), 32));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx ||
      EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                       reinterpret_cast<const unsigned char*>(signingInput.data()),
                       signingInput.size()) != 1) {
    return errors::Wrap(ErrEdDSAVerification());
  }
  return nullptr;
}

const SigningMethodEdDSA& SigningMethodEd25519() {
  static const SigningMethodEdDSA m("ed25519");
  return m;
}

errors::Result<auth::Token> TokenFromHeader(std::string_view header) {
  if (header.empty()) return {{}, errors::New("missing auth header")};
  std::vector<std::string_view> parts;
  for (;;) {
    size_t b = header.find(' ');
    parts.push_back(header.substr(0, b));
    if (b == std::string_view::npos) break;
    header.remove_prefix(b + 1);
  }
  if (parts.size() != 2) {
    return {
        {},
        errors::New("invalid auth header: expected 2 parts split by a space", errors::ErrNo(400))};
  }
  auth::Token t;
  t.TokenType = std::string(parts[0]);
  t.AccessToken = std::string(parts[1]);
  return {std::move(t), nullptr};
}

errors::Result<auth::Token> TokenFromRequest(const httpio::HTTPRequest& r) {
  return TokenFromHeader(r.Header.Get("Authorization"));
}

errors::Result<Ed25519PublicKey> DecodePublicKey(std::string_view line) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    size_t s = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > s) fields.push_back(line.substr(s, i - s));
  }
  if (fields.size() < 2) return {{}, errors::Wrap(errors::New("ssh: no key found"))};
  std::vector<uint8_t> blob;
  if (auto err = json::DecodeBase64(fields[1], blob)) {
    return {{}, errors::WithMsg(err, "ssh: no key found")};
  }
  std::string_view wire(reinterpret_cast<const char*>(blob.data()), blob.size());
  bool ok = true;
  std::string_view type = ReadSSHString(wire, ok);
  if (!ok) return {{}, errors::New("ssh: short read")};
  if (type != "ssh-ed25519") {
    return {{}, errors::Errorf("eddsa: invalid key type: '%s'", std::string(type))};
  }
  std::string_view key = ReadSSHString(wire, ok);
  if (!ok) return {{}, errors::New("ssh: short read")};
  if (key.size() != 32) {
    return {{},
            errors::Errorf("ssh: invalid size %d for Ed25519 public key",
                           static_cast<int>(key.size()))};
  }
  if (!wire.empty()) return {{}, errors::New("ssh: junk at end of key")};
  return {Ed25519PublicKey{std::vector<uint8_t>(key.begin(), key.end())}, nullptr};
}

errors::Result<ParsedToken> ParseJWT(std::string_view token, const Key& key) {
  ParsedToken t;
  t.Raw = std::string(token);
  size_t d1 = token.find('.');
  size_t d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) {
    return {t, errors::New("token contains an invalid number of segments")};
  }
  auto [header, herr] = DecodeObject(token.substr(0, d1), "header");
  if (herr) return {t, errors::Wrap(herr)};
  auto [claims, cerr] = DecodeObject(token.substr(d1 + 1, d2 - d1 - 1), "claim");
  if (cerr) return {t, errors::Wrap(cerr)};
  t.ClaimsJSON = DecodeSegment(token.substr(d1 + 1, d2 - d1 - 1)).value;

  auto alg = header.find("alg");
  if (alg == header.end() || !alg->value().is_string()) {
    return {t, errors::New("signing method (alg) is unspecified")};
  }
  t.Alg = std::string(alg->value().as_string());
  const bool ours = t.Alg == SigningMethodEd25519().Alg();
  if (!ours && std::find(kKnownAlgs.begin(), kKnownAlgs.end(), t.Alg) == kKnownAlgs.end()) {
    return {t, errors::New("signing method (alg) is unavailable")};
  }
  if (!ours) return {t, errors::New("token has wrong signing method", errors::ErrNo(401))};

  if (auto err = SigningMethodEd25519().Verify(token.substr(0, d2), token.substr(d2 + 1), key)) {
    return {t, errors::Wrap(err)};
  }

  const int64_t now = auth::TimeNow().Unix();
  auto [exp, experr] = TimeClaim(claims, "exp");
  if (experr) return {t, experr};
  if (exp && now > static_cast<int64_t>(*exp)) return {t, errors::New("Token is expired")};
  auto [iat, iaterr] = TimeClaim(claims, "iat");
  if (iaterr) return {t, iaterr};
  if (iat && now < static_cast<int64_t>(*iat)) return {t, errors::New("Token used before issued")};
  auto [nbf, nbferr] = TimeClaim(claims, "nbf");
  if (nbferr) return {t, nbferr};
  if (nbf && now < static_cast<int64_t>(*nbf)) return {t, errors::New("Token is not valid yet")};

  if (auto it = claims.find("sub"); it != claims.end()) {
    t.HasSub = true;
    if (it->value().is_string()) t.Sub = std::string(it->value().as_string());
  }
  if (auto it = claims.find("aud"); it != claims.end()) {
    const auto& v = it->value();
    if (v.is_string()) {
      t.Aud = ParsedToken::AudKind::kText;
      t.AudText = std::string(v.as_string());
    } else if (v.is_array()) {
      t.Aud = ParsedToken::AudKind::kArray;
      for (const auto& e : v.as_array()) {
        if (e.is_string()) {
          t.AudList.emplace_back(e.as_string());
        } else {
          t.AudAllTexts = false;
        }
      }
    } else {
      t.Aud = ParsedToken::AudKind::kOther;
    }
  }
  t.Valid = true;
  return {std::move(t), nullptr};
}

Validation ValidateToken(const auth::Token* token, const Key& key, std::string_view clientID) {
  if (!token || !token->Valid()) {
    Validation v;
    v.err = errors::New("Token is expired", errors::ErrNo(401));
    return v;
  }
  return ValidateJWT(token->AccessToken, key, clientID);
}

Validation ValidateJWT(std::string_view token, const Key& key, std::string_view clientID) {
  Validation v;
  auto [parsed, err] = ParseJWT(token, key);
  v.token = std::move(parsed);
  if (err) {
    v.err = err;
    return v;
  }
  if (!v.token.Valid) return v;
  switch (v.token.Aud) {
    case ParsedToken::AudKind::kText:
      v.valid = v.token.AudText == clientID;
      break;
    case ParsedToken::AudKind::kArray:
      v.valid = v.token.AudAllTexts && std::find(v.token.AudList.begin(), v.token.AudList.end(),
                                                 clientID) != v.token.AudList.end();
      break;
    default:
      v.valid = false;
  }
  return v;
}

std::string GetSubject(const ParsedToken& token) {
  if (token.Sub) return *token.Sub;
  log::Error().Msg("subject type not implemented");
  return "";
}

}  // namespace omnix::tokens
