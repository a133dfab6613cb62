// The test fixtures themselves: the real program hands out a working event,
// and the recording fake notes what was sent and answers what was queued.
#include "omnixbase/omnixclient/server_testing.h"

#include <gtest/gtest.h>

namespace omnix::omnixclient::testing {
namespace {

TEST_F(ServerTest, FreshEventIsEmptyAndSecondConnectionSharesIt) {
  auto [code, body, err] = conn_->Exec("data/count", "");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(omnixconn::ReadAll(body.get()).value, "0");
  std::string why;
  auto other = server_->OpenEvent("test.omnix", &why);
  ASSERT_NE(other, nullptr) << why;
  EXPECT_EQ(omnixconn::ReadAll(other->Exec("data/count", "").data.get()).value, "0");
  other->Close();
}

TEST(RecordingServerTest, NotesRoutesAndBodiesAndAnswersInOrder) {
  RecordingServer fake({1, "fallback"});
  fake.Answer(1, "first");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  auto a = c->Exec("part/getfields?bib=17", R"(["Name"])");
  ASSERT_EQ(a.err, nullptr);
  EXPECT_EQ(omnixconn::ReadAll(a.data.get()).value, "first");
  auto b = c->Exec("data/count", "");
  EXPECT_EQ(omnixconn::ReadAll(b.data.get()).value, "fallback");
  c->Close();
  auto jobs = fake.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].route, "part/getfields?bib=17");
  EXPECT_EQ(jobs[0].body, R"(["Name"])");
  EXPECT_EQ(jobs[1].route, "data/count");
  EXPECT_EQ(jobs[1].body, "");
}

}  // namespace
}  // namespace omnix::omnixclient::testing
