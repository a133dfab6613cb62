#include "lib/hxweb/tokens/tokens.h"

#include <gtest/gtest.h>

#include "lib/hxweb/tokens/testing.h"
#include "lib/log/testing.h"

namespace omnix::tokens {
namespace {

using testing::kHeader;
using testing::MakeToken;

class TokensTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new testing::TestKey(testing::GenKey());
    other_ = new testing::TestKey(testing::GenKey());
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }
  void SetUp() override { ASSERT_EQ(key_->pub.bytes.size(), 32u) << "openssl genpkey failed"; }
  static std::string Tok(std::string_view claims, std::string_view header = kHeader) {
    return MakeToken(header, claims, key_->priv);
  }
  static inline testing::TestKey* key_;
  static inline testing::TestKey* other_;
};

TEST_F(TokensTest, SignAndVerify) {
  auto [sig, err] = SigningMethodEd25519().Sign("a.b", key_->priv);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(sig.size(), 86u);
  EXPECT_EQ(SigningMethodEd25519().Verify("a.b", sig, key_->pub), nullptr);
  EXPECT_TRUE(
      errors::Is(SigningMethodEd25519().Verify("a.c", sig, key_->pub), ErrEdDSAVerification()));
  EXPECT_TRUE(
      errors::Is(SigningMethodEd25519().Verify("a.b", sig, other_->pub), ErrEdDSAVerification()));
  EXPECT_TRUE(
      errors::Is(SigningMethodEd25519().Verify("a.b", sig, key_->priv), ErrInvalidKeyType()));
  EXPECT_TRUE(
      errors::Is(SigningMethodEd25519().Verify("a.b", sig, Ed25519PublicKey{}), ErrInvalidKey()));
  EXPECT_TRUE(errors::Is(SigningMethodEd25519().Sign("a.b", key_->pub).err, ErrInvalidKeyType()));
  EXPECT_TRUE(
      errors::Is(SigningMethodEd25519().Sign("a.b", OtherKey{"secret"}).err, ErrInvalidKeyType()));
  EXPECT_NE(SigningMethodEd25519().Verify("a.b", "!!", key_->pub), nullptr);
}

TEST_F(TokensTest, SegmentsRoundTrip) {
  for (const std::string& s :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\xff\xfe\x00", 3)}) {
    auto [back, err] = DecodeSegment(EncodeSegment(s));
    ASSERT_EQ(err, nullptr) << s;
    EXPECT_EQ(back, s);
  }
  EXPECT_EQ(EncodeSegment("\xfb\xff"), "-_8");
  EXPECT_NE(DecodeSegment("a").err, nullptr);
  EXPECT_NE(DecodeSegment("ab=").err, nullptr);
}

TEST_F(TokensTest, ValidateJWT) {
  auto ok = ValidateJWT(Tok(R"({"aud":"client","sub":"1234-2"})"), key_->pub, "client");
  ASSERT_EQ(ok.err, nullptr);
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(GetSubject(ok.token), "1234-2");

  EXPECT_FALSE(ValidateJWT(Tok(R"({"aud":"other"})"), key_->pub, "client").valid);
  EXPECT_FALSE(ValidateJWT(Tok(R"({"sub":"1"})"), key_->pub, "client").valid);
  auto arr = ValidateJWT(Tok(R"({"aud":["x","client"]})"), key_->pub, "client");
  EXPECT_EQ(arr.err, nullptr);
  EXPECT_TRUE(arr.valid);
  EXPECT_FALSE(ValidateJWT(Tok(R"({"aud":["client",1]})"), key_->pub, "client").valid);

  struct Case {
    std::string token;
    std::string want;  // the start of the error text
  };
  const int64_t now = auth::TimeNow().Unix();
  const std::vector<Case> bad = {
      {Tok(R"({"aud":"client"})", R"({"alg":"EdDSA"})"), "token has wrong signing method"},
      {Tok(R"({"aud":"client"})", R"({"alg":"HS256"})"), "token has wrong signing method"},
      {Tok(R"({"aud":"client"})", R"({"alg":"XY99"})"), "signing method (alg) is unavailable"},
      {Tok(R"({"aud":"client"})", R"({"typ":"JWT"})"), "signing method (alg) is unspecified"},
      {Tok(R"({"aud":"client","exp":)" + std::to_string(now - 5) + "}"), "Token is expired"},
      {Tok(R"({"aud":"client","nbf":)" + std::to_string(now + 60) + "}"), "Token is not valid yet"},
      {Tok(R"({"aud":"client","iat":)" + std::to_string(now + 60) + "}"),
       "Token used before issued"},
      {Tok(R"({"aud":"client","exp":"soon"})"), "Token has an invalid exp claim"},
      {MakeToken(kHeader, R"({"aud":"client"})", other_->priv), "ed25519: verification error"},
      {"a.b", "token contains an invalid number of segments"},
      {"a.b.c.d", "token contains an invalid number of segments"},
      {EncodeSegment("[]") + "." + EncodeSegment("{}") + ".x", "could not JSON decode header"},
  };
  for (const auto& c : bad) {
    auto v = ValidateJWT(c.token, key_->pub, "client");
    EXPECT_FALSE(v.valid) << c.want;
    EXPECT_TRUE(errors::Text(v.err).starts_with(c.want)) << errors::Text(v.err);
  }
  EXPECT_EQ(errors::No(ValidateJWT(Tok("{}", R"({"alg":"EdDSA"})"), key_->pub, "c").err), 401);
  // A token that is good but expires later passes.
  auto later = ValidateJWT(Tok(R"({"aud":"client","exp":)" + std::to_string(now + 60) + "}"),
                           key_->pub, "client");
  EXPECT_TRUE(later.valid) << errors::Text(later.err);
  // Without a key every token fails in the signature step.
  EXPECT_NE(ValidateJWT(Tok(R"({"aud":"client"})"), Key{}, "client").err, nullptr);
}

