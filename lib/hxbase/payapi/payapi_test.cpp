#include "lib/hxbase/payapi/payapi.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/helpers/general/general.h"
#include "lib/helpers/general/http_params.h"
#include "lib/hxbase/genapi/testing.h"
#include "lib/json/json.h"

extern char** environ;

namespace omnix::payapi {
namespace {

using genapi::testing::FakeService;
using genapi::testing::Reply;

TEST(PayAPITest, ServerSetting) {
  EXPECT_EQ(DefaultServer(), kDefaultServer);
  EXPECT_EQ(NewPublicAPI().GetOptions().Server, kDefaultServer);
  EXPECT_EQ(NewPublicAPI().GetOptions().Token, "");  // no credentials

  SetDefaultServer("https://pay.test");
  EXPECT_EQ(NewPublicAPI().GetOptions().Server, "https://pay.test");
  // The caller's options come after the setting.
  EXPECT_EQ(NewPublicAPI({genapi::WithServer("http://other")}).GetOptions().Server, "http://other");
  SetDefaultServer(std::string(kDefaultServer));
}

TEST(PayAPITest, Capture2SendsItsParameters) {
  struct Case {
    std::vector<int64_t> pids;
    std::string rawQuery;    // as sent
    std::string changePIDs;  // as the service reads it
  };
  const Case cases[] = {
      {{12, 13, 20}, "changePIDs=12%2C13%2C20&dataToken=d+1&paymentToken=p%2F2", "12,13,20"},
      {{}, "changePIDs=&dataToken=d+1&paymentToken=p%2F2", ""},
  };
  FakeService svc;
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  for (const Case& c : cases) {
    auto [resp, err] = api.Capture2("d 1", "p/2", c.pids);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    const genapi::testing::Received got = svc.Requests().back();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/capture2?" + c.rawQuery);
    EXPECT_EQ(got.Header("Authorization"), "");
    helpers::HTTPParams params;
    params.Parse(got.Query(), false);
    EXPECT_TRUE(params.Exists("changePIDs"));
    EXPECT_EQ(params.GetString("changePIDs"), c.changePIDs);
    EXPECT_EQ(params.GetString("dataToken"), "d 1");
    EXPECT_EQ(params.GetString("paymentToken"), "p/2");
  }
}

TEST(PayAPITest, Capture2DecodesTheAnswer) {
  FakeService svc;
  svc.Answer(Reply(200, R"({"AddFields":{"PaidEntryFee":"25.5","Status":1},)"
                        R"("OPJSONs":["{\"EntryFees\":25.5}","{}"],)"
                        R"("PaymentTerms":{"Method":16,"IBAN":"DE00","DueDays":14},)"
                        R"("Extra":true})"));
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  const std::vector<int64_t> pids = {1, 2};
  auto [resp, err] = api.Capture2("d", "p", pids);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(resp.AddFields.size(), 2u);
  EXPECT_EQ(resp.OPJSONs, (std::vector<std::string>{R"({"EntryFees":25.5})", "{}"}));
  ASSERT_TRUE(resp.PaymentTerms.has_value());
  EXPECT_EQ(resp.PaymentTerms->Method, pay::PmSEPA);
  EXPECT_EQ(resp.PaymentTerms->IBAN, "DE00");
  EXPECT_EQ(resp.PaymentTerms->DueDays, 14);

  // Without terms the answer holds none.
  svc.Answer(Reply(200, R"({"AddFields":null,"OPJSONs":[],"PaymentTerms":null})"));
  auto [none, err2] = api.Capture2("d", "p", pids);
  ASSERT_EQ(err2, nullptr);
  EXPECT_FALSE(none.PaymentTerms.has_value());
  EXPECT_TRUE(none.OPJSONs.empty());
}

TEST(PayAPITest, Capture2Failures) {
  struct Case {
    std::string name;
    std::string answer;
    std::string msg;  // empty: any
    int64_t no;
  };
  const Case cases[] = {
      {"refused with a JSON error", Reply(409, R"({"Error":"payment already captured"})"),
       "payment already captured", 409},
      {"refused with a text", Reply(500, "internal"), "internal", 500},
      {"an answer that is no capture response", Reply(200, R"(["not","an","object"])"), "", 0},
      {"an answer that is no JSON", Reply(200, "<html>"), "", 0},
  };
  FakeService svc;
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  for (const Case& c : cases) {
    svc.Answer(c.answer);
    auto [resp, err] = api.Capture2("d", "p", std::vector<int64_t>{5});
    ASSERT_NE(err, nullptr) << c.name;
    if (!c.msg.empty()) {
      EXPECT_EQ(err->Error(), c.msg) << c.name;
    }
    EXPECT_EQ(errors::No(err), c.no) << c.name;
  }
}

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The payment service's values for the duration of one test.
class PaySecretsTest : public ::testing::Test {
 protected:
  ~PaySecretsTest() override {
    SetCheckTexts("", "");
    EXPECT_EQ(SetPublicKey(""), nullptr);
  }
};

TEST(PayAPITest, MethodsText) {
  struct Case {
    std::vector<int64_t> methods;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""}, {{1, 3}, "1010"}, {{2, 5}, "010010"}, {{5, 2, 5}, "010010"}, {{1}, "10"}};
  for (const Case& c : cases) {
    auto [text, err] = MethodsText(c.methods);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(text, c.want);
  }
  for (const std::vector<int64_t>& bad : {std::vector<int64_t>{0}, {-1}, {kMaxMethodNumber + 1}}) {
    auto [text, err] = MethodsText(bad);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Error(), "payment method number out of range");
  }
}

