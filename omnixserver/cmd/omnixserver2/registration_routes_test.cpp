// The participant search, import and registration routes of the real program
// over the job protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "lib/helpers/general/general.h"
#include "lib/hxbase/genapi/testing.h"
#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
namespace pf = participant;
using testclient::Answer;
using testclient::Client;
using testclient::FileBytes;
using testclient::Job;
using testclient::Program;
using testclient::URI;

// An event file with the participants (bib, last name, club).
void MakeEvent(const std::string& path,
               const std::vector<std::tuple<int64_t, std::string, std::string>>& rows) {
  sqlite::SQLite maker;
  maker.filename = path;
  ASSERT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(path, [](const errors::Error&) {});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  job::OmnixJob jb;
  for (const auto& [bib, last, club] : rows) {
    auto [pid, aerr] = e->Participants->Add(bib, 0, "prep");
    ASSERT_EQ(aerr, nullptr);
    ASSERT_EQ(
        e->Participants->UpdateParticipant(
            pid, {{pf::FldLastName, variant::RString(last)}, {pf::FldClub, variant::RString(club)}},
            true, false, jb),
        nullptr);
  }
  e->Close(false);
}

class RegistrationRoutesTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override {
    MakeEvent(path, {{1, "Smith", "LG Nord"}, {2, "Smythe", "LG Nord"}, {3, "Brown", "SC"}});
  }
};

TEST_F(RegistrationRoutesTest, SearchAndFrequentClubs) {
  Answer a = Call(URI("part/search", {{"term", "  smith  "}, {"returnfields", "Bib,Lastname"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"([[1,"Smith"]])") << a.data;
  a = Call(URI("part/search", {{"term", "sm"}, {"returnfields", "Bib,Lastname"}}));
  EXPECT_EQ(a.data, R"([[1,"Smith"],[2,"Smythe"]])") << a.data;
  a = Call(URI("part/search", {{"term", "nobody"}, {"returnfields", "Bib"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, "null");
  a = Call(URI("part/search", {{"term", "   "}}));
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("no term given"), std::string::npos);

  a = Call(URI("part/frequentclubs", {{"wildcard", ""}, {"maxNumber", "0"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"(["LG Nord","SC"])");
}

TEST_F(RegistrationRoutesTest, TableImport) {
  Answer a = Call(URI("part/import", {{"addParticipants", "1"}, {"updateParticipants", "1"}}),
                  R"([["Bib","Lastname"],[5,"Five"],[-1,"Bad"]])");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("invalid value for bib in import data: '-1'"), std::string::npos) << a.data;
  a = Call(URI("part/import", {{"addParticipants", "1"}}), R"([["Bib","Lastname"]])");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"({"Added":0,"Updated":0,"PIDs":null})");
  a = Call(URI("part/import", {{"addParticipants", "1"}, {"updateParticipants", "1"}}),
           R"([["Bib","Lastname"],[5,"Five"],[1,"Smith-Jones"]])");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"({"Added":1,"Updated":1,"PIDs":[4,1]})");
  a = Call("part/import", "not json");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("could not unmarshall JSON"), std::string::npos);
  a = Call(URI("part/search", {{"term", "five"}, {"returnfields", "Bib"}}));
  EXPECT_EQ(a.data, "[[5]]");
}

TEST_F(RegistrationRoutesTest, ImportFromAnotherEventFile) {
  MakeEvent((dir_ / "other.omnix").string(), {{1, "Smith", "X"}, {9, "Nine", "Y"}});
  Answer a = Call(URI("part/importomnix", {{"identity", "bib"},
                                           {"addParticipants", "true"},
                                           {"updateParticipants", "false"},
                                           {"timesFrom", "-1"}}),
                  FileBytes(dir_ / "other.omnix"));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"({"Added":1,"Updated":0,"PIDs":null})") << a.data;
  a = Call(URI("part/search", {{"term", "nine"}, {"returnfields", "Bib,Club"}}));
  EXPECT_EQ(a.data, R"([[9,"Y"]])");
  a = Call("part/importomnix", "");
  EXPECT_EQ(a.result, -500);
  EXPECT_NE(a.data.find("no file given"), std::string::npos);
}

TEST_F(RegistrationRoutesTest, RegistrationRequestsAndCount) {
  Answer a = Call(URI("registration/request", {{"save", "1"}}), "{}");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("no regID given"), std::string::npos);

  const std::string three = R"({"Records":[
    {"PID":0,"Record":{"Lastname":"G1"},"Expressions":["[ID]=[GroupID]"]},
    {"PID":0,"Record":{"Lastname":"G2"},"Expressions":["[GroupID]"]},
    {"PID":0,"Record":{"Lastname":"G3"},"Expressions":["[GroupID]"]}]})";
  a = Call(URI("registration/request2", {{"regID", "abc"}, {"save", "true"}}), three);
  ASSERT_EQ(a.result, 1) << a.data;
  // Record IDs 1 to 3 exist; the group is led by record 4.
  EXPECT_NE(a.data.find(R"("Expressions":{"[ID]=[GroupID]":true})"), std::string::npos) << a.data;
  EXPECT_NE(a.data.find(R"("Expressions":{"[GroupID]":4})"), std::string::npos) << a.data;
  EXPECT_NE(a.data.find(R"("PaymentTerms":null)"), std::string::npos) << a.data;

  // A preview counts as a registration in progress.
  a = Call(URI("registration/request", {{"regID", "xyz"}}),
           R"({"Records":[{"PID":0,"Record":{"Lastname":"Later"}}]})");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data.front(), '[');
  EXPECT_EQ(Call("registration/count").data, "6");
  EXPECT_EQ(Call(URI("registration/count", {{"countDummies", "1"}})).data, "7");
}

