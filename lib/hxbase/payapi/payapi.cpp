#include "lib/hxbase/payapi/payapi.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

#include "lib/helpers/general/general.h"
#include "lib/json/json.h"

namespace omnix::payapi {
namespace {

// The base-address setting, made on first use so that it is there also for
// callers during static initialisation.
struct ServerSetting {
  std::mutex mu;                      // guards value
  std::string value{kDefaultServer};  // scheme and host
};

ServerSetting& Setting() {
  static ServerSetting s;
  return s;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct CtxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// The settings of the payment service's values.
struct Secrets {
  std::mutex mu;                  // guards the fields below
  std::shared_ptr<EVP_PKEY> key;  // the public key; absent: not configured
  std::string entryFeeText;       // shared text of the entry-fee token
  std::string paySettingsText;    // shared text of the pay-settings token
};

Secrets& SecretSettings() {
  static Secrets s;
  return s;
}

// The OpenSSL error queue as one text, emptied.
std::string OpenSSLError() {
  std::string out;
  while (const unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!out.empty()) out.append("; ");
    out.append(buf);
  }
  return out.empty() ? std::string("unknown OpenSSL error") : out;
}

std::string UpperMD5(std::string_view text) {
  std::string h = helpers::GetMD5Hash(text);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

}  // namespace

errors::Error SetPublicKey(std::string_view pem) {
  Secrets& s = SecretSettings();
  if (pem.empty()) {
    std::lock_guard lock(s.mu);
    s.key.reset();
    return nullptr;
  }
  ERR_clear_error();
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return errors::New(OpenSSLError());
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
    ERR_clear_error();
    return errors::New("failed to parse PEM block containing the key");
  }
  const unsigned char* p = data;
  std::shared_ptr<EVP_PKEY> key(d2i_PUBKEY(nullptr, &p, len), PkeyDeleter());
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  if (!key) return errors::New(OpenSSLError());
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return errors::New("Key type is not RSA");
  std::lock_guard lock(s.mu);
  s.key = std::move(key);
  return nullptr;
}

void SetCheckTexts(std::string entryFeeText, std::string paySettingsText) {
  Secrets& s = SecretSettings();
  std::lock_guard lock(s.mu);
  s.entryFeeText = std::move(entryFeeText);
  s.paySettingsText = std::move(paySettingsText);
}

errors::Result<std::string> MethodsText(std::span<const int64_t> methods) {
  int64_t largest = 0;
  for (const int64_t m : methods) {
    if (m < 1 || m > kMaxMethodNumber) {
      return {std::string(), errors::New("payment method number out of range")};
    }
    largest = std::max(largest, m);
  }
  if (largest == 0) return {std::string(), nullptr};
  std::string text(static_cast<size_t>(largest) + 1, '0');
  for (const int64_t m : methods) text[static_cast<size_t>(m) - 1] = '1';
  return {std::move(text), nullptr};
}

std::string entryFeeToken(int64_t eventID, const decimal::Decimal& amount) {
  std::string text;
  {
    Secrets& s = SecretSettings();
    std::lock_guard lock(s.mu);
    text = s.entryFeeText;
  }
  const decimal::Decimal counted = amount < decimal::Decimal() ? decimal::Decimal() : amount;
  return UpperMD5(counted.ToString() + text + std::to_string(eventID));
}

std::string paySettingsToken(int64_t eventID, bool flag, std::string_view methods,
                             std::string_view currency, std::string_view paidBy) {
  std::string text;
  {
    Secrets& s = SecretSettings();
    std::lock_guard lock(s.mu);
    text = s.paySettingsText;
  }
  std::string all = std::to_string(eventID);
  all.append(text).append(flag ? "1" : "0").append(methods).append(currency).append(paidBy);
  return UpperMD5(all);
}

errors::Result<std::string> encryptOAEP(const EVP_MD* hash, EVP_PKEY* key, std::string_view msg,
                                        std::string_view label) {
  using R = errors::Result<std::string>;
  const int k = (EVP_PKEY_get_bits(key) + 7) / 8;
  const int h = EVP_MD_get_size(hash);
  const int step = k - 2 * h - 2;
  if (step <= 0)
    return R{std::string(), errors::New("crypto/rsa: message too long for RSA key size")};
  std::string out;
  ERR_clear_error();
  for (size_t start = 0; start < msg.size(); start += static_cast<size_t>(step)) {
    const std::string_view piece = msg.substr(start, static_cast<size_t>(step));
    std::unique_ptr<EVP_PKEY_CTX, CtxDeleter> ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), hash) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), hash) <= 0) {
      return R{std::string(), errors::New(OpenSSLError())};
    }
    if (!label.empty()) {
      // OpenSSL takes ownership of the label's copy.
      auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(label.data(), label.size()));
      if (!copy ||
          EVP_PKEY_CTX_set0_rsa_oaep_label(ctx.get(), copy, static_cast<int>(label.size())) <= 0) {
        OPENSSL_free(copy);
        return R{std::string(), errors::New(OpenSSLError())};
      }
    }
    size_t outLen = static_cast<size_t>(k);
    const size_t at = out.size();
    out.resize(at + outLen);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + at), &outLen,
                         reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) <= 0) {
      return R{std::string(), errors::New(OpenSSLError())};
    }
    out.resize(at + outLen);
  }
  return R{std::move(out), nullptr};
}

