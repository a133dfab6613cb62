// The participant routes as sent, and participants made, written and read
// back on the real event server.
#include "omnixbase/omnixclient/participants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "omnixbase/omnixclient/areas_testing.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::omnixclient {
namespace {

using testing::RecordingServer;

TEST(ParticipantsRoutes, QueriesAndBodiesAsSent) {
  RecordingServer fake({1, "null"});
  fake.Answer(1, R"({"Name":"Lee","Contest":2})");
  fake.Answer(1, R"({"ID":40,"Bib":7})");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Participants p(c);
  auto [m, err] = p.GetFields(Bib(17), {"Name", "Contest"});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(variant::ToString(m["Name"]), "Lee");
  auto [made, nerr] = p.New(7, 2, false);
  ASSERT_EQ(nerr, nullptr);
  EXPECT_EQ(made.ID, 40);
  EXPECT_EQ(p.SaveValue(PID(3), "Lastname", variant::Variant(), true), nullptr);
  EXPECT_EQ(p.Delete(Bib(9), 4, ""), nullptr);
  EXPECT_EQ(p.EntryFeesByBibs({5, 7, 9}).err, nullptr);
  EXPECT_EQ(p.SaveFieldsWithUserName(PID(3), {{"City", variant::RString("Bern")}}, "anna b"),
            nullptr);
  EXPECT_EQ(p.BibRanges(3, {}).err, nullptr);
  c->Close();

  auto jobs = fake.Jobs();
  ASSERT_EQ(jobs.size(), 7u);
  EXPECT_EQ(jobs[0].route, "part/getfields?bib=17");
  EXPECT_EQ(jobs[0].body, R"(["Name","Contest"])");
  EXPECT_EQ(jobs[1].route, "part/new?bib=7&contest=2&firstFree=0&v2=1");
  EXPECT_EQ(jobs[1].body, "");
  EXPECT_EQ(jobs[2].route, "part/savevalue?fieldname=Lastname&nohistory=1&pid=3&value=");
  EXPECT_EQ(jobs[3].route, "part/delete?bib=9&contest=4&filter=");
  EXPECT_EQ(jobs[4].route, "part/entryfee?bibs=5%2C7%2C9");
  EXPECT_EQ(jobs[5].route, "part/savefields?pid=3&username=anna+b");
  EXPECT_EQ(jobs[5].body, R"({"City":"Bern"})");
  EXPECT_EQ(jobs[6].route, "part/bibranges?pid=3");
  EXPECT_EQ(jobs[6].body, "{}");
}

TEST(ParticipantsRoutes, FieldLookupIsExactAndEmptyListsSendNothing) {
  RecordingServer fake;
  fake.Answer(1, R"({"lastname":"Lee"})");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Participants p(c);
  auto [v, err] = p.GetField(PID(1), "Lastname");
  ASSERT_EQ(err, nullptr);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(p.SaveValueArray({}, false), nullptr);
  // A value without a JSON form fails before anything is sent.
  variant::VariantMap bad{{"X", variant::RFloat(std::numeric_limits<double>::quiet_NaN())}};
  EXPECT_NE(p.SaveFields(PID(1), bad, false), nullptr);
  EXPECT_NE(p.BibRanges(1, bad).err, nullptr);
  c->Close();
  EXPECT_EQ(fake.Routes(), std::vector<std::string>{"part/getfields?pid=1"});
}

class ParticipantsServerTest : public testing::ServerTest {};

TEST_F(ParticipantsServerTest, MadeWrittenAndReadBack) {
  testing::AddFinishLine(conn_);
  Participants p(conn_);
  auto [a, aerr] = p.New(5, 1, false);
  ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
  EXPECT_EQ(a.Bib, 5);
  EXPECT_GT(a.ID, 0);
  auto [b, berr] = p.New(0, 1, true);  // no bib given: a free one
  ASSERT_EQ(berr, nullptr) << errors::Text(berr);
  EXPECT_GT(b.Bib, 0);
  EXPECT_NE(b.Bib, 5);

  ASSERT_EQ(
      p.SaveFields(Bib(5),
                   {{"Lastname", variant::RString("Lee")}, {"Firstname", variant::RString("Ann")}},
                   false),
      nullptr);
  ASSERT_EQ(p.SaveValueArray({{5, 0, "City", variant::RString("Bern")},
                              {b.Bib, 0, "Lastname", variant::RString("Roe")}},
                             false),
            nullptr);
  ASSERT_EQ(p.SaveValue(PID(a.ID), "Comment", variant::RString("late entry"), false), nullptr);

  auto [m, gerr] = p.GetFields(Bib(5), {"Lastname", "Firstname", "City", "Comment", "Contest"});
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  EXPECT_EQ(variant::ToString(m["Lastname"]), "Lee");
  EXPECT_EQ(variant::ToString(m["Firstname"]), "Ann");
  EXPECT_EQ(variant::ToString(m["City"]), "Bern");
  EXPECT_EQ(variant::ToString(m["Comment"]), "late entry");
  EXPECT_EQ(variant::ToString(m["Contest"]), "1");

  auto [last, lerr] = p.GetField(Bib(b.Bib), "Lastname");
  ASSERT_EQ(lerr, nullptr);
  EXPECT_EQ(variant::ToString(last), "Roe");

  auto [changed, cerr] =
      p.GetFieldsWithChanges(Bib(5), {"Lastname"}, {{"Lastname", variant::RString("Ray")}});
  ASSERT_EQ(cerr, nullptr) << errors::Text(cerr);
  EXPECT_EQ(variant::ToString(changed["Lastname"]), "Ray");
  EXPECT_EQ(variant::ToString(p.GetField(Bib(5), "Lastname").value), "Lee");  // nothing saved

  auto [imp, ierr] = p.Import({{"Bib", "Lastname"}, {"20", "Ito"}, {"21", "Ode"}}, true, false, 0);
  ASSERT_EQ(ierr, nullptr) << errors::Text(ierr);
  EXPECT_EQ(imp.Added, 2);
  EXPECT_EQ(imp.PIDs.size(), 2u);
  EXPECT_EQ(variant::ToString(p.GetField(Bib(21), "Lastname").value), "Ode");

  ASSERT_EQ(p.Delete(Bib(b.Bib), 0, ""), nullptr);
  auto gone = p.GetFields(Bib(b.Bib), {"Lastname"});
  EXPECT_TRUE(gone.err != nullptr || variant::ToString(gone.value["Lastname"]).empty());
}

}  // namespace
}  // namespace omnix::omnixclient
