// The client of the online payment service's public interface: the methods
// offered for an amount, creating and finishing a payment, the sum paid for
// participants, and capturing the payment of an online registration when the
// registration is saved; and encryption of data for the payment service.
//
// The service's own protocol, kept because the service recomputes it: the
// parameters of "/methods" are protected by two check tokens, each the MD5 of
// a text shared with the service and the values run together without
// separators; and data is encrypted with RSA-OAEP in independent pieces that
// carry no order of their own. Neither is a strong protection, and neither can
// change here without the service.
//
// The service's public key and the two shared texts are its values, not the
// system's: they are settings, empty until the program sets them. Without them
// the program runs, and a call that needs one fails before anything is sent
// ("payment key not configured", "payment check texts not configured").
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/hxbase/genapi/genapi.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/pay/pay.h"

namespace omnix::payapi {

// The base address of the payment service until SetDefaultServer names
// another. The real service's address is a deployment setting; this one
// belongs to a reserved domain and reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://pay.omnix.invalid";

// The setting of the payment service's base address (scheme and host, no
// trailing slash) that NewPublicAPI starts from. Safe from any thread.
std::string DefaultServer();
void SetDefaultServer(std::string server);

// The payment service's RSA public key (a PEM block holding an X.509
// SubjectPublicKeyInfo) that Encrypt uses. An empty text removes the key. A
// text that is no such key fails with "failed to parse PEM block containing
// the key", the key reader's error or "Key type is not RSA", and leaves the
// key as it was; a program that was given a key treats that as fatal at
// start. Safe from any thread.
errors::Error SetPublicKey(std::string_view pem);

// The two texts shared with the payment service for the check tokens: the
// entry-fee token's (12 characters) and the pay-settings token's (4). Both
// must be set for Methods. Safe from any thread.
void SetCheckTexts(std::string entryFeeText, std::string paySettingsText);

// The methods text: one "0" or "1" per method number from 1 up to the largest
// given, then one more "0" ({1, 3} gives "1010"); empty without numbers.
// Method numbers below 1 or above kMaxMethodNumber fail with "payment method
// number out of range".
inline constexpr int64_t kMaxMethodNumber = 1000;
errors::Result<std::string> MethodsText(std::span<const int64_t> methods);

// The check token of an amount: the MD5, as 32 upper-case hexadecimal
// digits, of the amount's text (a negative amount counts as 0), the shared
// entry-fee text and the event ID.
std::string entryFeeToken(int64_t eventID, const decimal::Decimal& amount);
// The check token of the payment settings: the MD5, upper-case, of the event
// ID, the shared pay-settings text, "1" or "0" for flag, the methods text,
// the currency and the paid-by text, run together.
std::string paySettingsToken(int64_t eventID, bool flag, std::string_view methods,
                             std::string_view currency, std::string_view paidBy);

// msg encrypted with RSA-OAEP (the hash also for the mask generation, the
// label as given) in pieces of at most k - 2h - 2 bytes (k the modulus
// length, h the digest length), the ciphertexts of k bytes each joined in
// order. An empty message gives an empty result. key must be an RSA public
// key.
errors::Result<std::string> encryptOAEP(const EVP_MD* hash, EVP_PKEY* key, std::string_view msg,
                                        std::string_view label);

// msg encrypted for the payment service: encryptOAEP with SHA-256, the
// public key and no label (with a 2048-bit key every 190 bytes become 256).
errors::Result<std::string> Encrypt(std::string_view msg);
// Encrypt's result in standard Base64.
errors::Result<std::string> EncryptToBase64(std::string_view msg);

// A client of the payment service; it offers the generic client's calls.
class PublicAPI : public genapi::API {
 public:
  using genapi::API::API;

  // The payment methods offered: GET "/methods" with "eventID", "amount",
  // "methods" (the methods text), "op" ("true"), "dataToken", "custNo",
  // "regs", "currency", "entryFeeToken", "changeID" and "psToken" (the
  // pay-settings token with the flag set, the methods text, the currency and
  // no paid-by text). Fails before sending without the shared texts.
  errors::Result<std::vector<pay::MethodOption>> Methods(int64_t eventID,
                                                         const decimal::Decimal& amount,
                                                         std::span<const int64_t> methods,
                                                         std::string_view dataToken, int64_t custNo,
                                                         int64_t regs, std::string_view currency,
                                                         int64_t changeID) const;

  // Creates a payment: POST "/create" with the request as JSON.
  errors::Result<pay::CreateResult> Create(const pay::CreateRequest& req) const;

  // Finishes a payment after the provider answered: GET "/finish" with
  // "ppToken", "authToken" and "url".
  errors::Result<pay::FinishResult> Finish(std::string_view ppToken, std::string_view authToken,
                                           std::string_view address) const;

  // The sum paid for the participants: GET "/sum" with "eventID", "pids"
  // (joined by ",", empty when there are none) and "eventMD5".
  errors::Result<decimal::Decimal> Sum(int64_t eventID, std::span<const int64_t> pids,
                                       std::string_view eventMD5) const;

  // Captures the payment of a registration: GET "/capture2" with the
  // parameters "dataToken", "paymentToken" and "changePIDs" (the record IDs
  // in their order, joined by ","; empty when there are none). changePIDs
  // holds, per request record in order, the record's existing ID or the one
  // reserved for the new participant. Errors are those of the generic
  // client; for an answer other than 200 the error number is the status and
  // the message the service's.
  errors::Result<pay::CaptureResponse> Capture2(std::string_view dataToken,
                                                std::string_view paymentToken,
                                                std::span<const int64_t> changePIDs) const;
};

// A client at DefaultServer, then the caller's options in order (so one may
// still name another server). Without options it sends no credentials: the
// Authorization header is empty. Never fails.
PublicAPI NewPublicAPI(const std::vector<genapi::Option>& opts = {});

}  // namespace omnix::payapi
