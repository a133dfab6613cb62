#include "data/base/infoapi/infoapi.h"

#include <gtest/gtest.h>

#include "lib/helpers/general/http_params.h"
#include "lib/hxbase/httpclient/testing.h"

namespace omnix::data::infoapi {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

class InfoAPITest : public ::testing::Test {
 protected:
  InfoAPITest() { SetDefaultServer(svc_.Base()); }
  ~InfoAPITest() override { SetDefaultServer(std::string(kDefaultServer)); }
  FakeService svc_;
};

TEST_F(InfoAPITest, BankChecks) {
  svc_.Answer(Reply(200, R"({"Result":false,"Error":"checksum wrong"})"));
  const PublicAPI api = NewPublicAPI();
  auto [r, err] = api.BankingCheckSEPA("DE00 1", "BIC");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_FALSE(r.Result);
  EXPECT_EQ(r.Error, "checksum wrong");
  EXPECT_EQ(svc_.Requests().back().target, "/banking/checkSEPA?bic=BIC&iban=DE00+1");
  EXPECT_EQ(svc_.Requests().back().Header("Authorization"), "");
  ASSERT_EQ(api.BankingCheckIBAN("X").err, nullptr);
  EXPECT_EQ(svc_.Requests().back().target, "/banking/checkIBAN?iban=X");
  ASSERT_EQ(api.BankingCheckBIC("Y").err, nullptr);
  EXPECT_EQ(svc_.Requests().back().target, "/banking/checkBIC?bic=Y");

  svc_.Answer(Reply(503, "down"));
  auto [none, err2] = api.BankingCheckIBAN("X");
  ASSERT_NE(err2, nullptr);
  EXPECT_EQ(errors::No(err2), 503);
}

TEST_F(InfoAPITest, GeoLocationValidatedSendsEveryField) {
  svc_.Answer(Reply(200, R"({"Latitude":52.5,"Longitude":13.4,"TimezoneName":"Europe/Berlin",)"
                         R"("Bounds":{"Latitude1":1.5},"TimeStamp":"2026-01-01T00:00:00Z",)"
                         R"("Source":"x"})"));
  basedata::Address a;
  a.City = "Berlin";
  a.Country = 276;
  auto [loc, err] = NewPublicAPI().GeoLocationValidated(a);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(loc.Latitude, 52.5);
  EXPECT_EQ(loc.TimezoneName, "Europe/Berlin");
  EXPECT_EQ(loc.Bounds.Latitude1, 1.5);
  const auto got = svc_.Requests().back();
  EXPECT_TRUE(got.target.starts_with("/geolocateValidated?"));
  helpers::HTTPParams params;
  params.Parse(got.Query(), false);
  for (const char* key : {"Company", "FirstName", "LastName", "Street", "Street2", "ZIP", "State",
                          "City", "Country", "VATID", "EORI"}) {
    EXPECT_TRUE(params.Exists(key)) << key;
  }
  EXPECT_EQ(params.GetString("Country"), "276");
  EXPECT_EQ(params.GetString("City"), "Berlin");
  EXPECT_EQ(got.Query(),
            "City=Berlin&Company=&Country=276&EORI=&FirstName=&LastName=&State=&"
            "Street=&Street2=&VATID=&ZIP=");
}

}  // namespace
}  // namespace omnix::data::infoapi