TEST_F(TokensTest, ValidateTokenNeedsAValidToken) {
  auto none = ValidateToken(nullptr, key_->pub, "client");
  EXPECT_EQ(errors::Text(none.err), "Token is expired");
  EXPECT_EQ(errors::No(none.err), 401);
  auth::Token t;
  t.AccessToken = Tok(R"({"aud":"client"})");
  EXPECT_TRUE(ValidateToken(&t, key_->pub, "client").valid);
  t.Expiry = auth::TimeNow().Add(date::Duration(5'000'000'000));  // within the 10 s margin
  EXPECT_EQ(errors::Text(ValidateToken(&t, key_->pub, "client").err), "Token is expired");
}

TEST_F(TokensTest, GetSubjectOfANumberLogs) {
  log::testhook::Capture cap(log::DebugLevel);
  auto v = ValidateJWT(Tok(R"({"aud":"c","sub":1234})"), key_->pub, "c");
  ASSERT_TRUE(v.valid);
  EXPECT_EQ(GetSubject(v.token), "");
  ASSERT_EQ(cap.Writes().size(), 1u);
  EXPECT_NE(cap.text().find("subject type not implemented"), std::string::npos);
  EXPECT_NE(cap.text().find(R"("log_level":"error")"), std::string::npos);
}

TEST(TokenFromHeaderTest, Table) {
  struct Case {
    std::string header;
    std::string type, token, err;
    int64_t no;
  };
  const Case cases[] = {
      {"Bearer abc", "Bearer", "abc", "", 0},
      {"anything abc", "anything", "abc", "", 0},
      {"", "", "", "missing auth header", 0},
      {"abc", "", "", "invalid auth header: expected 2 parts split by a space", 400},
      {"Bearer a b", "", "", "invalid auth header: expected 2 parts split by a space", 400},
      {"Bearer  abc", "", "", "invalid auth header: expected 2 parts split by a space", 400},
  };
  for (const auto& c : cases) {
    auto [t, err] = TokenFromHeader(c.header);
    EXPECT_EQ(errors::Text(err), c.err) << c.header;
    EXPECT_EQ(errors::No(err), c.no) << c.header;
    if (!err) {
      EXPECT_EQ(t.TokenType, c.type);
      EXPECT_EQ(t.AccessToken, c.token);
      EXPECT_TRUE(t.Expiry.IsZero());
    }
  }
}

TEST_F(TokensTest, DecodePublicKey) {
  auto [k, err] = DecodePublicKey(key_->sshLine);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(k.bytes, key_->pub.bytes);
  EXPECT_EQ(key_->sshLine.size(), 89u);  // type, blank, 68 characters, blank, 8-character comment

  auto rsa = DecodePublicKey(testing::SSHLine("ssh-rsa", "0123"));
  EXPECT_EQ(errors::Text(rsa.err), "eddsa: invalid key type: 'ssh-rsa'");
  EXPECT_NE(DecodePublicKey("ssh-ed25519").err, nullptr);
  EXPECT_NE(DecodePublicKey("ssh-ed25519 !!!notbase64").err, nullptr);
  EXPECT_NE(DecodePublicKey(testing::SSHLine("ssh-ed25519", "short")).err, nullptr);
}

}  // namespace
}  // namespace omnix::tokens