TEST_F(PaySecretsTest, MethodsSendsItsCheckTokens) {
  SetCheckTexts("abcdefghijkl", "wxyz");
  FakeService svc;
  svc.Answer(Reply(200, R"([{"ID":2,"Name":"Card","EntryFee":"10.5"}])"));
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  const std::vector<int64_t> methods = {2, 5};
  auto [opts, err] = api.Methods(77, Dec("-3.5"), methods, "dt", 123, 2, "EUR", 9);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(opts.size(), 1u);
  EXPECT_EQ(opts[0].ID, 2);
  EXPECT_EQ(opts[0].EntryFee, Dec("10.5"));

  const genapi::testing::Received got = svc.Requests().back();
  EXPECT_EQ(got.method, "GET");
  EXPECT_TRUE(
      got.target.starts_with("/methods?amount=-3.5&changeID=9&currency=EUR&custNo=123&"
                             "dataToken=dt&entryFeeToken="))
      << got.target;
  helpers::HTTPParams params;
  params.Parse(got.Query(), false);
  EXPECT_EQ(params.GetString("methods"), "010010");
  EXPECT_EQ(params.GetString("op"), "true");
  EXPECT_EQ(params.GetString("eventID"), "77");
  EXPECT_EQ(params.GetString("regs"), "2");
  // The negative amount is still sent, but its token is that of 0.
  EXPECT_EQ(params.GetString("entryFeeToken"), entryFeeToken(77, Dec("0")));
  EXPECT_EQ(params.GetString("entryFeeToken"), Upper(helpers::GetMD5Hash("0abcdefghijkl77")));
  EXPECT_EQ(params.GetString("psToken"), Upper(helpers::GetMD5Hash("77wxyz1010010EUR")));
  EXPECT_EQ(params.GetString("psToken"), paySettingsToken(77, true, "010010", "EUR", ""));
  EXPECT_EQ(entryFeeToken(77, Dec("12.5")), Upper(helpers::GetMD5Hash("12.5abcdefghijkl77")));
}

TEST_F(PaySecretsTest, MethodsWithoutCheckTextsSendsNothing) {
  FakeService svc;
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  const std::vector<int64_t> methods = {1};
  auto [opts, err] = api.Methods(1, Dec("10"), methods, "", 0, 1, "EUR", 0);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "payment check texts not configured");
  EXPECT_TRUE(svc.Requests().empty());
}