// The program captures payments at the service its -paymentServer flag names.
class RegistrationPaymentRoutesTest : public RegistrationRoutesTest {
 protected:
  std::vector<std::string> ExtraFlags() const override {
    return {"-paymentServer=" + payment_.Base()};
  }
  genapi::testing::FakeService payment_;
};

TEST_F(RegistrationPaymentRoutesTest, CaptureAtTheConfiguredServiceAndRollbackOnItsRefusal) {
  const std::string body =
      R"({"DataToken":"d","PaymentToken":"p","Records":[{"PID":0,"Record":{"Lastname":"Payer"}}]})";
  payment_.Answer(genapi::testing::Reply(500, "payment declined"));
  Answer a = Call(URI("registration/request2", {{"regID", "p1"}, {"save", "true"}}), body);
  EXPECT_EQ(a.result, -500) << a.data;
  EXPECT_NE(a.data.find("registration rolled back"), std::string::npos) << a.data;
  ASSERT_EQ(payment_.Requests().size(), 1u);
  EXPECT_NE(payment_.Requests()[0].target.find("/capture2"), std::string::npos);
  EXPECT_EQ(Call(URI("part/search", {{"term", "payer"}, {"returnfields", "Bib"}})).data, "null");

  payment_.Answer(genapi::testing::Reply(200, R"({"AddFields":{"Club":"Paid Club"}})"));
  a = Call(URI("registration/request2", {{"regID", "p2"}, {"save", "true"}}), body);
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(payment_.Requests().size(), 2u);
  EXPECT_EQ(Call(URI("part/search", {{"term", "payer"}, {"returnfields", "Lastname,Club"}})).data,
            R"([["Payer","Paid Club"]])");
}

// A registration body of one new participant with a voucher code.
std::string VoucherBody(const std::string& name, const std::string& code, bool pay) {
  return std::string(R"({)") + (pay ? R"("DataToken":"d","PaymentToken":"p",)" : "") +
         R"("Records":[{"PID":0,"Record":{"Lastname":")" + name + R"(","Voucher":")" + code +
         R"("}}]})";
}

TEST_F(RegistrationPaymentRoutesTest, VouchersAreCheckedAndCountedBeforeTheCapture) {
  Answer a = Call("vouchers/save", R"([{"Code":"ONCE","Reusable":1},{"Code":"PAY","Reusable":1}])");
  ASSERT_EQ(a.result, 1) << a.data;
  const auto save = [](const std::string& regID) {
    return URI("registration/request2", {{"regID", regID}, {"save", "true"}});
  };
  const auto uses = [&](const std::string& code) {
    const std::string got = Call(URI("vouchers/get", {{"code", code}})).data;
    const size_t at = got.find(R"("UseCounter":)");
    return at == std::string::npos ? std::string("?") : got.substr(at + 13, 1);
  };

  // Two registrations that arrive together want the last use of a voucher:
  // one gets it, the other is refused and saves nothing.
  client_->SendRaw(
      testclient::Job{21, 1, 101, {save("v1")}, VoucherBody("One", "once", false), ""}.Frame() +
      testclient::Job{21, 1, 102, {save("v2")}, VoucherBody("Two", "ONCE", false), ""}.Frame());
  std::map<int64_t, Answer> got;
  for (int i = 0; i < 2; ++i) {
    Answer r = client_->Read();
    got[r.jobID] = r;
  }
  std::vector<int64_t> results = {got[101].result, got[102].result};
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int64_t>{-400, 1})) << got[101].data << got[102].data;
  const Answer& refused = got[101].result < 0 ? got[101] : got[102];
  EXPECT_NE(refused.data.find("voucher ONCE is used up"), std::string::npos) << refused.data;
  EXPECT_EQ(uses("ONCE"), "1");
  const std::string saved = Call(URI("part/search", {{"term", got[101].result < 0 ? "two" : "one"},
                                                     {"returnfields", "Bib"}}))
                                .data;
  const std::string notSaved =
      Call(URI("part/search",
               {{"term", got[101].result < 0 ? "one" : "two"}, {"returnfields", "Bib"}}))
          .data;
  EXPECT_NE(saved, "null");
  EXPECT_EQ(notSaved, "null");

  // A refused capture gives the voucher's use back; a used-up voucher never
  // reaches the payment service.
  payment_.Answer(genapi::testing::Reply(500, "payment declined"));
  a = Call(save("p1"), VoucherBody("Payer", "PAY", true));
  EXPECT_EQ(a.result, -500) << a.data;
  EXPECT_EQ(uses("PAY"), "0");
  payment_.Answer(genapi::testing::Reply(200, "{}"));
  a = Call(save("p2"), VoucherBody("Payer", "PAY", true));
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(uses("PAY"), "1");
  const size_t captures = payment_.Requests().size();
  a = Call(save("p3"), VoucherBody("Late", "pay", true));
  EXPECT_EQ(a.result, -400) << a.data;
  EXPECT_EQ(payment_.Requests().size(), captures);
  EXPECT_EQ(uses("PAY"), "1");
}

}  // namespace
}  // namespace omnix::omnixserver2
