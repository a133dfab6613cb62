#include "model/pay/pay.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::pay {
namespace {

using model::testing::Case;
using model::testing::MustMarshal;

const std::string kTerms =
    R"({"Method":16,"AccountOwner":"Org","IBAN":"DE02","BIC":"B","AccountNo":"",)"
    R"("BranchNo":"","BankName":"Bank","MandateID":"M-1","DueDays":0,"Reference":"R",)"
    R"("Terms":""})";

TEST(PayTest, JsonForms) {
  model::testing::ExpectJsonForms({
      Case<CaptureResponse>("CaptureResponse",
                            R"({"AddFields":{"Status":"paid"},"OPJSONs":["{\"EntryFees\":30}",""],)"
                            R"("PaymentTerms":)" +
                                kTerms + "}",
                            R"({"AddFields":null,"OPJSONs":null,"PaymentTerms":null})",
                            /*keysAreMembers=*/false),
      Case<CreateRequest>(
          "CreateRequest",
          R"({"CustNo":100,"Event":2000,"IP":"127.0.0.1","RegName":"Online","RegKey":"k",)"
          R"("TestMode":true,"ChangeID":3,"Amount":30,"Fees":1.5,"UserFees":1,"Kickback":0.25,)"
          R"("Currency":"CHF","ExchangeRate":0.95,"EventCurrency":"EUR",)"
          R"("PaymentData":{"iban":"DE02"},"Data":"{}","EntryFeeDetails":[[{"ID":3,)"
          R"("Name":"Basic","Fee":30,"Field":"","Tax":0,"Multiplication":1,"ContestID":1}],)"
          R"(null],"Method":31,"Lang":"de","DataToken":"dt","PaymentMethodToken":"pmt"})",
          R"({"CustNo":0,"Event":0,"IP":"","RegName":"","RegKey":"","TestMode":false,)"
          R"("ChangeID":0,"Amount":0,"Fees":0,"UserFees":0,"Kickback":0,"Currency":"",)"
          R"("ExchangeRate":0,"EventCurrency":"","PaymentData":null,"Data":"",)"
          R"("EntryFeeDetails":null,"Method":0,"Lang":"","DataToken":"",)"
          R"("PaymentMethodToken":""})",
          /*keysAreMembers=*/false),
      Case<CreateResult>("CreateResult",
                         R"({"paymentToken":"pt","redirect":"https://psp.test/pay?x=1\u0026y=2",)"
                         R"("redirectParams":{"a":"1","b":""},"confirmDetails":{"Sum":"30 EUR"}})",
                         R"({"paymentToken":"","redirect":"","redirectParams":null,)"
                         R"("confirmDetails":null})",
                         /*keysAreMembers=*/false),
      Case<FinishResult>("FinishResult",
                         R"({"PaymentToken":"pt","RefusalReason":"declined","PmID":7,"Data":"d",)"
                         R"("DataToken":"dt"})",
                         R"({"PaymentToken":"","RefusalReason":"","PmID":0,"Data":"",)"
                         R"("DataToken":""})"),
      Case<MethodOption>(
          "MethodOption",
          R"({"ID":16,"NameShort":"SEPA","Name":"Direct debit","EntryFee":30,)"
          R"("PaymentFee":0.5,"UserFee":0.5,"KB":0.1,"Currency":"EUR","ExchangeRate":1,)"
          R"("SEPANotBefore":"2024-05-10","NoTestMode":true,"Token":"tk"})",
          R"({"ID":0,"NameShort":"","Name":"","EntryFee":0,"PaymentFee":0,"UserFee":0,"KB":0,)"
          R"("Currency":"","ExchangeRate":0,"NoTestMode":false,"Token":""})"),
  });
}

TEST(PayTest, LowerCaseKeysOfCreateResult) {
  // The service's own spelling, read also in other cases.
  CreateResult r;
  ASSERT_EQ(json::Unmarshal(R"({"PaymentToken":"a","REDIRECT":"b","RedirectParams":{"X":"y"}})", r),
            nullptr);
  EXPECT_EQ(r.PaymentToken, "a");
  EXPECT_EQ(r.Redirect, "b");
  EXPECT_EQ(r.RedirectParams, (std::map<std::string, std::string>{{"X", "y"}}));
}

TEST(PayTest, MethodOptionKickbackUnderKB) {
  MethodOption m;
  m.Kickback = decimal::Decimal(2500);
  const std::string text = MustMarshal(m);
  EXPECT_NE(text.find(R"("KB":0.25,)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Kickback"), std::string::npos) << text;
  EXPECT_EQ(text.find("SEPANotBefore"), std::string::npos) << text;
  MethodOption back;
  ASSERT_EQ(json::Unmarshal(R"({"kb":"1.5"})", back), nullptr);
  EXPECT_EQ(back.Kickback, decimal::Decimal(15000));
}

}  // namespace
}  // namespace omnix::pay