errors::Result<std::string> Encrypt(std::string_view msg) {
  std::shared_ptr<EVP_PKEY> key;
  {
    Secrets& s = SecretSettings();
    std::lock_guard lock(s.mu);
    key = s.key;
  }
  if (!key) return {std::string(), errors::New("payment key not configured")};
  return encryptOAEP(EVP_sha256(), key.get(), msg, "");
}

errors::Result<std::string> EncryptToBase64(std::string_view msg) {
  auto [bytes, err] = Encrypt(msg);
  if (err) return {std::string(), std::move(err)};
  std::string out;
  json::AppendBase64(out, bytes);
  return {std::move(out), nullptr};
}

std::string DefaultServer() {
  ServerSetting& s = Setting();
  std::lock_guard lock(s.mu);
  return s.value;
}

void SetDefaultServer(std::string server) {
  ServerSetting& s = Setting();
  std::lock_guard lock(s.mu);
  s.value = std::move(server);
}

PublicAPI NewPublicAPI(const std::vector<genapi::Option>& opts) {
  genapi::Options o;
  genapi::WithServer(DefaultServer())(o);
  for (const genapi::Option& opt : opts) {
    if (opt) opt(o);
  }
  return PublicAPI(std::move(o));
}

errors::Result<pay::CaptureResponse> PublicAPI::Capture2(
    std::string_view dataToken, std::string_view paymentToken,
    std::span<const int64_t> changePIDs) const {
  const genapi::Params params = {
      {"dataToken", std::string(dataToken)},
      {"paymentToken", std::string(paymentToken)},
      {"changePIDs", helpers::JoinInts(changePIDs, ",")},
  };
  pay::CaptureResponse resp;
  errors::Error err = RequestObject("GET", "/capture2", params, genapi::Body(), resp);
  if (err) return {pay::CaptureResponse(), std::move(err)};
  return {std::move(resp), nullptr};
}

errors::Result<std::vector<pay::MethodOption>> PublicAPI::Methods(
    int64_t eventID, const decimal::Decimal& amount, std::span<const int64_t> methods,
    std::string_view dataToken, int64_t custNo, int64_t regs, std::string_view currency,
    int64_t changeID) const {
  using R = errors::Result<std::vector<pay::MethodOption>>;
  {
    Secrets& s = SecretSettings();
    std::lock_guard lock(s.mu);
    if (s.entryFeeText.empty() || s.paySettingsText.empty()) {
      return R{{}, errors::New("payment check texts not configured")};
    }
  }
  auto [methodsText, err] = MethodsText(methods);
  if (err) return R{{}, std::move(err)};
  const genapi::Params params = {
      {"eventID", eventID},
      {"amount", amount},
      {"methods", methodsText},
      {"op", true},
      {"dataToken", std::string(dataToken)},
      {"custNo", custNo},
      {"regs", regs},
      {"currency", std::string(currency)},
      {"entryFeeToken", entryFeeToken(eventID, amount)},
      {"changeID", changeID},
      {"psToken", paySettingsToken(eventID, true, methodsText, currency, "")},
  };
  std::vector<pay::MethodOption> out;
  if (errors::Error e = RequestObject("GET", "/methods", params, genapi::Body(), out)) {
    return R{{}, std::move(e)};
  }
  return R{std::move(out), nullptr};
}

errors::Result<pay::CreateResult> PublicAPI::Create(const pay::CreateRequest& req) const {
  pay::CreateResult out;
  if (errors::Error e = RequestObject("POST", "/create", {}, genapi::Body::Of(req), out)) {
    return {pay::CreateResult(), std::move(e)};
  }
  return {std::move(out), nullptr};
}

errors::Result<pay::FinishResult> PublicAPI::Finish(std::string_view ppToken,
                                                    std::string_view authToken,
                                                    std::string_view address) const {
  const genapi::Params params = {
      {"ppToken", std::string(ppToken)},
      {"authToken", std::string(authToken)},
      {"url", std::string(address)},
  };
  pay::FinishResult out;
  if (errors::Error e = RequestObject("GET", "/finish", params, genapi::Body(), out)) {
    return {pay::FinishResult(), std::move(e)};
  }
  return {std::move(out), nullptr};
}

errors::Result<decimal::Decimal> PublicAPI::Sum(int64_t eventID, std::span<const int64_t> pids,
                                                std::string_view eventMD5) const {
  const genapi::Params params = {
      {"eventID", eventID},
      {"pids", helpers::JoinInts(pids, ",")},
      {"eventMD5", std::string(eventMD5)},
  };
  decimal::Decimal out;
  if (errors::Error e = RequestObject("GET", "/sum", params, genapi::Body(), out)) {
    return {decimal::Decimal(), std::move(e)};
  }
  return {out, nullptr};
}

}  // namespace omnix::payapi
