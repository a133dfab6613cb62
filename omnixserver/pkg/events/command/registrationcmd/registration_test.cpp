#include "omnixserver/pkg/events/command/registrationcmd/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/hxbase/genapi/testing.h"
#include "lib/hxbase/payapi/payapi.h"
#include "omnixserver/pkg/events/command/command_testing.h"

namespace omnix::registrationcmd {
namespace {

using command::testing::TestEvent;
using genapi::testing::FakeService;
using genapi::testing::Reply;

class RegistrationTest : public ::testing::Test {
 protected:
  RegistrationTest() : reg(*ev.e, ev.hub->Sync()) {}
  ~RegistrationTest() override { payapi::SetDefaultServer(std::string(payapi::kDefaultServer)); }

  std::shared_ptr<const model::Participant> ByBib(int64_t bib) {
    auto [pid, ok] = ev.e->Participants->PIDByBib(bib);
    if (!ok) return nullptr;
    return ev.e->Participants->Get(pid).value;
  }

  TestEvent ev;
  Registration reg;
};

constexpr std::string_view kThree = R"({"RegName":"Team form","Records":[
  {"PID":0,"Record":{"Lastname":"Alpha","Firstname":"Ann"},"Expressions":["[Lastname]"]},
  {"PID":0,"Record":{"Lastname":"Beta","Firstname":"Ben"}},
  {"PID":0,"Record":{"Lastname":"Gamma","Firstname":"Gil"}}]})";

TEST_F(RegistrationTest, ThreeRecordsShareTheFirstsGroupID) {
  auto [resp, err] = reg.Request("r1", kThree, true, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(resp.Records.size(), 3u);
  EXPECT_EQ(variant::ToString(resp.Records[0].Expressions["[Lastname]"]), "Alpha");
  EXPECT_FALSE(resp.PaymentTerms.has_value());
  auto a = ByBib(1), b = ByBib(2), c = ByBib(3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Lastname, "Alpha");
  EXPECT_EQ(b->GroupID, a->ID);
  EXPECT_EQ(c->GroupID, a->ID);
  EXPECT_EQ(a->GroupID, a->ID);
  EXPECT_EQ(a->CreatedBy, "Team form");
}

TEST_F(RegistrationTest, RequestedBibInUseGetsAProposal) {
  ev.AddParticipant(5);
  auto [resp, err] = reg.Request(
      "r1", R"({"Records":[{"PID":0,"Record":{"Bib":5,"Lastname":"Late"}}]})", true, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  auto p = ByBib(6);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Lastname, "Late");
}

TEST_F(RegistrationTest, RefusalsOfBodyAndUnknownPID) {
  auto [r1, err1] = reg.Request("r1", "{nope", true, ev.jb);
  EXPECT_EQ(errors::No(err1), -400);
  EXPECT_NE(errors::Text(err1).find("could not unmarshall JSON"), std::string::npos);
  auto [r2, err2] = reg.Request("r1", R"({"Records":[{"PID":77,"Record":{}}]})", true, ev.jb);
  EXPECT_EQ(errors::Text(err2), "Bib not found");
  EXPECT_EQ(errors::No(err2), -400);
}

TEST_F(RegistrationTest, PreviewsAreDummiesThatCount) {
  constexpr std::string_view body = R"({"Records":[{"PID":0,"Record":{"Lastname":"Wait"}}]})";
  ASSERT_EQ(reg.Request("regA", body, false, ev.jb).err, nullptr);
  ASSERT_EQ(reg.Request("regB", body, false, ev.jb).err, nullptr);
  EXPECT_EQ(ev.e->Participants->Count(), 0);
  EXPECT_EQ(reg.CountParticipants(0, false, ""), 0);
  EXPECT_EQ(reg.CountParticipants(0, true, ""), 2);
  EXPECT_EQ(reg.CountParticipants(0, true, "regB"), 1);
  // The save of regA removes its dummy.
  ASSERT_EQ(reg.Request("regA", body, true, ev.jb).err, nullptr);
  EXPECT_EQ(reg.CountParticipants(0, true, ""), 2);
  EXPECT_EQ(reg.CountParticipants(0, false, ""), 1);
}

TEST_F(RegistrationTest, DuplicateHintIgnoresCaseOfNames) {
  ASSERT_EQ(
      reg.Request("r0", R"({"Records":[{"PID":0,"Record":{"Lastname":"Sand","Firstname":"Eva"}}]})",
                  true, ev.jb)
          .err,
      nullptr);
  auto [dup, err] =
      reg.Request("r1", R"({"Records":[{"PID":0,"Record":{"Lastname":"SAND","Firstname":"eva"}}]})",
                  false, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_TRUE(dup.Records[0].HasDuplicate);
  auto [nofirst, err2] =
      reg.Request("r2", R"({"Records":[{"PID":0,"Record":{"Lastname":"Sand"}}]})", false, ev.jb);
  ASSERT_EQ(err2, nullptr);
  EXPECT_FALSE(nofirst.Records[0].HasDuplicate);
}

TEST_F(RegistrationTest, PaymentCapturedAfterTheWriteAndItsFieldsWritten) {
  FakeService svc;
  svc.Answer(Reply(200, R"({"AddFields":{"Club":"Paid Club"},"OPJSONs":["{\"a\":1}"],)"
                        R"("PaymentTerms":{"DueDays":14}})"));
  payapi::SetDefaultServer(svc.Base());
  auto [resp, err] = reg.Request(
      "r1",
      R"({"DataToken":"d","PaymentToken":"p","Records":[{"PID":0,"Record":{"Lastname":"Pay"}}]})",
      true, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_TRUE(resp.PaymentTerms.has_value());
  EXPECT_EQ(resp.PaymentTerms->DueDays, 14);
  auto p = ByBib(1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Club, "Paid Club");
  EXPECT_EQ(p->OPJSON, R"({"a":1})");
  // The service was asked with the saved participant's record ID.
  ASSERT_EQ(svc.Requests().size(), 1u);
  EXPECT_NE(svc.Requests()[0].target.find("changePIDs=" + std::to_string(p->ID)),
            std::string::npos);
}

TEST_F(RegistrationTest, PaymentFailureLeavesNothingSaved) {
  // One participant exists and is changed by the registration.
  ev.AddParticipant(9);
  auto old = ByBib(9);
  ASSERT_TRUE(old);
  FakeService svc;
  svc.Answer(Reply(500, "payment declined"));
  payapi::SetDefaultServer(svc.Base());
  const std::string body = R"({"DataToken":"d","PaymentToken":"p","Records":[)"
                           R"({"PID":0,"Record":{"Lastname":"New","Voucher":"V1"}},)"
                           R"({"PID":)" +
                           std::to_string(old->ID) + R"(,"Record":{"Lastname":"Changed"}}]})";
  auto [resp, err] = reg.Request("r1", body, true, ev.jb);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::No(err), 500);
  EXPECT_NE(errors::Text(err).find("registration rolled back"), std::string::npos)
      << errors::Text(err);
  EXPECT_EQ(ev.e->Participants->Count(), 1);
  EXPECT_EQ(ByBib(9)->Lastname, "");
  EXPECT_EQ(ByBib(10), nullptr);
}

}  // namespace
}  // namespace omnix::registrationcmd
