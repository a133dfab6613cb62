#include "model/registration/registration.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::registration {
namespace {

using model::testing::Case;
using model::testing::MustMarshal;

const std::string kRule = R"({"Rule":"[Age]\u003e=18","Msg":"too young"})";
const std::string kStyle = R"({"Attribute":"color","Value":"red"})";
const std::string kValue =
    R"({"Value":42,"Label":"Marathon","Enabled":true,"EnabledFrom":"2024-01-01",)"
    R"("EnabledTo":"2024-03-31 23:59:59","MaxCapacity":500,"ShowIf":"[Age]\u003e17"})";
const std::string kValueEmpty =
    R"({"Value":null,"Label":"","Enabled":false,"EnabledFrom":"","EnabledTo":"",)"
    R"("MaxCapacity":0,"ShowIf":""})";
const std::string kField =
    R"({"Name":"Contest","ControlType":"dropdown","Mandatory":1,"DefaultValue":"1",)"
    R"("DefaultValueType":2,"Placeholder":"choose","Unique":"u","Special":"s",)"
    R"("SpecialDetails":"d","ForceUpdate":true,"Values":[)" +
    kValue + R"(],"AdditionalOptions":["a"],"Flags":["f"]})";
const std::string kFieldEmpty =
    R"({"Name":"","ControlType":"","Mandatory":0,"DefaultValue":"","DefaultValueType":0,)"
    R"("Placeholder":"","Unique":"","Special":"","SpecialDetails":"","ForceUpdate":false,)"
    R"("Values":null,"AdditionalOptions":null,"Flags":null})";
const std::string kElementEmpty =
    R"({"Type":"","Label":"","Enabled":false,"EnabledFrom":"","EnabledTo":"","Field":null,)"
    R"("ShowIf":"","ShowIfMode":0,"ShowIfCurr":"","ShowIfCurrMode":0,"ShowIfInitial":false,)"
    R"("Styles":null,"ClassName":"","ID":0,"Common":0,"ValidationRules":null,"Children":null})";
const std::string kElement =
    R"({"Type":"field","Label":"Contest","Enabled":true,"EnabledFrom":"2024-01-01",)"
    R"("EnabledTo":"","Field":)" +
    kField +
    R"(,"ShowIf":"1","ShowIfMode":1,"ShowIfCurr":"[x]","ShowIfCurrMode":2,)"
    R"("ShowIfInitial":true,"Styles":[)" +
    kStyle +
    R"(],"ClassName":"c","ID":7,"Common":1,)"
    R"("ValidationRules":[)" +
    kRule + R"(],"Children":[)" + kElementEmpty + "]}";
const std::string kStep =
    R"({"ID":1,"Title":"Personal data","Enabled":true,"EnabledFrom":"","EnabledTo":"",)"
    R"("Elements":[)" +
    kElement + R"(],"ButtonText":"Next"})";
const std::string kStepEmpty =
    R"({"ID":0,"Title":"","Enabled":false,"EnabledFrom":"","EnabledTo":"","Elements":null,)"
    R"("ButtonText":""})";
const std::string kAdditional =
    R"({"FieldName":"Status","Source":"const","Value":"1","Filter":"","FilterInitial":"[New]"})";
const std::string kMethod =
    R"({"ID":16,"Label":"SEPA","Enabled":true,"EnabledFrom":"","EnabledTo":"2024-06-01",)"
    R"("Filter":"[Country]=\"DE\""})";
const std::string kMethodEmpty =
    R"({"ID":0,"Label":"","Enabled":false,"EnabledFrom":"","EnabledTo":"","Filter":""})";
const std::string kConfirmation =
    R"({"Title":"Thanks","Expression":"\u003cb\u003eok\u003c/b\u003e"})";
const std::string kAfterSave =
    R"({"Type":"email","Value":"tpl","Destination":"[Email]","Filter":"","Flags":["bcc"]})";
const std::string kErrorMessages = R"({"BeforRegStart":"not yet","AfterRegEnd":"closed"})";

