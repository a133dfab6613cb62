// Signed access tokens of web requests: JSON Web Tokens (RFC 7519) that the
// authentication service signs with Ed25519 (RFC 8032) and that name the
// signing method "ed25519".
//
// The token is read here rather than by a token library because Debian's
// libraries lack Ed25519 or refuse that name. What such a library does is
// kept: "alg" must be one of the names a token library registers (a known
// name other than "ed25519" fails with "token has wrong signing method", an
// unknown one as unavailable); the signature is checked over the first two
// segments; "exp", "nbf" and "iat" are checked when present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/hxbase/auth/auth.h"
#include "lib/hxweb/httpio/httpio.h"
#include "lib/log/errors/errors.h"

namespace omnix::tokens {

// An Ed25519 public key: 32 bytes.
struct Ed25519PublicKey {
  std::vector<uint8_t> bytes;  // the key as RFC 8032 writes it
};
// An Ed25519 private key: 64 bytes, the 32-byte seed followed by the public key.
struct Ed25519PrivateKey {
  std::vector<uint8_t> bytes;  // seed, then public key
};
// A key of another kind (a shared secret, say), which the Ed25519 method refuses.
struct OtherKey {
  std::string bytes;  // the key's bytes
};
using Key = std::variant<std::monostate, Ed25519PublicKey, Ed25519PrivateKey, OtherKey>;

// The signature does not belong to the signed text under the key.
errors::Error ErrEdDSAVerification();
// The key is not of the method's kind.
errors::Error ErrInvalidKeyType();
// The key is of the method's kind but not usable (its length).
errors::Error ErrInvalidKey();

class SigningMethodEdDSA {
 public:
  explicit SigningMethodEdDSA(std::string name) : name_(std::move(name)) {}
  // The name tokens carry in "alg".
  const std::string& Alg() const { return name_; }
  // The signature of the text (Base64url without padding, 86 characters).
  errors::Result<std::string> Sign(std::string_view signingInput, const Key& key) const;
  // Empty when the signature (Base64url text) belongs to the text under the key.
  errors::Error Verify(std::string_view signingInput, std::string_view signature,
                       const Key& key) const;

 private:
  std::string name_;  // the "alg" name
};

// The one method of the system, named "ed25519".
const SigningMethodEdDSA& SigningMethodEd25519();

// Base64url without padding, as the segments of a token are written.
std::string EncodeSegment(std::string_view bytes);
errors::Result<std::string> DecodeSegment(std::string_view seg);

// A token that ParseJWT read and checked, with the claims the system uses.
struct ParsedToken {
  enum class AudKind {
    kNone,   // no "aud" claim
    kText,   // "aud" is a text: AudText
    kArray,  // "aud" is an array: AudList, AudAllTexts
    kOther,  // "aud" is of another JSON type
  };
  std::string Raw;                   // the token text
  std::string Alg;                   // the header's "alg"
  std::string ClaimsJSON;            // the claims object as sent
  bool Valid = false;                // signature and time claims passed
  bool HasSub = false;               // "sub" is present
  std::optional<std::string> Sub;    // "sub" when it is a text
  AudKind Aud = AudKind::kNone;      // the form of "aud"
  std::string AudText;               // "aud" as a text
  std::vector<std::string> AudList;  // the texts of an "aud" array
  bool AudAllTexts = true;           // every element of an "aud" array is a text
};

// A Token of the Authorization header's form "<type> <token>": the empty
// text is "missing auth header", any number of blank-separated parts but
// two "invalid auth header: expected 2 parts split by a space" (400).
errors::Result<auth::Token> TokenFromHeader(std::string_view header);
// TokenFromHeader of the request's (first) Authorization header.
errors::Result<auth::Token> TokenFromRequest(const httpio::HTTPRequest& r);

// The key of one OpenSSH authorized-key line ("ssh-ed25519 AAAA... comment").
errors::Result<Ed25519PublicKey> DecodePublicKey(std::string_view line);

// Reads and checks a token (segments, header, claims, method, signature,
// time claims).
errors::Result<ParsedToken> ParseJWT(std::string_view token, const Key& key);

struct Validation {
  ParsedToken token;   // the parsed token (when there was one)
  bool valid = false;  // the token is valid and for the client
  errors::Error err;   // why it could not be checked
};

// nullptr or a token that is not Valid() is "Token is expired" (401);
// otherwise ValidateJWT of its access token.
Validation ValidateToken(const auth::Token* token, const Key& key, std::string_view clientID);
// ParseJWT, then whether "aud" holds the client ID (a text equal to it, or
// an array of texts one of which is equal).
Validation ValidateJWT(std::string_view token, const Key& key, std::string_view clientID);

// "sub" when it is a text; otherwise "subject type not implemented" is
// logged at error level and the result is empty.
std::string GetSubject(const ParsedToken& token);

}  // namespace omnix::tokens
