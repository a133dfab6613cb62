// Encryption of stored passwords and random texts, on OpenSSL.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "lib/helpers/web/webhelpers.h"

namespace omnix::helpers {
namespace {

// GCM's standard nonce length; a fresh one is drawn for every text.
constexpr int kNonceSize = 12;
// The full-length GCM tag.
constexpr int kTagSize = 16;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that the hexadecimal digits (either letter case) stand for.
errors::Result<std::string> HexDecode(std::string_view s) {
  for (const char c : s) {
    if (HexValue(c) < 0) {
      return {"", errors::Foreign(Sprintf("invalid byte: %#U", static_cast<unsigned char>(c)))};
    }
  }
  if (s.size() % 2 != 0) return {"", errors::Foreign("odd length hex string")};
  std::string out(s.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(HexValue(s[2 * i]) << 4 | HexValue(s[2 * i + 1]));
  }
  return {std::move(out), nullptr};
}

std::string HexEncode(std::string_view b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
  for (const char c : b) {
    const auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 0x0f];
  }
  return out;
}

// The OpenSSL error queue as one text (emptied), or `fallback` when it is empty.
errors::Error OpenSSLError(std::string_view fallback) {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof(buf));
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return errors::Foreign(text.empty() ? std::string(fallback) : text);
}

// The GCM cipher for the key's length.
errors::Result<const EVP_CIPHER*> GCMCipher(size_t keyLen) {
  switch (keyLen) {
    case 16:
      return {EVP_aes_128_gcm(), nullptr};
    case 24:
      return {EVP_aes_192_gcm(), nullptr};
    case 32:
      return {EVP_aes_256_gcm(), nullptr};
    default:
      return {nullptr, errors::Foreign(Sprintf("invalid key size %d", keyLen))};
  }
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

errors::Result<std::string> StringEncrypt(std::string_view stringToEncrypt,
                                          std::string_view keyString) {
  auto [key, err] = HexDecode(keyString);
  if (err) return {"", errors::Wrap(err, errors::Msg("error hex-decoding key"))};
  auto [cipher, cerr] = GCMCipher(key.size());
  if (cerr) return {"", cerr};

  // nonce | ciphertext | tag, built in place.
  std::string out(kNonceSize + stringToEncrypt.size() + kTagSize, '\0');
  if (RAND_bytes(Bytes(out), kNonceSize) != 1) return {"", OpenSSLError("random source failed")};
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, Bytes(key), Bytes(out)) != 1 ||
      (!stringToEncrypt.empty() &&
       EVP_EncryptUpdate(ctx.get(), Bytes(out) + kNonceSize, &n, Bytes(stringToEncrypt),
                         static_cast<int>(stringToEncrypt.size())) != 1)) {
    return {"", OpenSSLError("encryption failed")};
  }
  int fin = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), Bytes(out) + kNonceSize + n, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          Bytes(out) + kNonceSize + stringToEncrypt.size()) != 1) {
    return {"", OpenSSLError("encryption failed")};
  }
  return {HexEncode(out), nullptr};
}

errors::Result<std::string> StringDecrypt(std::string_view encryptedString,
                                          std::string_view keyString) {
  auto [key, err] = HexDecode(keyString);
  if (err) return {"", errors::Wrap(err, errors::Msg("error hex-decoding key"))};
  auto [data, derr] = HexDecode(encryptedString);
  if (derr) return {"", errors::Wrap(derr, errors::Msg("error hex-decoding string"))};
  auto [cipher, cerr] = GCMCipher(key.size());
  if (cerr) return {"", cerr};
  if (data.size() < static_cast<size_t>(kNonceSize)) {
    return {"", errors::Foreign("encrypted text too short")};
  }
  // Shorter than a tag: nothing can authenticate it.
  if (data.size() < static_cast<size_t>(kNonceSize + kTagSize)) {
    return {"", errors::Foreign("message authentication failed")};
  }
  const std::string_view body = std::string_view(data).substr(kNonceSize);
  const size_t textLen = body.size() - kTagSize;
  std::string tag(body.substr(textLen));
  std::string plain(textLen, '\0');

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, Bytes(key), Bytes(data)) != 1 ||
      (textLen > 0 && EVP_DecryptUpdate(ctx.get(), Bytes(plain), &n, Bytes(body),
                                        static_cast<int>(textLen)) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, Bytes(tag)) != 1) {
    return {"", OpenSSLError("decryption failed")};
  }
  int fin = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + n, &fin) != 1) {
    ERR_clear_error();
    return {"", errors::Foreign("message authentication failed")};
  }
  return {std::move(plain), nullptr};
}

// Session identifiers and keys are made here, so every character of the
// alphabet must be equally likely: a random word is mapped to a position only
// when it lies below the largest multiple of the alphabet's size, and drawn
// again otherwise (a plain modulo would favour the first characters).
std::string RandomStringWithCharset(int length, std::string_view charset) {
  if (length <= 0 || charset.empty()) return "";
  const uint64_t n = charset.size();
  constexpr uint64_t kWords = uint64_t{std::numeric_limits<uint32_t>::max()} + 1;
  const uint64_t limit = kWords - kWords % n;  // words at or above it are drawn again

  std::string out;
  out.reserve(length);
  std::vector<uint32_t> words;
  size_t next = 0;
  while (out.size() < static_cast<size_t>(length)) {
    if (next == words.size()) {
      // Rejections are rare (below 1 in 2^24 for alphabets up to 256
      // characters), so one batch nearly always suffices.
      words.assign(static_cast<size_t>(length) - out.size(), 0);
      if (RAND_bytes(reinterpret_cast<unsigned char*>(words.data()),
                     static_cast<int>(words.size() * sizeof(uint32_t))) != 1) {
        ERR_clear_error();
        return "";
      }
      next = 0;
    }
    const uint32_t w = words[next++];
    if (w < limit) out += charset[w % n];
  }
  return out;
}

}  // namespace omnix::helpers