TEST(PayAPITest, CreateFinishSum) {
  FakeService svc;
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});

  svc.Answer(Reply(200, R"({"PaymentToken":"pt","Redirect":"https://x"})"));
  pay::CreateRequest req;
  req.Event = 5;
  req.Amount = Dec("20");
  auto [created, err] = api.Create(req);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(created.PaymentToken, "pt");
  EXPECT_EQ(svc.Requests().back().method, "POST");
  EXPECT_EQ(svc.Requests().back().target, "/create?");
  pay::CreateRequest sent;
  ASSERT_EQ(json::Unmarshal(svc.Requests().back().body, sent), nullptr);
  EXPECT_EQ(sent.Event, 5);
  EXPECT_EQ(sent.Amount, Dec("20"));

  svc.Answer(Reply(200, R"({"PaymentToken":"pt","RefusalReason":"declined"})"));
  auto [fin, err2] = api.Finish("pp", "au th", "https://back/?a=1");
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(fin.RefusalReason, "declined");
  EXPECT_EQ(svc.Requests().back().target,
            "/finish?authToken=au+th&ppToken=pp&url=https%3A%2F%2Fback%2F%3Fa%3D1");

  svc.Answer(Reply(200, "12.75"));
  auto [sum, err3] = api.Sum(5, std::vector<int64_t>{}, "md5");
  ASSERT_EQ(err3, nullptr);
  EXPECT_EQ(sum, Dec("12.75"));
  EXPECT_EQ(svc.Requests().back().target, "/sum?eventID=5&eventMD5=md5&pids=");
  ASSERT_EQ(api.Sum(5, std::vector<int64_t>{3, 4}, "m").err, nullptr);
  EXPECT_EQ(svc.Requests().back().target, "/sum?eventID=5&eventMD5=m&pids=3%2C4");

  svc.Answer(Reply(402, R"({"Error":"no sum"})"));
  auto [none, err4] = api.Sum(5, std::vector<int64_t>{}, "m");
  ASSERT_NE(err4, nullptr);
  EXPECT_EQ(err4->Error(), "no sum");
  EXPECT_EQ(errors::No(err4), 402);
}

// An RSA key pair for the tests, its private half in a private folder.
struct TestKey {
  std::filesystem::path dir;          // private temporary folder
  std::string publicPEM;              // SubjectPublicKeyInfo as PEM
  std::filesystem::path privateFile;  // the private key as PEM

  TestKey() {
    char tmpl[] = "/tmp/payapi_test_XXXXXX";
    dir = ::mkdtemp(tmpl);
    EVP_PKEY* k = EVP_RSA_gen(2048);
    BIO* pub = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(pub, k);
    char* data = nullptr;
    const long n = BIO_get_mem_data(pub, &data);
    publicPEM.assign(data, static_cast<size_t>(n));
    BIO_free(pub);
    privateFile = dir / "key.pem";
    FILE* f = std::fopen(privateFile.c_str(), "w");
    PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    EVP_PKEY_free(k);
  }
  ~TestKey() { std::filesystem::remove_all(dir); }

  // What the openssl tool decrypts from one block.
  std::string Decrypt(std::string_view block) const {
    const auto in = dir / "block.bin";
    const auto out = dir / "plain.bin";
    std::ofstream(in, std::ios::binary)
        .write(block.data(), static_cast<std::streamsize>(block.size()));
    const std::string inkey = privateFile.string(), inS = in.string(), outS = out.string();
    const char* argv[] = {"openssl",
                          "pkeyutl",
                          "-decrypt",
                          "-inkey",
                          inkey.c_str(),
                          "-in",
                          inS.c_str(),
                          "-out",
                          outS.c_str(),
                          "-pkeyopt",
                          "rsa_padding_mode:oaep",
                          "-pkeyopt",
                          "rsa_oaep_md:sha256",
                          "-pkeyopt",
                          "rsa_mgf1_md:sha256",
                          nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      return "<spawn failed>";
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<openssl failed>";
    std::ostringstream ss;
    ss << std::ifstream(out, std::ios::binary).rdbuf();
    return ss.str();
  }
};

TEST_F(PaySecretsTest, EncryptInPieces) {
  auto [none, err0] = EncryptToBase64("x");
  ASSERT_NE(err0, nullptr);
  EXPECT_EQ(err0->Error(), "payment key not configured");

  const TestKey key;
  ASSERT_EQ(SetPublicKey(key.publicPEM), nullptr);
  std::string msg;
  for (int i = 0; i < 191; ++i) msg.push_back(static_cast<char>(i * 7));
  auto [b64, err] = EncryptToBase64(msg);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(json::DecodeBase64(b64, bytes), nullptr);
  ASSERT_EQ(bytes.size(), 512u);
  const std::string all(bytes.begin(), bytes.end());
  EXPECT_EQ(key.Decrypt(all.substr(0, 256)), msg.substr(0, 190));
  EXPECT_EQ(key.Decrypt(all.substr(256)), msg.substr(190));

  auto [empty, err2] = Encrypt("");
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(empty, "");
}

TEST_F(PaySecretsTest, KeyParsing) {
  auto err = SetPublicKey("no pem here");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "failed to parse PEM block containing the key");

  err = SetPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  ASSERT_NE(err, nullptr);  // the key reader's own error

  EVP_PKEY* ec = EVP_EC_gen("P-256");
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(b, ec);
  char* data = nullptr;
  const long n = BIO_get_mem_data(b, &data);
  err = SetPublicKey(std::string(data, static_cast<size_t>(n)));
  BIO_free(b);
  EVP_PKEY_free(ec);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "Key type is not RSA");
  // None of them became the key.
  EXPECT_EQ(Encrypt("x").err->Error(), "payment key not configured");
}

}  // namespace
}  // namespace omnix::payapi
