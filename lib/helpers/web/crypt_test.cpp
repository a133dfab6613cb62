#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "lib/helpers/web/webhelpers.h"

namespace omnix::helpers {
namespace {

constexpr std::string_view kKey256 =
    "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";

bool IsLowerHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(StringEncryptTest, RoundTripForEveryKeySize) {
  const std::string_view keys[] = {kKey256.substr(0, 32), kKey256.substr(0, 48), kKey256};
  const std::string texts[] = {"", "geheim", "Passwort mit Ümlaut und \x01 Steuerzeichen",
                               std::string(1000, 'x')};
  for (const auto key : keys) {
    for (const auto& text : texts) {
      auto [enc, err] = StringEncrypt(text, key);
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      EXPECT_EQ(enc.size(), 2 * (12 + text.size() + 16));
      EXPECT_TRUE(IsLowerHex(enc)) << enc;
      auto [dec, derr] = StringDecrypt(enc, key);
      ASSERT_EQ(derr, nullptr) << errors::Text(derr);
      EXPECT_EQ(dec, text);
    }
  }
  // A fresh nonce every time.
  EXPECT_NE(StringEncrypt("geheim", kKey256).value, StringEncrypt("geheim", kKey256).value);
  EXPECT_EQ(StringEncrypt("", kKey256).value.size(), 56u);
}

TEST(StringDecryptTest, ChangedTextOrOtherKeyFails) {
  const std::string enc = StringEncrypt("geheim", kKey256).value;
  // One changed digit in the nonce, the ciphertext and the tag.
  for (const size_t at : {size_t{0}, size_t{24}, enc.size() - 1}) {
    std::string bad = enc;
    bad[at] = bad[at] == '0' ? '1' : '0';
    auto [dec, err] = StringDecrypt(bad, kKey256);
    EXPECT_EQ(errors::Text(err), "message authentication failed") << at;
    EXPECT_EQ(dec, "");
  }
  std::string otherKey(kKey256);
  otherKey[0] = '1';
  EXPECT_EQ(errors::Text(StringDecrypt(enc, otherKey).err), "message authentication failed");
}

TEST(StringEncryptTest, Failures) {
  const struct {
    const char* name;
    errors::Result<std::string> got;
    const char* want;
  } cases[] = {
      {"odd key", StringEncrypt("x", "abc"), "error hex-decoding key: odd length hex string"},
      {"non-hex key", StringEncrypt("x", "zz00"),
       "error hex-decoding key: invalid byte: U+007A 'z'"},
      {"key size", StringEncrypt("x", "00112233445566778899"), "invalid key size 10"},
      {"decrypt key", StringDecrypt("00", "0g"),
       "error hex-decoding key: invalid byte: U+0067 'g'"},
      {"string", StringDecrypt("0", kKey256), "error hex-decoding string: odd length hex string"},
      {"decrypt key size", StringDecrypt("00", "0011"), "invalid key size 2"},
      {"no nonce", StringDecrypt("0011", kKey256), "encrypted text too short"},
      {"no tag", StringDecrypt(std::string(2 * 27, '0'), kKey256), "message authentication failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errors::Text(c.got.err), c.want) << c.name;
    EXPECT_EQ(c.got.value, "") << c.name;
  }
}

TEST(RandomStringWithCharsetTest, LengthAndAlphabet) {
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";
  for (const int length : {1, 5, 64}) {
    const std::string s = RandomStringWithCharset(length, kAlphabet);
    EXPECT_EQ(s.size(), static_cast<size_t>(length));
    EXPECT_EQ(s.find_first_not_of(kAlphabet), std::string::npos) << s;
  }
  EXPECT_EQ(RandomStringWithCharset(0, kAlphabet), "");
  EXPECT_EQ(RandomStringWithCharset(-3, kAlphabet), "");
  EXPECT_EQ(RandomStringWithCharset(5, ""), "");
  EXPECT_EQ(RandomStringWithCharset(3, "x"), "xxx");
  EXPECT_NE(RandomStringWithCharset(64, kAlphabet), RandomStringWithCharset(64, kAlphabet));
}

TEST(RandomStringWithCharsetTest, EveryCharacterEquallyLikely) {
  // Session identifiers: 62 characters. A byte taken modulo 62 would make the
  // first 8 a quarter more frequent than the rest.
  constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int kDraws = 62 * 4000;
  std::array<int, 256> count{};
  for (const char c : RandomStringWithCharset(kDraws, kAlphabet)) {
    ++count[static_cast<unsigned char>(c)];
  }
  // Expected 4000 each, standard deviation about 63.
  for (const char c : kAlphabet) {
    EXPECT_GT(count[static_cast<unsigned char>(c)], 3600) << c;
    EXPECT_LT(count[static_cast<unsigned char>(c)], 4400) << c;
  }
}

}  // namespace
}  // namespace omnix::helpers
