#include "model/records/commerce.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::model {
namespace {

using testing::Case;
using testing::MustMarshal;

constexpr std::string_view kEntryFeeItem =
    R"({"ID":3,"Name":"Basic","Fee":25.5,"Field":"Contest","Tax":19,"Multiplication":2,)"
    R"("ContestID":1})";
constexpr std::string_view kTerms =
    R"({"Method":4,"AccountOwner":"Org","IBAN":"DE02","BIC":"B","AccountNo":"1",)"
    R"("BranchNo":"2","BankName":"Bank","MandateID":"M","DueDays":14,"Reference":"INV-1",)"
    R"("Terms":"net 14"})";

TEST(CommerceTest, JsonForms) {
  testing::ExpectJsonForms({
      Case<EntryFeeItem>("EntryFeeItem", std::string(kEntryFeeItem),
                         R"({"ID":0,"Name":"","Fee":0,"Field":"","Tax":0,"Multiplication":0,)"
                         R"("ContestID":0})"),
      Case<OPDataPayment>(
          "OPDataPayment",
          R"({"ID":1,"Created":"2024-05-01T08:30:15.25Z","Method":16,"Reference":"R-1",)"
          R"("Amount":30,"Fees":1.2,"Currency":"EUR","Received":28.8,)"
          R"("Comment":"late \u0026 short","Canceled":true})",
          R"({"ID":0,"Created":"0001-01-01T00:00:00Z","Method":0,"Reference":"","Amount":0,)"
          R"("Currency":"","Received":0})"),
      Case<OPData>("OPData",
                   R"({"EntryFees":30,"Processed":30,"Received":28.8,)"
                   R"("Date":"2024-05-01T10:30:15+02:00","Payments":[{"ID":1,)"
                   R"("Created":"2024-05-01T08:30:15Z","Method":2,"Reference":"","Amount":30,)"
                   R"("Currency":"EUR","Received":28.8}]})",
                   R"({"EntryFees":0,"Processed":0,"Received":0,"Date":"0001-01-01T00:00:00Z",)"
                   R"("Payments":null})"),
      Case<RegistrationRequestRecord>(
          "RegistrationRequestRecord",
          R"({"PID":0,"Record":{"Firstname":"Ann","Lastname":"Lee"},"Expressions":["[Fee]"]})",
          R"({"PID":0,"Record":null,"Expressions":null})", /*keysAreMembers=*/false),
      Case<RegistrationRequest>(
          "RegistrationRequest",
          R"({"DataToken":"dt","PaymentToken":"pt","RegName":"Online",)"
          R"("Records":[{"PID":12,"Record":null,"Expressions":null}]})",
          R"({"DataToken":"","PaymentToken":"","RegName":"","Records":null})"),
      Case<RegistrationRequestResponseRecord>(
          "RegistrationRequestResponseRecord",
          R"({"Expressions":{"[Fee]":25.5},"EntryFees":[)" + std::string(kEntryFeeItem) +
              R"(],"HasDuplicate":true})",
          R"({"Expressions":null,"EntryFees":null,"HasDuplicate":false})",
          /*keysAreMembers=*/false),
      Case<RegistrationRequestResponse>(
          "RegistrationRequestResponse",
          R"({"Records":[{"Expressions":null,"EntryFees":null,"HasDuplicate":false}],)"
          R"("PaymentTerms":)" +
              std::string(kTerms) + "}",
          R"({"Records":null,"PaymentTerms":null})"),
  });
}

TEST(CommerceTest, PaymentWithoutFeesCommentAndCancellation) {
  OPDataPayment p;
  p.ID = 2;
  p.Amount = decimal::Decimal::FromInt(10);
  const std::string text = MustMarshal(p);
  for (const char* key : {"\"Fees\"", "\"Comment\"", "\"Canceled\""}) {
    EXPECT_EQ(text.find(key), std::string::npos) << key << " in " << text;
  }
  // Set, they are written.
  p.Fees = decimal::Decimal(1);
  p.Comment = "c";
  p.Canceled = true;
  EXPECT_TRUE(MustMarshal(p).ends_with(R"("Received":0,"Comment":"c","Canceled":true})"));
  EXPECT_NE(MustMarshal(p).find(R"("Fees":0.0001,)"), std::string::npos);
}

TEST(CommerceTest, ResponseWithoutPaymentTerms) {
  RegistrationRequestResponse r;
  r.Records.emplace_back();
  EXPECT_EQ(MustMarshal(r),
            R"({"Records":[{"Expressions":null,"EntryFees":null,"HasDuplicate":false}],)"
            R"("PaymentTerms":null})");
  RegistrationRequestResponse back;
  back.PaymentTerms.emplace();
  ASSERT_EQ(json::Unmarshal(R"({"paymentterms":null})", back), nullptr);
  EXPECT_FALSE(back.PaymentTerms.has_value());
}

}  // namespace
}  // namespace omnix::model