TEST(RegistrationTest, JsonForms) {
  model::testing::ExpectJsonForms({
      Case<ValidationRule>("ValidationRule", kRule, R"({"Rule":"","Msg":""})"),
      Case<Style>("Style", kStyle, R"({"Attribute":"","Value":""})"),
      Case<Value>("Value", kValue, kValueEmpty),
      Case<Field>("Field", kField, kFieldEmpty),
      Case<Element>("Element", kElement, kElementEmpty),
      Case<Step>("Step", kStep, kStepEmpty),
      Case<AdditionalValue>(
          "AdditionalValue", kAdditional,
          R"({"FieldName":"","Source":"","Value":"","Filter":"","FilterInitial":""})"),
      Case<PaymentMethod>("PaymentMethod", kMethod, kMethodEmpty),
      Case<Confirmation>("Confirmation", kConfirmation, R"({"Title":"","Expression":""})"),
      Case<AfterSave>("AfterSave", kAfterSave,
                      R"({"Type":"","Value":"","Destination":"","Filter":"","Flags":null})"),
      Case<ErrorMessages>("ErrorMessages", kErrorMessages,
                          R"({"BeforRegStart":"","AfterRegEnd":""})"),
      Case<Registration>(
          "Registration",
          R"({"Name":"Online","Key":"k1","ChangeKeySalt":"salt","Title":"Register",)"
          R"("Enabled":true,"EnabledFrom":"2024-01-01","EnabledTo":"2024-06-30 23:59:59",)"
          R"("TestModeKey":"t","Type":"change_single","GroupMin":1,"GroupMax":5,)"
          R"("GroupDefault":1,"GroupInc":1,"Contest":2,"Limit":1000,)"
          R"("ChangeIdentityField":"Email","ChangeIdentityFilter":"","Steps":[)" +
              kStep + "," + kStepEmpty + R"(],"AdditionalValues":[)" + kAdditional +
              R"(],"CheckSex":true,"CheckDuplicate":true,"DontProposeGender":true,)"
              R"("OnlinePayment":true,"OnlinePaymentButtonText":"Pay","PaymentMethods":[)" +
              kMethod + R"(],"OnlineRefund":true,"RefundMethods":[)" + kMethodEmpty +
              R"(],"Confirmation":)" + kConfirmation + R"(,"AfterSave":[)" + kAfterSave +
              R"(],"CSS":"body{}","ErrorMessages":)" + kErrorMessages + "}",
          R"({"Name":"","Key":"","ChangeKeySalt":"","Title":"","Enabled":false,)"
          R"("EnabledFrom":"","EnabledTo":"","TestModeKey":"","Type":"","GroupMin":0,)"
          R"("GroupMax":0,"GroupDefault":0,"GroupInc":0,"Contest":0,"Limit":0,)"
          R"("ChangeIdentityField":"","ChangeIdentityFilter":"","Steps":null,)"
          R"("AdditionalValues":null,"CheckSex":false,"CheckDuplicate":false,)"
          R"("DontProposeGender":false,"OnlinePayment":false,"OnlinePaymentButtonText":"",)"
          R"("PaymentMethods":null,"OnlineRefund":false,"RefundMethods":null,)"
          R"("Confirmation":{"Title":"","Expression":""},"AfterSave":null,"CSS":"",)"
          R"("ErrorMessages":{"BeforRegStart":"","AfterRegEnd":""}})"),
      Case<Component>("Component", R"({"Name":"Address","Elements":[)" + kElementEmpty + "]}",
                      R"({"Name":"","Elements":null})"),
  });
}

TEST(RegistrationTest, ElementWithoutInput) {
  Element e;
  e.Type = "html";
  EXPECT_NE(MustMarshal(e).find(R"("EnabledTo":"","Field":null,"ShowIf")"), std::string::npos);

  Element back;
  ASSERT_EQ(json::Unmarshal(R"({"field":{"name":"Bib"}})", back), nullptr);
  ASSERT_TRUE(back.Field.has_value());
  EXPECT_EQ(back.Field->Name, "Bib");
  ASSERT_EQ(json::Unmarshal(R"({"Field":null})", back), nullptr);
  EXPECT_FALSE(back.Field.has_value());
}

TEST(RegistrationTest, ChoiceValueKeepsAnyJSON) {
  for (const char* v :
       {"1.50", R"("text \u003c")", "true", R"([1,"a",null])", R"({"k":{"n":-0.0}})", "null"}) {
    const std::string text = std::string(R"({"Value":)") + v + "}";
    Value back;
    ASSERT_EQ(json::Unmarshal(text, back), nullptr) << v;
    EXPECT_TRUE(MustMarshal(back).starts_with(text.substr(0, text.size() - 1) + ",")) << v;
  }
}

}  // namespace
}  // namespace omnix::registration
